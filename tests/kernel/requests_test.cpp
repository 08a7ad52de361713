// The request table against the real kernel: each row one connection, its lines, its replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CKernelProcess.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> userNamesInFile(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line.substr(0, line.find(',')));
  return names;
}

class RequestTable : public ::testing::Test {
protected:
  void SetUp() override {
    KernelOptions options;
    options.passwd = "alice,secret\nbob,hunter2\n";
    kernel = std::make_unique<CKernelProcess>(options);
    ASSERT_TRUE(kernel->start()) << kernel->console();
    sessions = kernel->folder() / "sessions";
  }
  std::unique_ptr<CKernelProcess> kernel;
  fs::path sessions;
};

TEST_F(RequestTable, EachRequestGetsItsReplyAndTheConnectionEnds) {
  struct Row {
    const char* name;
    std::function<void()> prepare;
    char code;
    std::string user, password;
    std::vector<std::string> lines;     // sent after the password line
    std::vector<std::string> replies;   // every line the kernel sends, then it closes
    std::function<void()> check;
  };
  const fs::path alice = sessions / "alice";
  const Row rows[] = {
      {"list for a user without a folder", [&] { fs::remove_all(alice); }, '2', "alice", "secret",
       {}, {"OK", "<SESSIONS>", "</SESSIONS>"}, nullptr},
      {"list in byte order, files left out, a percent sign unchanged",
       [&] {
         fs::create_directories(alice / "beta");
         fs::create_directories(alice / "Alpha");
         fs::create_directories(alice / "50%s");
         std::ofstream(alice / "notes.txt") << "x";
       },
       '2', "alice", "secret", {}, {"OK", "<SESSIONS>", "50%s", "Alpha", "beta", "</SESSIONS>"},
       nullptr},
      {"init files of an inactive session, empty folder",
       [&] { fs::create_directories(alice / "name" / "init"); }, '7', "alice", "secret", {"name"},
       {"OK", "###END"}, nullptr},
      {"init files as name lines and SizedBlocks",
       [&] {
         fs::create_directories(alice / "name" / "init");
         std::ofstream(alice / "name" / "init" / "input.inp") << "par a 1";
       },
       '7', "alice", "secret", {"name"}, {"OK", "input.inp", "7", "par a 1###END"}, nullptr},
      {"out files of a session without an out folder", nullptr, '8', "alice", "secret", {"name"},
       {"OK", "###END"}, nullptr},
      {"data request for an unknown session", nullptr, '1', "alice", "secret", {"nosuch"},
       {"Session alice\\nosuch not found", ""}, nullptr},
      {"continue an unknown session", nullptr, '3', "alice", "secret", {"nosuch"},
       {"Session alice\\nosuch not found", ""}, nullptr},
      {"stop an unknown session", nullptr, '4', "alice", "secret", {"nosuch"},
       {"Session alice\\nosuch not found", ""}, nullptr},
      {"wrong password", nullptr, '2', "alice", "wrong", {}, {"Invalid user name or password?"},
       nullptr},
      {"unknown user", nullptr, '2', "mallory", "secret", {}, {"Invalid user name or password?"},
       nullptr},
      {"empty password line", nullptr, '0', "alice", "", {"s"},
       {"Error receiving password or password not valid"}, nullptr},
      {"unknown code closes without a reply", nullptr, 'A', "alice", "secret", {}, {}, nullptr},
      {"clean an inactive session deletes its folder",
       [&] { fs::create_directories(alice / "old" / "out"); }, '6', "alice", "secret", {"old"},
       {"OK"}, [&] { EXPECT_FALSE(fs::exists(alice / "old")); }},
      {"clean a session that has no folder", nullptr, '6', "alice", "secret", {"never"}, {"OK"},
       nullptr},
      {"add a user from loopback", nullptr, '9', "carol", "pw", {}, {"OK"},
       [&] {
         // The user file is rewritten in byte order of the names.
         const std::vector<std::string> names{"alice", "bob", "carol"};
         EXPECT_EQ(userNamesInFile(kernel->folder() / "passwd.ini"), names);
         EXPECT_TRUE(fs::is_directory(sessions / "carol"));
       }},
      {"add a user that sorts first", nullptr, '9', "Adam", "pw", {}, {"OK"},
       [&] {
         const std::vector<std::string> names{"Adam", "alice", "bob", "carol"};
         EXPECT_EQ(userNamesInFile(kernel->folder() / "passwd.ini"), names);
       }},
      {"the added user can log in", nullptr, '2', "carol", "pw", {},
       {"OK", "<SESSIONS>", "</SESSIONS>"}, nullptr},
      {"add the same user again", nullptr, '9', "carol", "other", {},
       {"User carol already registered"}, nullptr},
      {"a refused thread priority ends only the request", nullptr, '5', "ignored", "12345", {}, {},
       nullptr},
      {"an accepted thread priority", nullptr, '5', "ignored", "-1", {}, {}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.prepare) r.prepare();
    auto c = kernel->request(r.code, r.user, r.password);
    ASSERT_TRUE(c);
    for (const std::string& line : r.lines) c->writeLine(line);
    std::vector<std::string> got;
    while (auto line = c->readLine()) got.push_back(*line);
    EXPECT_EQ(got, r.replies);
    EXPECT_TRUE(c->closedByPeer());
    if (r.check) r.check();
  }
  // After every row the kernel still serves.
  auto c = kernel->request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  EXPECT_NE(kernel->console().find("Unknown request."), std::string::npos);
}

}  // namespace
