// User accounts through a real user file and real storage folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "accounts/CUserAccounts.h"
#include "accounts/PasswordHash.h"
#include "runtime/CSemaphore.h"
#include "runtime/Paths.h"
#include "settings/CVarnSettings.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Fixture giving each test its own scratch folder, with the user file and the sessions folder
// inside it. scratch is declared before dir, so scratch.path() is ready when dir is initialised;
// members are initialised in declaration order.
class Accounts : public testing::Test {
protected:
  void SetUp() override {
    settings.userFile = (dir / "passwd.ini").string();
    settings.sessionSettings.directory = (dir / "sessions").string();
    // The semaphore is opened here because every test hands it to a CUserAccounts constructor.
    lock.open(nullptr, 1);
  }

  void writeUserFile(const std::string& text) { std::ofstream(settings.userFile, std::ios::binary) << text; }
  // "<missing>" stands in for an unreadable or absent file, so comparisons still have text to
  // show.
  std::string userFile() { return readFile(settings.userFile.c_str()).value_or("<missing>"); }

  // The user file's lines split into user and stored secret.
  std::vector<std::pair<std::string, std::string>> fileEntries() {
    // Each line is split at its first comma only. "carol,a,b" gives ("carol", "a,b"), and a line
    // with no comma gives the whole line as the user with an empty secret.
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(userFile());
    for (std::string line; std::getline(in, line);) {
      const auto comma = line.find(',');
      entries.emplace_back(line.substr(0, comma), comma == std::string::npos ? "" : line.substr(comma + 1));
    }
    return entries;
  }

  ScratchFolder scratch{"varn_accounts"};
  const fs::path dir = scratch.path();
  CVarnSettings settings;
  CSemaphore lock;
};

}  // namespace

// addUser returns 0 when the user is added and 1 for a known name. saveUsers returns false on
// success and true on failure.
TEST_F(Accounts, FileHoldsHashesInNameOrderAndLoginsCheckThem) {
  CUserAccounts accounts(lock, settings);
  EXPECT_EQ(accounts.addUser("bob", "bob's secret"), 0);
  EXPECT_EQ(accounts.addUser("alice", "a,b c"), 0);
  EXPECT_EQ(accounts.addUser("bob", "other"), 1) << "a known user is not added again";
  ASSERT_FALSE(accounts.saveUsers());  // false is success

  const auto entries = fileEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "alice") << "byte order of the names";
  EXPECT_EQ(entries[1].first, "bob");
  for (const auto& [user, secret] : entries) {
    SCOPED_TRACE(user);
    EXPECT_TRUE(looksLikePasswordHash(secret)) << secret;
  }
  EXPECT_EQ(userFile().find("secret"), std::string::npos) << "no password in the clear";
  // 0600 means only the owner may read and write the file that holds the hashes.
  struct stat info {};
  ASSERT_EQ(stat(settings.userFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Adding a user also creates that user's session folder under the sessions directory.
  EXPECT_TRUE(fs::is_directory(dir / "sessions" / "alice"));

  // A fresh kernel reads the file back and checks against the hashes.
  CUserAccounts restarted(lock, settings);
  ASSERT_EQ(restarted.loadUsers(), 0);
  // result 0 is an accepted login, 1 a refused one. Repeating the right password checks that a
  // remembered login gives the same answer.
  struct Row { const char* name; const char* user; const char* password; int result; };
  const Row rows[] = {
      {"right password", "alice", "a,b c", 0},
      {"right again, remembered", "alice", "a,b c", 0},
      {"wrong password", "alice", "a,b", 1},
      {"another user's password", "bob", "a,b c", 1},
      {"unknown user", "carol", "a,b c", 1},
      {"letter case matters", "Alice", "a,b c", 1},
      {"empty password", "bob", "", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(restarted.checkUser(r.user, r.password), r.result);
  }
  EXPECT_EQ(restarted.userNames(), (std::vector<std::string>{"alice", "bob"})) << "logins add nobody";
}

TEST_F(Accounts, ClearLinesAreHashedAndBadLinesSkipped) {
  writeUserFile("carol,pass,with,commas\n"
                "no comma here\n"
                "../evil,x\n"
                "dave,\n"
                "\n"
                "carol,second\n"
                "erin,pw\r\n"
                "frank,$y$j9T$notreallyahash$\n");
  CUserAccounts accounts(lock, settings);
  testing::internal::CaptureStdout();
  ASSERT_EQ(accounts.loadUsers(), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  for (const char* expected : {"line 2 skipped", "line 3 skipped", "line 4 skipped", "line 6 skipped"}) {
    EXPECT_NE(console.find(expected), std::string::npos) << expected << " in:\n" << console;
  }
  EXPECT_EQ(console.find("line 5"), std::string::npos) << "a blank line is no error";

  // Only carol, erin and frank survive, in file order, which is also name order here.
  EXPECT_EQ(accounts.userNames(), (std::vector<std::string>{"carol", "erin", "frank"}))
      << "a bad line does not drop the accounts after it";
  EXPECT_EQ(accounts.checkUser("carol", "pass,with,commas"), 0) << "only the first comma separates";
  EXPECT_EQ(accounts.checkUser("carol", "second"), 1);
  EXPECT_EQ(accounts.checkUser("erin", "pw"), 0) << "a CR before the line end is not part of it";

  const auto entries = fileEntries();
  ASSERT_EQ(entries.size(), 3u) << userFile();
  EXPECT_TRUE(looksLikePasswordHash(entries[0].second)) << "carol's clear line was rewritten hashed";
  EXPECT_TRUE(looksLikePasswordHash(entries[1].second));
  // frank's secret already has the shape of a hash, so it is stored unchanged and not hashed a
  // second time.
  EXPECT_EQ(entries[2].second, "$y$j9T$notreallyahash$") << "a stored hash is kept as it is";
  EXPECT_EQ(userFile().find("pass,with"), std::string::npos);

  // Re-reading before each request takes new lines only and reports the old faults no more.
  writeUserFile(userFile() + "gina,new\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(accounts.loadUsers(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(accounts.checkUser("gina", "new"), 0);
  EXPECT_EQ(accounts.checkUser("carol", "pass,with,commas"), 0);
}

// The empty name gets 1, like a null name, rather than kRefusedName. A name of 255 bytes is
// accepted and 256 is refused. Only the last two rows add users, which gives the count of 2 below.
TEST_F(Accounts, NamesThatCouldLeaveTheirFolderAreRefused) {
  struct Row { const char* name; std::string user; int result; };
  const Row rows[] = {
      {"empty", "", 1},
      {"dot", ".", CUserAccounts::kRefusedName},
      {"dot dot", "..", CUserAccounts::kRefusedName},
      {"slash", "a/b", CUserAccounts::kRefusedName},
      {"parent by slash", "../x", CUserAccounts::kRefusedName},
      {"backslash", "a\\b", CUserAccounts::kRefusedName},
      {"comma breaks the file", "a,b", CUserAccounts::kRefusedName},
      {"line end breaks the file", "a\nb", CUserAccounts::kRefusedName},
      {"tab", "a\tb", CUserAccounts::kRefusedName},
      {"longer than a folder name", std::string(256, 'u'), CUserAccounts::kRefusedName},
      {"longest folder name", std::string(255, 'u'), 0},
      {"dots and blanks inside", "j. doe", 0},
  };
  CUserAccounts accounts(lock, settings);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(accounts.addUser(r.user.c_str(), "pw"), r.result);
  }
  EXPECT_EQ(accounts.userNames().size(), 2u);
  // Refused names such as "../x" or "a/b" must create no folders, whether outside or inside
  // sessions.
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "sessions" / "a"));
}

TEST_F(Accounts, FolderResultsAndMissingFiles) {
  CUserAccounts accounts(lock, settings);
  EXPECT_EQ(accounts.loadUsers(), CUserAccounts::kNoUserFile);
  EXPECT_EQ(accounts.addUser(nullptr, "pw"), 1);
  EXPECT_EQ(accounts.addUser("ann", nullptr), 1);

  fs::create_directories(dir / "sessions" / "ann");
  // An existing session folder makes addUser return EEXIST, yet the account is still added.
  EXPECT_EQ(accounts.addUser("ann", "pw"), EEXIST);
  EXPECT_EQ(accounts.checkUser("ann", "pw"), 0) << "the account stays added";

  settings.sessionSettings.directory = (dir / "missing" / "sessions").string();
  // The parent of the sessions folder does not exist, so it cannot be created and the result is
  // ENOENT.
  EXPECT_EQ(accounts.addUser("ben", "pw"), ENOENT) << "the sessions folder cannot be made";

  writeUserFile("cleo,pw\n");
  // The sessions directory still points to the missing folder, so loading cleo fails in the same
  // way.
  EXPECT_EQ(accounts.loadUsers(), ENOENT) << "start-up stops: no user could store a session";

  settings.userFile = (dir / "no" / "such" / "passwd.ini").string();
  EXPECT_TRUE(accounts.saveUsers()) << "true: the file could not be written";
}

// Four threads each add and save their own user, then check base with the right and a wrong
// password 20 times each. Every unexpected result is counted, and a fresh reread must then see all
// five users.
TEST_F(Accounts, ConcurrentAddsChecksAndSaves) {
  CUserAccounts accounts(lock, settings);
  ASSERT_EQ(accounts.addUser("base", "base-pw"), 0);
  constexpr int kAdders = 4;
  std::vector<std::thread> threads;
  std::atomic<int> badChecks{0};
  for (int t = 0; t < kAdders; ++t) {
    threads.emplace_back([&, t] {
      const std::string user = "user" + std::to_string(t);
      if (accounts.addUser(user.c_str(), user.c_str()) != 0 || accounts.saveUsers()) {
        ++badChecks;
      }
      for (int i = 0; i < 20; ++i) {
        if (accounts.checkUser("base", "base-pw") != 0 || accounts.checkUser("base", "wrong") != 1) {
          ++badChecks;
        }
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(badChecks.load(), 0);
  ASSERT_FALSE(accounts.saveUsers());
  CUserAccounts reread(lock, settings);
  ASSERT_EQ(reread.loadUsers(), 0);
  EXPECT_EQ(reread.userNames().size(), std::size_t{kAdders} + 1);
  for (int t = 0; t < kAdders; ++t) {
    const std::string user = "user" + std::to_string(t);
    EXPECT_EQ(reread.checkUser(user.c_str(), user.c_str()), 0) << user;
  }
}
