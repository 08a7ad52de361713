// CUserAccounts: reading, migrating and writing the user file; storage folders; login checks.
#include "accounts/CUserAccounts.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "accounts/PasswordHash.h"
#include "AtomicFile.h"
#include "runtime/CSemaphore.h"
#include "runtime/PlainName.h"
#include "settings/CVarnSettings.h"

namespace {

constexpr unsigned kUserFileMode = 0600;  // password hashes are for the kernel's eyes only
// mkdir applies the process umask, so these are the most the folders get: each user's folder is
// for the owner only.
constexpr mode_t kSessionsFolderMode = 0755;
constexpr mode_t kUserFolderMode = 0700;

// mkdir's result as the account operations report it: 0 or the errno.
int makeFolder(const std::string& path, mode_t mode) {
  // errno is read right after the failing call; EEXIST means the folder was already there.
  return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

struct UserLine {
  std::string user;
  std::string secret;  // a hash, or a clear password still to be hashed
};

}  // namespace

CUserAccounts::CUserAccounts(CSemaphore& lock, const CVarnSettings& settings) : lock(lock), settings(settings) {}

bool CUserAccounts::isPlainUserName(std::string_view name) {
  // The comma is the separator of the user file, so a name holding one could not be read back.
  return isPlainName(name) && name.find(',') == std::string_view::npos && name.size() <= kMaxUserNameLength;
}

std::string CUserAccounts::sessionsFolder() const {
  return settings.sessionSettings.directory;
}

int CUserAccounts::addUser(const char* user, const char* password) {
  // Returns 1 for empty input, a known user or a failed hash, kRefusedName for a refused name,
  // else the folder result of addHashedUser.
  if (!user || !password || !*user || !*password) {
    return 1;
  }
  if (!isPlainUserName(user)) {
    return kRefusedName;
  }
  {
    CSemaphoreLock guard(lock);
    if (hashes.count(user)) {
      return 1;  // known: spare the hashing
    }
  }
  // The slow hash runs without the lock; addHashedUser repeats the check, so a name added
  // meanwhile still gets 1.
  const std::string hash = hashPassword(password);
  if (hash.empty()) {
    return 1;
  }
  return addHashedUser(user, hash);
}

int CUserAccounts::addHashedUser(const std::string& user, const std::string& hash) {
  CSemaphoreLock guard(lock);
  if (!hashes.emplace(user, hash).second) {
    return 1;
  }
  const std::string folder = sessionsFolder();
  // Its result is ignored; a real failure shows in the user folder's mkdir below.
  makeFolder(folder, kSessionsFolderMode);  // usually there already
  const auto userFolder = pathInside(folder, user);
  // The user stays in hashes whatever this returns, so a non-zero result does not undo the add.
  return userFolder ? makeFolder(*userFolder, kUserFolderMode) : ENOENT;
}

int CUserAccounts::checkUser(const char* user, const char* password) {
  if (!user || !password) {
    return 1;
  }
  std::string hash;
  {
    CSemaphoreLock guard(lock);
    const auto found = hashes.find(user);
    if (found == hashes.end()) {
      return 1;
    }
    const auto seen = verified.find(user);
    // verified keeps the clear password of the last successful check; a match skips the slow
    // verification.
    if (seen != verified.end() && equalInConstantTime(seen->second, password)) {
      return 0;
    }
    hash = found->second;
  }
  // Verified outside the lock, on a copy of the hash.
  if (!verifyPassword(password, hash)) {
    return 1;
  }
  CSemaphoreLock guard(lock);
  const auto found = hashes.find(user);
  // Cached only if the stored hash is still the one just checked.
  if (found != hashes.end() && found->second == hash) {
    verified[user] = password;
  }
  return 0;
}

int CUserAccounts::loadUsers() {
  const std::string path = settings.userFile;
  std::ifstream in(path);
  if (!in) {
    return kNoUserFile;
  }
  // Read and check every line first; the accounts change only under the lock afterwards.
  std::vector<UserLine> lines;
  std::set<std::string> seen;
  std::string report;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      continue;
    }
    const auto comma = line.find(',');
    const char* problem = nullptr;
    if (comma == std::string::npos) {
      problem = "no comma between user and password";
    } else if (!isPlainUserName(std::string_view(line).substr(0, comma))) {
      problem = "user name refused";
    } else if (comma + 1 == line.size()) {
      problem = "no password";
    } else if (!seen.insert(line.substr(0, comma)).second) {
      problem = "second line for the same user";
    }
    if (problem) {
      report += path + " line " + std::to_string(number) + " skipped: " + problem + "\n";
      continue;
    }
    // The secret is everything after the first comma, so it may itself hold commas.
    lines.push_back({line.substr(0, comma), line.substr(comma + 1)});
  }

  // The file is read before every request: say what is wrong with it once, not each time.
  {
    CSemaphoreLock guard(lock);
    if (report != lastReport) {
      std::printf("%s", report.c_str());
      lastReport = report;
    }
  }

  bool migrated = false;
  for (const UserLine& entry : lines) {
    {
      CSemaphoreLock guard(lock);
      // A user already loaded keeps its hash; the file only adds users.
      if (hashes.count(entry.user)) {
        continue;
      }
    }
    std::string hash = entry.secret;
    if (!looksLikePasswordHash(hash)) {
      hash = hashPassword(entry.secret.c_str());
      if (hash.empty()) {
        std::printf("%s: the password of %s could not be hashed; user skipped\n", path.c_str(),
                    entry.user.c_str());
        continue;
      }
      migrated = true;
    }
    const int result = addHashedUser(entry.user, hash);
    // Users added before this point stay added.
    if (result == ENOENT) {
      return ENOENT;  // the sessions folder cannot be made: no user can work
    }
    // EEXIST is an existing folder and 1 a user added by another call since the check; neither is
    // reported.
    if (result != 0 && result != EEXIST && result != 1) {
      std::printf("%s: storage folder of %s not made (error %d)\n", path.c_str(), entry.user.c_str(), result);
    }
  }
  // saveUsers reports failure as true; the file is rewritten only when some clear password was
  // hashed.
  if (migrated && saveUsers()) {
    std::printf("%s: could not be rewritten with hashed passwords\n", path.c_str());
  }
  return 0;
}

bool CUserAccounts::saveUsers() {
  CSemaphoreLock guard(lock);
  std::string text;
  // The text comes from hashes alone, so skipped lines of the old file are not written back.
  for (const auto& [user, hash] : hashes) {
    text += user;
    text += ',';
    text += hash;
    text += '\n';
  }
  return !replaceFileAtomically(settings.userFile, text, kUserFileMode);
}

std::vector<std::string> CUserAccounts::userNames() {
  // Copied under the lock, so the caller gets a snapshot.
  CSemaphoreLock guard(lock);
  std::vector<std::string> names;
  for (const auto& entry : hashes) {
    names.push_back(entry.first);
  }
  return names;
}
