// The request table against the real kernel: each row one connection, its lines, its replies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CKernelProcess.h"
#include "runtime/Paths.h"

namespace fs = std::filesystem;

namespace {

// Reads the file line by line and keeps the text before the first comma of each non-empty line, so
// "alice,secret" gives "alice". A line without a comma is kept whole, because substr(0, npos) runs
// to its end. A file that cannot be opened gives an empty vector.
std::vector<std::string> userNamesInFile(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line.substr(0, line.find(',')));
  return names;
}

// A file name whose deletion the kernel's removeTree treats as failed.
const char* const kUndeletable = "undeletable.inp";

// Each test gets its own kernel process, but the rows inside one test share it, so files, users
// and sessions left by one row are still there for the next.
class RequestTable : public ::testing::Test {
protected:
  void SetUp() override {
    KernelOptions options;
    // Two users as name,password lines; the rows that add users later expect these two names back
    // from passwd.ini.
    options.passwd = "alice,secret\nbob,hunter2\n";
    // The kernel inherits the seam: this file name cannot be deleted, whoever runs the tests.
    ::setenv(kRefuseRemoveVariable, kUndeletable, 1);
    // Built only after setenv, so the variable is already in the environment when the kernel
    // starts.
    kernel = std::make_unique<CKernelProcess>(options);
    // A fatal failure here stops SetUp, and gtest then skips the test body; the console text is
    // printed to show why the start failed.
    ASSERT_TRUE(kernel->start()) << kernel->console();
    sessions = kernel->folder() / "sessions";
  }
  std::unique_ptr<CKernelProcess> kernel;
  fs::path sessions;
};

// The rows run in order and depend on one another: "the added user can log in" needs carol from
// the add row, and "add a user that sorts first" expects carol to be in the file already.
TEST_F(RequestTable, EachRequestGetsItsReplyAndTheConnectionEnds) {
  // prepare runs before the connection is made and check after the kernel has closed it; either
  // may be null.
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
         // The listing expects "50%s", "Alpha", "beta": in byte order '5' (0x35) comes before 'A'
         // (0x41), which comes before 'b' (0x62).
         fs::create_directories(alice / "beta");
         fs::create_directories(alice / "Alpha");
         fs::create_directories(alice / "50%s");
         // A plain file in the user folder, which must not appear among the sessions.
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
         // The content is 7 bytes, which is the "7" size line in the reply; the bytes are followed
         // directly by "###END" with no newline between.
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
         // The file must list exactly these names, in this order, after carol is added.
         EXPECT_EQ(userNamesInFile(kernel->folder() / "passwd.ini"), names);
         // Adding a user also creates that user's sessions folder.
         EXPECT_TRUE(fs::is_directory(sessions / "carol"));
       }},
      {"add a user that sorts first", nullptr, '9', "Adam", "pw", {}, {"OK"},
       [&] {
         // "Adam" comes before "alice" because 'A' (0x41) sorts below 'a' (0x61) in byte order.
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
    // A row's lines follow the password line, so request has already sent the code, the user and
    // the password.
    auto c = kernel->request(r.code, r.user, r.password);
    // A failed connection ends the whole test, because the later rows depend on this row's
    // effects.
    ASSERT_TRUE(c);
    for (const std::string& line : r.lines) c->writeLine(line);
    std::vector<std::string> got;
    while (auto line = c->readLine()) got.push_back(*line);
    // Every line up to the close must match. An empty replies list means the kernel closed without
    // sending anything.
    EXPECT_EQ(got, r.replies);
    // In every row it is the kernel that ends the connection, including the rows it does not
    // answer.
    EXPECT_TRUE(c->closedByPeer());
    if (r.check) r.check();
  }
  // After every row the kernel still serves.
  auto c = kernel->request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  // The 'A' row sends nothing to the client; its only trace is this console line.
  EXPECT_NE(kernel->console().find("Unknown request."), std::string::npos);
}

// A running job of alice's, "job": the script "par a 1.5" has been parsed and the job waits for
// its next command on a connection the test holds.
class ActiveSessionTable : public RequestTable {
protected:
  void SetUp() override {
    RequestTable::SetUp();
    // After a fatal failure in the base SetUp the kernel may be missing, so nothing more is
    // attempted.
    if (IsSkipped() || HasFatalFailure()) return;
    // Opens the session: send the name, read OK, then the function-name line and "RIF", then send
    // the script and read OK, then read the first parameter report.
    job = kernel->request('0');
    ASSERT_TRUE(job);
    job->writeLine("job");
    ASSERT_EQ(job->readLine().value_or("<none>"), "OK");
    job->readLine();  // the function names
    ASSERT_EQ(job->readLine().value_or("<none>"), "RIF");
    job->writeBlock("par a 1.5");
    ASSERT_EQ(job->readLine().value_or("<none>"), "OK");
    // Skips lines until the opening tag of the report.
    ASSERT_TRUE(job->readLinesUntil("<PARAMS>"));  // the first report
    auto params = job->readParameterList();
    ASSERT_TRUE(params);
    // The script declares exactly one parameter, so the report must hold exactly one record.
    ASSERT_EQ(params->size(), 1u);
    firstRecord = params->front();
    ASSERT_EQ(job->readLine().value_or("<none>"), "</PARAMS>");
  }
  // Kept open for the whole test so that the session stays active until the job is ended at the
  // end of the test body.
  std::unique_ptr<CClientConnection> job;
  ClientParameter firstRecord;
};

TEST_F(ActiveSessionTable, RequestsAboutARunningSession) {
  // The record of "par a 1.5": no limits (the float range as the unset sentinel), no deviation
  // yet, not fixed, and seven zero fill bytes.
  EXPECT_EQ(firstRecord.name, "a");
  EXPECT_EQ(firstRecord.value, 1.5);
  // 3.4028234663852886e38 is the largest float written exactly as a double, so EXPECT_EQ can
  // compare exactly.
  EXPECT_EQ(firstRecord.lowerLimit, -3.4028234663852886e38);
  EXPECT_EQ(firstRecord.upperLimit, 3.4028234663852886e38);
  EXPECT_FALSE(firstRecord.flagged);
  for (unsigned char b : firstRecord.fill) EXPECT_EQ(b, 0);

  struct Row {
    const char* name;
    char code;
    std::vector<std::string> replies;
  };
  const Row rows[] = {
      {"a second new session with the same name", '0', {"Session already exist"}},
      {"list marks it active", '2', {"OK", "<SESSIONS>", "!job", "</SESSIONS>"}},
      {"clean refuses", '6', {"Session alice\\job is active", ""}},
      {"init files refused", '7', {"Session alice\\job is active", ""}},
      {"out files refused", '8', {"Session alice\\job is active", ""}},
      {"continue while it has its client is refused, not answered OK", '3',
       {"Session alice\\job is not waiting for a client"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = kernel->request(r.code);
    ASSERT_TRUE(c);
    // A list request takes no session name; every other code in the table is followed by the name
    // "job".
    if (r.code != '2') c->writeLine("job");
    std::vector<std::string> got;
    while (auto line = c->readLine()) got.push_back(*line);
    EXPECT_EQ(got, r.replies);
  }
  {
    SCOPED_TRACE("data request: OK, then the snapshot of a job without fit objects");
    auto c = kernel->request('1');
    ASSERT_TRUE(c);
    c->writeLine("job");
    EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
    // Everything the kernel sends after OK, up to its close.
    const auto rest = c->readUntilClosed();
    ASSERT_TRUE(rest);
    // Nothing while the minimiser holds no snapshot; else the int32 8 and the double 0.
    if (!rest->empty()) {
      // The explicit length 12 is needed because the literal holds NUL bytes: without it the
      // string would end at the first NUL and be 1 byte long. The 12 bytes are a 4-byte int and an
      // 8-byte double.
      EXPECT_EQ(*rest, std::string("\x08\0\0\0\0\0\0\0\0\0\0\0", 12));
    }
  }
  {
    SCOPED_TRACE("stop: OK, and the kernel closes the connection");
    auto c = kernel->request('4');
    ASSERT_TRUE(c);
    c->writeLine("job");
    EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
    // After OK the kernel ends the stop connection itself.
    EXPECT_TRUE(c->closedByPeer());
  }
  // The job itself ends normally; afterwards the name is free again.
  job->writeLine("-1");
  const auto rest = job->readUntilClosed();
  ASSERT_TRUE(rest);
  // The job's stream must contain a complete status block reporting END.
  EXPECT_NE(rest->find("<STATUS>\nEND\n</STATUS>"), std::string::npos);
  // The same clean that the table refused while the job ran now succeeds and removes the folder.
  auto c = kernel->request('6');
  c->writeLine("job");
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  EXPECT_FALSE(fs::exists(sessions / "alice" / "job"));
}

TEST_F(RequestTable, ACleanThatFailsIsNotAnsweredOk) {
  const fs::path init = sessions / "alice" / "stuck" / "init";
  fs::create_directories(init);
  std::ofstream(init / "input.inp") << "x";
  // Named as the variable set in SetUp, so the kernel's removeTree fails on this one file.
  std::ofstream(init / kUndeletable) << "x";
  auto c = kernel->request('6');
  ASSERT_TRUE(c);
  c->writeLine("stuck");
  // The failed deletion gets an error line, not OK.
  EXPECT_EQ(c->readLine().value_or("<none>"), "Error deleting session alice\\stuck");
  EXPECT_TRUE(c->readLine() == std::nullopt);  // the reply is complete before the console is read
  EXPECT_NE(kernel->console().find("Clean session alice\\stuck\nYou should not be here!!!\n"), std::string::npos)
      << kernel->console();
  // The file the seam refused is still on disk after the failed clean.
  EXPECT_TRUE(fs::exists(init / kUndeletable));
}

}  // namespace
