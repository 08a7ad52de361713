// Hostile input against the real kernel: bad names, over-long lines, bad block sizes and
// connections dropped half-way. After every row the kernel still serves, and nothing outside the
// requesting user's own sessions has changed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "CKernelProcess.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class HostileInput : public ::testing::Test {
protected:
  void SetUp() override {
    KernelOptions options;
    options.passwd = "alice,secret\nbob,hunter2\n";
    // The text importer and one test model, for jobs that ask the client for a data file.
    fs::create_directories(modules.path() / "plugins");
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "TextImport.so", modules.path() / "plugins" / "TextImport.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so", modules.path() / "plugins" / "TestPoly.so");
    options.pluginDir = (modules.path() / "plugins").string();
    kernel = std::make_unique<CKernelProcess>(options);
    // What must survive: another user's session and a file beside the sessions tree.
    fs::create_directories(kernel->folder() / "sessions" / "bob" / "keep" / "init");
    std::ofstream(kernel->folder() / "sessions" / "bob" / "keep" / "init" / "input.inp") << "x";
    std::ofstream(kernel->folder() / "precious.txt") << "keep me";
    ASSERT_TRUE(kernel->start()) << kernel->console();
    before = folderContents(kernel->folder());
  }

  // The kernel answers a ListSessions, and the tree is as it was (alice's own sessions aside).
  void expectServingAndUntouched() {
    auto c = kernel->request('2');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
    auto after = folderContents(kernel->folder());
    for (auto* tree : {&before, &after})
      std::erase_if(*tree, [](const auto& e) {
        return e.first.rfind("sessions/alice/", 0) == 0 || e.first == "log.txt";
      });
    EXPECT_EQ(after, before);
  }

  ScratchFolder modules{"varn_hostile"};
  std::unique_ptr<CKernelProcess> kernel;
  std::map<std::string, std::string> before;
};

const char* const kBadSessionReply = "Error receiving session name or session name not valid";
const char* const kBadUserReply = "Error receiving user name or user name not valid";

TEST_F(HostileInput, NamesThatLeaveTheirFolderAreRefusedBeforeAnyFileAccess) {
  struct Row {
    const char* name;
    char code;
    std::string user;
    std::string session;  // sent as the session line when the code takes one
    std::string reply;
  };
  const std::string longName(256, 'n');
  const Row rows[] = {
      {"clean ..", '6', "alice", "..", kBadSessionReply},
      {"clean .", '6', "alice", ".", kBadSessionReply},
      {"clean empty", '6', "alice", "", kBadSessionReply},
      {"clean ../bob/keep", '6', "alice", "../bob/keep", kBadSessionReply},
      {"clean with backslash", '6', "alice", "..\\bob", kBadSessionReply},
      {"clean with a control character", '6', "alice", "a\x01", kBadSessionReply},
      {"clean a 256-byte name", '6', "alice", longName, kBadSessionReply},
      {"init files of ..", '7', "alice", "..", kBadSessionReply},
      {"out files of ../bob/keep", '8', "alice", "../bob/keep", kBadSessionReply},
      {"new session ..", '0', "alice", "..", kBadSessionReply},
      {"data request /etc", '1', "alice", "/etc", kBadSessionReply},
      {"list as ..", '2', "..", "", kBadUserReply},
      {"add user ..", '9', "..", "", kBadUserReply},
      {"add user a/b", '9', "a/b", "", kBadUserReply},
      {"add user with a comma", '9', "a,b", "", kBadUserReply},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = kernel->request(r.code, r.user, "secret");
    ASSERT_TRUE(c);
    if (r.code != '2' && r.code != '9') c->writeLine(r.session);
    EXPECT_EQ(c->readLine().value_or("<none>"), r.reply);
    EXPECT_TRUE(c->closedByPeer());
    expectServingAndUntouched();
  }
}

TEST_F(HostileInput, OverLongLinesEndTheRequestWithAReply) {
  const std::string tooLong(4097, 'x');
  struct Row {
    const char* name;
    std::string firstLine;  // after the code byte
    std::vector<std::string> more;
    std::string reply;
  };
  const Row rows[] = {
      {"user line", tooLong, {"secret"}, kBadUserReply},
      {"password line", "alice", {tooLong}, "Error receiving password or password not valid"},
      {"session line", "alice", {"secret", tooLong}, kBadSessionReply},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = kernel->connect();
    ASSERT_TRUE(c);
    c->writeLine("6" + r.firstLine);
    for (const auto& line : r.more) c->writeLine(line);
    EXPECT_EQ(c->readLine().value_or("<none>"), r.reply);
    EXPECT_TRUE(c->closedByPeer());
    expectServingAndUntouched();
  }
  {
    SCOPED_TRACE("priority line");
    auto c = kernel->connect();
    ASSERT_TRUE(c);
    c->writeLine("5x");
    c->writeLine(tooLong);
    EXPECT_EQ(c->readLine().value_or("<none>"), "Error: line longer than 4096 bytes");
    expectServingAndUntouched();
  }
}

TEST_F(HostileInput, ConnectionsClosedHalfWayThroughEachRequest) {
  // Every prefix of a full request, for every code, then the client goes away.
  for (char code : std::string("0123456789A")) {
    const std::string full = std::string(1, code) + "alice\r\nsecret\r\nname\r\n";
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{7},
                            std::size_t{9}, std::size_t{15}, full.size() - 2}) {
      SCOPED_TRACE(std::string("code ") + code + " cut at " + std::to_string(cut));
      auto c = kernel->connect();
      ASSERT_TRUE(c);
      c->writeRaw(full.data(), cut);
      c->close();
    }
  }
  expectServingAndUntouched();
}

const char* const kLoadScript = "par a 1\nloadData(\"data.xy\", TestPoly(a))";
const char* const kBadBlockSizeReply = "Error: invalid block size";
const char* const kLineTooLongReply = "Error: line longer than 4096 bytes";

TEST_F(HostileInput, BadScriptSizesAreAnsweredAndEndTheJobBeforeAnythingIsStored) {
  struct Row {
    const char* name;
    std::string count;  // the answer to "RIF"
    const char* reply;
  };
  const Row rows[] = {
      {"negative", "-5", kBadBlockSizeReply},
      {"huge", "99999999999", kBadBlockSizeReply},
      {"one over the cap", "67108865", kBadBlockSizeReply},
      {"not a number", "many", kBadBlockSizeReply},
      {"empty", "", kBadBlockSizeReply},
      {"over-long count line", std::string(5000, '7'), kLineTooLongReply},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = kernel->request('0');
    ASSERT_TRUE(c);
    c->writeLine("job" + std::to_string(n++));
    EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
    c->readLine();  // the function names
    EXPECT_EQ(c->readLine().value_or("<none>"), "RIF");
    c->writeLine(r.count);
    // The reply, then the close: no parse, so no "OK" and no end form.
    EXPECT_EQ(c->readLine().value_or("<none>"), r.reply);
    EXPECT_TRUE(c->closedByPeer());
    expectServingAndUntouched();
  }
}

TEST_F(HostileInput, BadDataFileSizesAreAnsweredAndFailTheLoad) {
  struct Row {
    const char* name;
    std::string count;  // the answer to "RF data.xy"
    const char* reply;
  };
  const Row rows[] = {
      {"negative", "-5", kBadBlockSizeReply},
      {"over the cap", "67108865", kBadBlockSizeReply},
      {"not a number", "12x", kBadBlockSizeReply},
      {"over-long count line", std::string(5000, '7'), kLineTooLongReply},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string session = "rf" + std::to_string(n++);
    auto c = kernel->request('0');
    ASSERT_TRUE(c);
    c->writeLine(session);
    EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
    c->readLine();  // the function names
    EXPECT_EQ(c->readLine().value_or("<none>"), "RIF");
    c->writeBlock(kLoadScript);
    EXPECT_EQ(c->readLine().value_or("<none>"), "RF data.xy");
    c->writeLine(r.count);
    EXPECT_EQ(c->readLine().value_or("<none>"), r.reply);
    // The load fails as for any file that cannot be had: the error line and the end form.
    const auto rest = c->readUntilClosed();
    ASSERT_TRUE(rest.has_value());
    EXPECT_NE(rest->find("Cannot open file: data.xy"), std::string::npos) << *rest;
    EXPECT_NE(rest->find("<SESSION>"), std::string::npos) << *rest;
    EXPECT_FALSE(fs::exists(kernel->folder() / "sessions" / "alice" / session / "data.xy"));
    expectServingAndUntouched();
  }
}

TEST_F(HostileInput, ADataFileCutShortIsNoFile) {
  // The client announces 100 bytes, sends 10 and stops sending: no file, and the job does not
  // go on as if the file had come.
  auto c = kernel->request('0');
  ASSERT_TRUE(c);
  c->writeLine("short");
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  c->readLine();  // the function names
  EXPECT_EQ(c->readLine().value_or("<none>"), "RIF");
  c->writeBlock(kLoadScript);
  EXPECT_EQ(c->readLine().value_or("<none>"), "RF data.xy");
  c->writeLine("100");
  c->writeRaw("1 2\r\n3 4\r\n", 10);
  c->shutdownWrite();
  const auto rest = c->readUntilClosed();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, "");  // the connection went with the broken block
  const fs::path folder = kernel->folder() / "sessions" / "alice" / "short";
  EXPECT_FALSE(fs::exists(folder / "data.xy"));
  EXPECT_FALSE(fs::exists(folder / "init" / "data.xy"));
  expectServingAndUntouched();
}

TEST_F(HostileInput, AJobConnectionClosedHalfWayLeavesTheSessionFree) {
  for (const char* stage : {"after the session line", "after RIF", "in the middle of the script"}) {
    SCOPED_TRACE(stage);
    const std::string what = stage;
    {
      auto c = kernel->request('0');
      ASSERT_TRUE(c);
      c->writeLine("halfway");
      if (what != "after the session line") {
        c->readLine();
        c->readLine();
        c->readLine();  // OK, the function names, RIF
      }
      if (what == "in the middle of the script") c->writeRaw("100\r\npar a", 10);
    }
    // The key is released: the session is not listed as active, and a clean succeeds.
    std::vector<std::string> listed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto c = kernel->request('2');
      ASSERT_TRUE(c);
      auto lines = c->readLinesUntil("</SESSIONS>");
      ASSERT_TRUE(lines);
      listed = *lines;
      if (std::find(listed.begin(), listed.end(), "!halfway") == listed.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "!halfway"), listed.end());
    expectServingAndUntouched();
  }
}

// A non-loopback IPv4 address of this machine, or empty.
std::string externalAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

TEST_F(HostileInput, AddUserFromAnotherAddressIsRefused) {
  // Connecting to one of this machine's own non-loopback addresses makes the kernel see a
  // non-loopback peer, as it would for a remote client.
  const std::string address = externalAddress();
  if (address.empty()) GTEST_SKIP() << "no non-loopback IPv4 interface";
  CClientConnection c;
  ASSERT_TRUE(c.connect(address, kernel->port()));
  c.sendRequest('9', "eve", "pw");
  EXPECT_EQ(c.readLine().value_or("<none>"),
            "Error: users can only be added from the kernel's own machine");
  EXPECT_TRUE(c.closedByPeer());
  expectServingAndUntouched();  // no user file change, no folder for eve
}

}  // namespace
