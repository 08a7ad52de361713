// Lines, SizedBlocks and files on a real connected socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/CSocket.h"
#include "server/WireLimits.h"

namespace {

// The kernel's end wrapped in a CSocket, the peer's end raw.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    kernel = std::make_unique<CSocket>(fds[0]);
    peer = fds[1];
  }
  ~SocketPair() {
    if (peer != -1) ::close(peer);
  }
  void peerSends(const std::string& bytes) {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void peerCloses() {
    ::close(peer);
    peer = -1;
  }
  // Everything the kernel sent, once the kernel's end is closed.
  std::string peerReceivesAll() {
    kernel->close();
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(peer, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  std::unique_ptr<CSocket> kernel;
  int peer = -1;
};

TEST(WireReceiveLine, EndsAtLfOrCrPlusOneByte) {
  struct Row {
    const char* name;
    std::string sent;
    std::string line;
    std::string next;  // the following line, to show what was consumed
  };
  const Row rows[] = {
      {"CR LF", "abc\r\nnext\n", "abc", "next"},
      {"LF alone", "abc\nnext\n", "abc", "next"},
      {"CR drops exactly one byte", "abc\rxnext\n", "abc", "next"},
      {"empty line", "\r\nnext\n", "", "next"},
      {"percent kept", "50%s\r\nnext\n", "50%s", "next"},
      {"line at the cap", std::string(wire::kMaxLineBytes, 'a') + "\nnext\n",
       std::string(wire::kMaxLineBytes, 'a'), "next"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SocketPair s;
    s.peerSends(r.sent);
    std::string line;
    EXPECT_EQ(s.kernel->receiveLine(line), static_cast<int>(r.line.size()));
    EXPECT_EQ(line, r.line);
    char* raw = nullptr;
    EXPECT_EQ(s.kernel->receiveLine(&raw), static_cast<int>(r.next.size()));
    std::unique_ptr<char[]> owned(raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw), r.next);
  }
}

TEST(WireReceiveLine, RefusesOverLongLinesAndReportsClosedConnections) {
  {
    SCOPED_TRACE("one byte over the cap");
    SocketPair s;
    s.peerSends(std::string(wire::kMaxLineBytes + 1, 'a') + "\n");
    std::string line;
    EXPECT_EQ(s.kernel->receiveLine(line), CSocket::kLineTooLong);
  }
  {
    SCOPED_TRACE("closed before the line end");
    SocketPair s;
    s.peerSends("abc");
    s.peerCloses();
    std::string line;
    EXPECT_EQ(s.kernel->receiveLine(line), CSocket::kReadFailed);
  }
  {
    SCOPED_TRACE("closed: the array form returns the receive result and sets nothing");
    SocketPair s;
    s.peerCloses();
    char* raw = nullptr;
    EXPECT_EQ(s.kernel->receiveLine(&raw), 0);
    EXPECT_EQ(raw, nullptr);
  }
}

TEST(WireSendLine, SendsTheWholeTextAndEndsWithCrLf) {
  struct Row {
    const char* name;
    std::string text;
    std::string wire;
  };
  const Row rows[] = {
      {"5000 characters arrive whole", std::string(5000, 'x'), std::string(5000, 'x') + "\r\n"},
      {"empty text", "", "\r\n"},
      {"percent through %s", "100% done %d", "100% done %d\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SocketPair s;
    EXPECT_EQ(s.kernel->sendLine("%s", r.text.c_str()), static_cast<int>(r.wire.size()));
    EXPECT_EQ(s.peerReceivesAll(), r.wire);
  }
}

TEST(WireSendFile, SendsASizedBlockOrNothing) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("varn-sendfile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Row {
    const char* name;
    const char* file;       // null: a file that does not exist
    std::string content;
    int result;
    std::string wire;
  };
  const Row rows[] = {
      {"empty file", "empty", "", 0, "0\r\n"},
      {"bytes with NUL and CR LF", "data", std::string("a\0b\r\n", 5), 0,
       std::string("5\r\na\0b\r\n", 8)},
      {"missing file sends nothing", nullptr, "", 1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = (folder / (r.file ? r.file : "missing")).string();
    if (r.file) std::ofstream(path, std::ios::binary) << r.content;
    SocketPair s;
    EXPECT_EQ(sendFile(s.kernel.get(), path.c_str()), r.result);
    EXPECT_EQ(s.peerReceivesAll(), r.wire);
  }
  std::filesystem::remove_all(folder);
}

TEST(WireBlockSize, AcceptsOnlyDecimalCountsUpToTheCap) {
  struct Row {
    const char* name;
    std::string line;
    bool ok;
    int count;
  };
  const Row rows[] = {
      {"plain", "12", true, 12},
      {"leading blanks as atoi skips them", "  12", true, 12},
      {"zero", "0", true, 0},
      {"the cap itself", std::to_string(wire::kMaxBlockBytes), true, wire::kMaxBlockBytes},
      {"one over the cap", std::to_string(wire::kMaxBlockBytes + 1LL), false, 0},
      {"huge", "99999999999999999999999", false, 0},
      {"negative", "-5", false, 0},
      {"letters", "abc", false, 0},
      {"trailing garbage", "12abc", false, 0},
      {"empty", "", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int count = -1;
    EXPECT_EQ(parseBlockSize(r.line, &count), r.ok);
    if (r.ok) {
      EXPECT_EQ(count, r.count);
    }
  }
}

TEST(WireBlockSize, ReceiveGivesAReplyTextForEveryBadCountLine) {
  struct Row {
    const char* name;
    std::string sent;
    BlockSizeStatus status;
    const char* reply;
  };
  const Row rows[] = {
      {"good", "7\r\n", BlockSizeStatus::ok, nullptr},
      {"negative", "-1\r\n", BlockSizeStatus::badSize, wire::kBadBlockSizeText},
      {"over-long count line", std::string(wire::kMaxLineBytes + 10, '1') + "\r\n",
       BlockSizeStatus::lineTooLong, wire::kLineTooLongText},
      {"closed", "", BlockSizeStatus::readFailed, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SocketPair s;
    s.peerSends(r.sent);
    s.peerCloses();
    int count = -1;
    BlockSizeStatus status = receiveBlockSize(*s.kernel, &count);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(blockSizeReply(status) == nullptr, r.reply == nullptr);
    if (r.reply) {
      EXPECT_STREQ(blockSizeReply(status), r.reply);
    }
  }
}

}  // namespace
