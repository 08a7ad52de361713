// The accept thread's hold on connections, on real socket pairs with a clock of the test's own:
// when an opening is complete, what a handler gets, the deadlines and the bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/PendingConnections.h"
#include "server/RequestOpening.h"

namespace {

using Clock = CPendingConnections::Clock;
using std::chrono::milliseconds;

constexpr int kTimeoutMs = 10000;
constexpr int kCloseWaitMs = 2000;

TEST(RequestOpening, IsCompleteWhenTheHandlerWouldNotWaitAgain) {
  struct Row {
    const char* name;
    std::string received;
    bool loopbackPeer;
    bool complete;
  };
  const std::string longest(4096, 'x');  // the longest line the kernel reads
  const Row rows[] = {
      {"nothing", "", true, false},
      {"a code alone", "2", true, false},
      {"half a user line", "2ali", true, false},
      {"a user line ended by LF", "2alice\n", true, true},
      {"an empty first line", "0\r\n", true, true},
      {"CR waits for the byte it drops", "2alice\r", true, false},
      {"CR and the byte it drops", "2alice\rx", true, true},
      {"an unknown code is answered at once", "A", true, true},
      {"a remote AddUser is answered at once", "9", false, true},
      {"a local AddUser reads its user line", "9", true, false},
      {"a line of the longest length", "6" + longest, true, false},
      {"the longest line ended", "6" + longest + "\n", true, true},
      {"the longest line ended by CR", "6" + longest + "\r", true, false},
      {"one byte too long", "6" + longest + "x", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isOpeningComplete(r.received, r.loopbackPeer), r.complete);
  }
  // The longest opening: code, 4096 bytes, CR and its dropped byte.
  EXPECT_EQ(kMaxOpeningBytes, 4099u);
}

// A connected pair: the kernel's end for the pending set, the client's end raw.
struct Client {
  Client() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    kernelEnd = fds[0];
    fd = fds[1];
  }
  ~Client() {
    if (fd != -1) ::close(fd);
  }
  void sends(const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closes() {
    ::close(fd);
    fd = -1;
  }
  // True when the kernel's end has stopped sending (or is closed): end of stream is waiting.
  bool seesEnd() const {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  int kernelEnd = -1;
  int fd = -1;
};

class PendingConnections : public ::testing::Test {
protected:
  void add(Client& client, Clock::time_point at) {
    pending.add(std::make_unique<CSocket>(client.kernelEnd), true, at);
  }
  // One turn of the accept loop at the given time.
  void serveAt(Clock::time_point at) {
    std::vector<pollfd> fds;
    pending.pollEntries(fds);
    ASSERT_GE(::poll(fds.data(), fds.size(), 0), 0);
    pending.serve(fds.data(), fds.size(), at);
  }

  CPendingConnections pending{3, kTimeoutMs, kCloseWaitMs};
  const Clock::time_point t0 = Clock::now();
};

TEST_F(PendingConnections, ACompleteOpeningIsHandedOnWithEveryByteItRead) {
  Client client;
  add(client, t0);
  client.sends("2alice\r\nsec");
  serveAt(t0);
  ASSERT_TRUE(pending.hasOpened());
  EXPECT_EQ(pending.size(), 1u);
  CPendingConnections::Opened opened = pending.takeOpened();
  EXPECT_FALSE(opened.expired);
  EXPECT_EQ(pending.size(), 0u);
  client.sends("ret\r\n");
  char code = 0;
  ASSERT_EQ(opened.socket->receiveAll(&code, 1), 1);
  EXPECT_EQ(code, '2');
  std::string line;
  ASSERT_EQ(opened.socket->receiveLine(line), 5);
  EXPECT_EQ(line, "alice");
  ASSERT_EQ(opened.socket->receiveLine(line), 6);  // half read before, half after the hand-over
  EXPECT_EQ(line, "secret");
}

TEST_F(PendingConnections, DeadlinesStateByState) {
  Client silent, partial;
  add(silent, t0);
  add(partial, t0 + milliseconds(1));
  partial.sends("0ali");
  serveAt(t0 + milliseconds(2));
  EXPECT_EQ(pending.msUntilNextDeadline(t0 + milliseconds(4000)), 6000);

  serveAt(t0 + milliseconds(kTimeoutMs - 1));
  EXPECT_FALSE(pending.hasOpened());
  EXPECT_FALSE(silent.seesEnd());

  // The silent one stops sending and waits for its client to close; the partial one goes to a
  // handler with what it said.
  const Clock::time_point expiredAt = t0 + milliseconds(kTimeoutMs + 1);
  serveAt(expiredAt);
  EXPECT_TRUE(silent.seesEnd());
  EXPECT_EQ(pending.size(), 2u);
  ASSERT_TRUE(pending.hasOpened());
  CPendingConnections::Opened opened = pending.takeOpened();
  EXPECT_TRUE(opened.expired);
  char bytes[4] = {};
  ASSERT_EQ(opened.socket->receiveAll(bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "0ali");

  // The close wait counts from the expiry.
  serveAt(expiredAt + milliseconds(kCloseWaitMs - 1));
  EXPECT_EQ(pending.size(), 1u);
  serveAt(expiredAt + milliseconds(kCloseWaitMs));
  EXPECT_EQ(pending.size(), 0u);
  EXPECT_EQ(pending.msUntilNextDeadline(t0), -1);
}

TEST_F(PendingConnections, AClientThatClosesIsClosedOrAnsweredAtOnce) {
  Client quiet, talker;
  add(quiet, t0);
  add(talker, t0);
  quiet.closes();
  talker.sends("2a");
  talker.closes();
  serveAt(t0);
  // Nothing said: gone. Part of an opening: its handler answers it, as while reading.
  EXPECT_EQ(pending.size(), 1u);
  ASSERT_TRUE(pending.hasOpened());
  EXPECT_FALSE(pending.takeOpened().expired);
}

TEST_F(PendingConnections, AtTheBoundTheOldestWaitingOneIsClosedFirst) {
  Client a, b, c, d, e;
  add(a, t0);
  add(b, t0);
  add(c, t0);
  c.sends("2alice\n");
  serveAt(t0);  // c is opened: it waits for a handler and is not given up
  ASSERT_TRUE(pending.hasOpened());
  add(d, t0);
  EXPECT_TRUE(a.seesEnd());
  EXPECT_FALSE(b.seesEnd());
  add(e, t0);
  EXPECT_TRUE(b.seesEnd());
  EXPECT_FALSE(c.seesEnd());
  EXPECT_FALSE(d.seesEnd());
  EXPECT_EQ(pending.size(), 3u);
  EXPECT_TRUE(pending.canTake());
  // Only opened ones left: no room can be made.
  d.sends("2x\n");
  e.sends("2y\n");
  serveAt(t0);
  EXPECT_FALSE(pending.canTake());
  EXPECT_FALSE(pending.closeOldest());
}

}  // namespace
