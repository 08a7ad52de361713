// The kernel's user accounts: the user file, the users' storage folders and the login check.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CSemaphore;
class CVarnSettings;

// One line per user in the user file: the name, a comma and a yescrypt hash of the password.
// Every operation holds the manager's lock ("mgrMutex") while it reads or changes the accounts;
// the slow hashing runs outside it.
class CUserAccounts {
public:
  // addUser: the name could reach another folder or break the user file.
  static constexpr int kRefusedName = -2;
  // loadUsers: the user file cannot be opened.
  static constexpr int kNoUserFile = -1;

  // settings gives the user file (userFile) and the sessions folder (sessionSettings.directory);
  // both are read at each call.
  CUserAccounts(CSemaphore& lock, const CVarnSettings& settings);

  // 0 when the account was added and its storage folder made; 1 when user or password is
  // missing or empty or the user exists; kRefusedName for a name that isPlainUserName refuses;
  // otherwise the errno of the failed folder creation (17 when the folder exists, 2 when the
  // sessions folder could not be made). The account stays added in those last cases.
  int addUser(const char* user, const char* password);

  // 0 when user exists and password is its password, else 1.
  int checkUser(const char* user, const char* password);

  // Adds every account of the user file that is not known yet. Bad lines (no comma, a refused
  // name, no password, a second line for the same user) are reported on the console and
  // skipped. Lines with a clear password are taken, and the file is rewritten hashed at once.
  // Returns kNoUserFile when the file cannot be opened, 2 when the sessions folder cannot be
  // made, else 0.
  int loadUsers();

  // Rewrites the user file from the accounts (mode 0600, replaced atomically). False on
  // success, true when it could not be written.
  bool saveUsers();

  // The account names in file order (byte order of the names).
  std::vector<std::string> userNames();

  // A name that can be a user: a plain name (runtime/PlainName.h) without ',' of at most
  // kMaxUserNameLength bytes.
  static bool isPlainUserName(std::string_view name);
  static constexpr std::size_t kMaxUserNameLength = 255;

private:
  // Adds user with an already hashed password; the lock must not be held.
  int addHashedUser(const std::string& user, const std::string& hash);
  std::string sessionsFolder() const;

  CSemaphore& lock;
  const CVarnSettings& settings;
  std::map<std::string, std::string> hashes;    // user -> yescrypt hash
  std::map<std::string, std::string> verified;  // user -> password that matched, for fast re-checks
  std::string lastReport;  // the bad lines reported by the last loadUsers
};
