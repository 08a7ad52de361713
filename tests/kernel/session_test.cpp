// CSession in process: a real listening socket, the session on its own thread, the job client
// on the other end; the sessions folder and the constant file in a scratch folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include "CClientConnection.h"
#include "CKernelProcess.h"
#include "server/CSocket.h"
#include "session/CSession.h"
#include "settings/CVarnSettings.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One session served on a loopback port, as the NewSession handler would run it.
class SessionInProcess : public ::testing::Test {
protected:
  void SetUp() override {
    gsl_set_error_handler_off();
    std::string pattern = (fs::temp_directory_path() / "varn-insession-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "sessions" / "alice");
    varnSettings().sessionSettings.directory = (root / "sessions").string();
    varnSettings().parserSettings.constFile = "";
    port = freeLoopbackPort();
    ASSERT_TRUE(listener.create());
    ASSERT_EQ(listener.bind(port), 0);
    ASSERT_EQ(listener.listen(), 0);
  }
  void TearDown() override {
    if (server.joinable()) server.join();
    varnSettings().parserSettings.constFile = "";
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Accepts one connection and runs a session "alice\name" on it.
  void serve(const std::string& name) {
    session = std::make_shared<CSession>();
    session->init(("alice\\" + name).c_str());
    server = std::thread([this] {
      int handle = -1;
      listener.accept(&handle);
      session->run(new CSocket(handle));
    });
  }
  fs::path root;
  unsigned short port = 0;
  CSocket listener;
  std::shared_ptr<CSession> session;
  std::thread server;
};

// Both ends of a local stream connection: the kernel's CSocket and the peer's descriptor.
struct LocalPair {
  LocalPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      kernel = std::make_unique<CSocket>(fds[0]);
      peer = fds[1];
    }
  }
  ~LocalPair() {
    if (peer != -1) ::close(peer);
  }
  // What the kernel side sent so far, without waiting.
  std::string sent() const {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  std::unique_ptr<CSocket> kernel;
  int peer = -1;
};

TEST_F(SessionInProcess, ConstantFilePrefixIsRemovedExactly) {
  // A free parameter in the constant file: its refined text ("1.000000e+00") is longer than
  // written, so cutting the prefix by its written length would corrupt the stored script.
  std::ofstream(root / "const.inp") << "par c 1\npar d 2";
  varnSettings().parserSettings.constFile = (root / "const.inp").string();
  serve("pref");
  CClientConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", port));
  ASSERT_TRUE(c.readLine());  // KeywordLine
  EXPECT_EQ(c.readLine().value_or(""), "RIF");
  ASSERT_TRUE(c.writeBlock("par a 1.5"));
  EXPECT_EQ(c.readLine().value_or(""), "OK");
  ASSERT_TRUE(c.writeLine("-1"));
  std::string result;
  for (;;) {
    auto l = c.readLine();
    ASSERT_TRUE(l);
    if (*l == "<OUTPUT>") {
      auto block = c.readBlock();
      ASSERT_TRUE(block);
      result = block->substr(0, block->size() - 1);
    }
    if (*l == "END") break;
  }
  server.join();
  EXPECT_EQ(result, "/+\n+/\n\npar a 1.500000e+00/+ esd: 0.000000e+00 +/");
  EXPECT_EQ(readText(root / "sessions" / "alice" / "pref" / "input.inp"), "par a 1.500000e+00");
}

TEST_F(SessionInProcess, ConstantFileLinesAreNotCounted) {
  std::ofstream(root / "const.inp") << "par c 1\n\npar d 2";  // three lines
  varnSettings().parserSettings.constFile = (root / "const.inp").string();
  serve("lines");
  CClientConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", port));
  ASSERT_TRUE(c.readLine());
  ASSERT_EQ(c.readLine().value_or(""), "RIF");
  ASSERT_TRUE(c.writeBlock(";"));  // an error on the user's first line
  auto error = c.readLine();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("(1) error"), std::string::npos) << *error;
  EXPECT_EQ(c.readLine().value_or("x"), "");  // the error text ends with LF
  EXPECT_EQ(c.readLine().value_or(""), "<SESSION>");
}

TEST_F(SessionInProcess, ALongErrorTextArrivesWhole) {
  // An unknown name of 5000 characters: the error line that names it is longer than any fixed
  // buffer, and the client must still see all of the name.
  const std::string name(5000, 'q');
  serve("long");
  CClientConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", port));
  ASSERT_TRUE(c.readLine());
  ASSERT_EQ(c.readLine().value_or(""), "RIF");
  ASSERT_TRUE(c.writeBlock("par a " + name));
  auto error = c.readLine();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(name), std::string::npos) << error->size();
  EXPECT_TRUE(c.readUntilClosed());
}

TEST_F(SessionInProcess, AnOverLongCommandIsRefusedAndTheJobGoesOn) {
  serve("longcmd");
  CClientConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", port));
  ASSERT_TRUE(c.readLine());
  ASSERT_EQ(c.readLine().value_or(""), "RIF");
  ASSERT_TRUE(c.writeBlock("par a 1.5"));
  ASSERT_EQ(c.readLine().value_or(""), "OK");
  ASSERT_TRUE(c.readLinesUntil("<PARAMS>"));  // the first report
  ASSERT_TRUE(c.readParameterList());
  ASSERT_EQ(c.readLine().value_or(""), "</PARAMS>");
  ASSERT_TRUE(c.writeLine(std::string(5000, '7')));
  EXPECT_EQ(c.readLine().value_or(""), "Error: line longer than 4096 bytes");
  EXPECT_FALSE(session->isWaitingForClient());
  ASSERT_TRUE(c.writeLine("-2"));  // the same connection still drives the job
  EXPECT_EQ(c.readLine().value_or(""), "<PARAMS>");
  ASSERT_TRUE(c.writeLine("-1"));
  EXPECT_TRUE(c.readUntilClosed());
  EXPECT_EQ(readText(root / "sessions" / "alice" / "longcmd" / "input.inp"), "par a 1.500000e+00");
}

TEST_F(SessionInProcess, StopEndsTheWaitForALostClientAndKeepsTheResult) {
  serve("wait");
  {
    CClientConnection c;
    ASSERT_TRUE(c.connect("127.0.0.1", port));
    ASSERT_TRUE(c.readLine());
    ASSERT_EQ(c.readLine().value_or(""), "RIF");
    ASSERT_TRUE(c.writeBlock("par a 1.5"));
    ASSERT_EQ(c.readLine().value_or(""), "OK");
  }  // gone without "-1"
  for (int i = 0; i < 500 && !session->isWaitingForClient(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(session->isWaitingForClient());
  {
    // Accepted: "OK" goes out before the session sends its report on the new connection.
    LocalPair pair;
    ASSERT_TRUE(pair.kernel);
    ASSERT_EQ(session->continueWith(pair.kernel), 0);
    EXPECT_FALSE(pair.kernel);  // the session's now
    for (int i = 0; i < 500 && session->isWaitingForClient(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string got;
    for (int i = 0; i < 500 && got.find("</Varn>") == std::string::npos; ++i) {
      got += pair.sent();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got.rfind("OK\r\n<Varn>\n<WSS>\n", 0), 0u) << got;
  }  // and goes away again
  for (int i = 0; i < 500 && !session->isWaitingForClient(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(session->isWaitingForClient());
  session->postMessage(new SessionMessage());
  server.join();  // the job ended
  EXPECT_EQ(readText(root / "sessions" / "alice" / "wait" / "input.inp"), "par a 1.500000e+00");
}

TEST_F(SessionInProcess, AttachIsRefusedWhileTheClientIsThere) {
  serve("busy");
  CClientConnection c;
  ASSERT_TRUE(c.connect("127.0.0.1", port));
  ASSERT_TRUE(c.readLine());
  ASSERT_EQ(c.readLine().value_or(""), "RIF");
  CSocket* other = new CSocket();
  EXPECT_EQ(session->attachSocket(other), CSession::kNotWaiting);
  delete other;  // refused: still ours
  {
    // A continue that is refused answers nothing itself: no "OK" before the refusal text.
    LocalPair pair;
    ASSERT_TRUE(pair.kernel);
    EXPECT_EQ(session->continueWith(pair.kernel), CSession::kNotWaiting);
    EXPECT_TRUE(pair.kernel);  // still the caller's
    EXPECT_EQ(pair.sent(), "");
  }
  ASSERT_TRUE(c.writeBlock("par a 1.5"));
  ASSERT_EQ(c.readLine().value_or(""), "OK");
  ASSERT_TRUE(c.writeLine("-1"));
  EXPECT_TRUE(c.readUntilClosed());
}

TEST_F(SessionInProcess, FileNamesFromScriptsStayInsideTheSession) {
  CSession s;
  s.init("alice\\names");
  struct Row { const char* name; bool output; };
  const Row rows[] = {{"../escape", false}, {"/etc/passwd", false}, {"..", true}, {"a/b", true}, {"", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(s.requestFile(r.name, r.output), "");
  }
}

}  // namespace
