// Lines, SizedBlocks and files on a real connected socket pair.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/CSocket.h"
#include "server/WireLimits.h"

namespace {

// The kernel's end wrapped in a CSocket, the peer's end raw.
struct SocketPair {
  SocketPair() {
    int fds[2];
    // An AF_UNIX stream pair: fds[0] is handed to CSocket as the kernel's end, and fds[1] stays
    // raw as the peer.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    kernel = std::make_unique<CSocket>(fds[0]);
    peer = fds[1];
  }
  ~SocketPair() {
    // -1 marks a peer end already closed by peerCloses, so it is not closed twice.
    if (peer != -1) ::close(peer);
  }
  void peerSends(const std::string& bytes) {
    // A short write fails the test rather than being retried.
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void peerCloses() {
    ::close(peer);
    peer = -1;
  }
  // Everything the kernel sent, once the kernel's end is closed.
  std::string peerReceivesAll() {
    // The kernel's end is closed first, so the read loop sees end of stream instead of blocking.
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
  // A line ends at LF, or at CR plus exactly one more byte, whatever that byte is; so "\rx" also
  // drops the 'x'. The return value is the line's length. The 'next' column shows where the
  // following line begins.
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
    // The array form hands back a new array; the test takes ownership with unique_ptr<char[]>.
    std::unique_ptr<char[]> owned(raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw), r.next);
  }
}

TEST(WireReceiveLine, RefusesOverLongLinesAndReportsClosedConnections) {
  {
    SCOPED_TRACE("one byte over the cap");
    SocketPair s;
    // One byte over the cap gives kLineTooLong. A line of exactly kMaxLineBytes is accepted, as
    // the row above shows.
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
    // With nothing left to read, the array form returns 0 and leaves the pointer null.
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
  // Passing the text through "%s" keeps percent signs literal. The return value counts every byte
  // sent, including CR LF: 5000 characters give 5002.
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
  // The process id in the folder name keeps parallel test runs apart.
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
  // A file goes out as its decimal size, CR LF, then its raw bytes: 5 bytes give "5\r\n" plus 5
  // bytes, 8 in all. A missing file returns 1 and sends nothing.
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

// Distinct bytes, so that a piece out of place or lost shows.
std::string countingBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // The pattern repeats every 256 bytes without the shift. i / 251 moves each 251-byte stretch on
  // by one: for example i = 1 gives 7, while i = 251 gives (1757 + 1) & 0xff = 222.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// What the peer reads until the kernel's end is gone.
std::string readToEnd(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A loopback TCP connection: the kernel's end wrapped in a CSocket, the peer's end raw, with
// small buffers so that a slow reader holds the sender soon.
struct LoopbackPair {
  LoopbackPair(int kernelSendBuffer, int peerReceiveBuffer) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, so bind picks a free loopback port; getsockname then reads
    // that port back into addr for connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    peer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof peerReceiveBuffer);
    EXPECT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&addr), len), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ::setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &kernelSendBuffer, sizeof kernelSendBuffer);
    kernel = std::make_unique<CSocket>(accepted);
  }
  ~LoopbackPair() { ::close(peer); }
  std::unique_ptr<CSocket> kernel;
  int peer = -1;
};

TEST(WireSendDeadline, EndsTheConnectionOnlyWhenTheReaderStops) {
  using Clock = std::chrono::steady_clock;
  struct Row {
    const char* name;
    bool tcp;          // else a socket pair
    int timeoutMs;
    std::size_t bytes;
    std::size_t piece;  // the reader takes at most this much every 50 ms
    bool readerStops;   // after its first piece, until the send is over
  };
  // Sizes are 2 << 20 = 2 MiB and 64 << 10 = 64 KiB. The steady-reader rows must not be cut off,
  // so the timeout counts only time without progress, not the whole send.
  const Row rows[] = {
      {"a reader that stops", false, 1000, 2 << 20, 64 << 10, true},
      {"a reader that is slow but steady: 64 KB every 50 ms", false, 1000, 2 << 20, 64 << 10, false},
      // A third of the send buffer is free only after about a second: the sender is not woken
      // before its time is up, yet the client takes bytes all along.
      {"a reader slower than the socket wakes a writer: 2 KB every 50 ms over TCP", true, 700, 200 << 10, 2 << 10, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SocketPair pair;
    // Both pairs are built for every row, but only the one chosen by r.tcp is used.
    LoopbackPair tcp(64 << 10, 16 << 10);
    CSocket& kernel = r.tcp ? *tcp.kernel : *pair.kernel;
    const int peer = r.tcp ? tcp.peer : pair.peer;
    const std::string data = countingBytes(r.bytes);
    kernel.setSendTimeout(r.timeoutMs);
    std::atomic<bool> sendOver{false};
    std::string got;
    // Reads at most one piece every 50 ms. In a stopping row it waits, after its first piece,
    // until the send is over, then drains the rest.
    std::thread reader([&] {
      std::vector<char> buf(r.piece);
      for (;;) {
        if (r.readerStops && !got.empty()) {
          while (!sendOver) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          got += readToEnd(peer);
          return;
        }
        const ssize_t n = ::read(peer, buf.data(), buf.size());
        if (n <= 0) return;
        got.append(buf.data(), static_cast<size_t>(n));
        // Stops once everything has arrived; otherwise the next read would block, because the
        // kernel's end stays open after a successful send.
        if (got.size() == data.size()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    // sendAll reports the ended connection on standard output, which is captured here.
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    const int result = kernel.sendAll(data.data(), static_cast<int>(data.size()));
    const auto took = Clock::now() - start;
    const std::string console = testing::internal::GetCapturedStdout();
    // Releases a stopped reader. It then drains until end of stream, which comes because the
    // failed send closed the kernel's end.
    sendOver = true;
    reader.join();
    if (r.readerStops) {
      EXPECT_EQ(result, -1);
      EXPECT_GE(took, std::chrono::milliseconds(r.timeoutMs));
      EXPECT_FALSE(kernel.isOpen());
      // A 1000 ms timeout appears in the message as "1 s".
      EXPECT_EQ(console, "Error: the client read nothing for 1 s: connection ended\n");
      // What the reader took is the data's start; the rest was never sent.
      EXPECT_LT(got.size(), data.size());
      EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
      EXPECT_EQ(kernel.sendLine("more"), -1);  // the connection is over for every send
    } else {
      EXPECT_EQ(result, static_cast<int>(data.size()));
      EXPECT_TRUE(kernel.isOpen());
      EXPECT_EQ(console, "");
      EXPECT_TRUE(got == data);
    }
  }
}

TEST(WireSendFile, AFileThatChangesSizeWhileSentEndsTheConnectionBeforeTheBlockIsWhole) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("varn-sendfile-change-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "input.inp").string();
  constexpr std::uintmax_t kSize = 4 * 1024 * 1024;
  const std::string content = countingBytes(kSize);
  struct Row {
    const char* name;
    std::uintmax_t changedTo;
  };
  const Row rows[] = {{"shrinks", kSize / 4}, {"grows", kSize + 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row rewrites the file at full size before sending it.
    std::ofstream(path, std::ios::binary) << content;
    SocketPair s;
    // A small buffer: the sender is held after a few pieces until the peer reads.
    const int small = 64 * 1024;
    ASSERT_EQ(::setsockopt(s.kernel->getHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    int result = 0;
    testing::internal::CaptureStdout();
    // sendFile runs on its own thread, because it blocks once the 64 KiB buffer is full until the
    // peer reads.
    std::thread sender([&] { result = sendFile(s.kernel.get(), path.c_str()); });
    // The size line is out, so the size was taken; then the file changes.
    std::string sizeLine;
    // c starts at 0, so the test passes on the first pass. Reading byte by byte stops right after
    // the '\n', so nothing of the block itself is taken.
    for (char c = 0; c != '\n' && ::read(s.peer, &c, 1) == 1;) sizeLine += c;
    ASSERT_EQ(sizeLine, std::to_string(kSize) + "\r\n");
    std::filesystem::resize_file(path, r.changedTo);
    const std::string got = readToEnd(s.peer);
    sender.join();
    const std::string console = testing::internal::GetCapturedStdout();
    // Both shrinking and growing give result 1 with fewer than the announced bytes, all matching
    // the file's start.
    EXPECT_EQ(result, 1);
    EXPECT_LT(got.size(), kSize);
    EXPECT_TRUE(content.compare(0, got.size(), got) == 0);
    EXPECT_FALSE(s.kernel->isOpen());
    EXPECT_EQ(console, "Error: " + path + " changed size while it was sent: connection ended\n");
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
  // Only plain decimal counts from 0 to kMaxBlockBytes are accepted. A sign, trailing characters,
  // an empty line or a value too large for any integer is refused.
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
    // The count is checked only on success, since a refused line may leave it unchanged.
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
  // A count line is read and then parsed. blockSizeReply gives a text for a bad size or an
  // over-long line, and none for ok or a closed connection.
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
    // Closing after sending makes every read end, even when the line never finishes.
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
