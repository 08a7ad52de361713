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
  const std::string longest(4096, 'x');          // the longest line the kernel reads
  const std::string tooLong = longest + "x";     // one byte past it: the handler answers at once
  const std::string login = "alice\r\nsecret\r\n";
  const Row rows[] = {
      {"nothing", "", true, false},
      {"a code alone", "2", true, false},
      {"an unknown code is answered at once", "A", true, true},
      {"a byte below the codes is answered at once", "\r", true, true},

      // A list reads user and password.
      {"list: the user line alone", "2alice\r\n", true, false},
      {"list: half a password line", "2alice\r\nsec", true, false},
      {"list: user and password", "2" + login, true, true},
      {"list: lines ended by LF alone", "2alice\nsecret\n", true, true},
      {"list: CR waits for the byte it drops", "2alice\r\nsecret\r", true, false},
      {"list: CR drops any byte after it", "2alice\rxsecret\rx", true, true},
      // The byte after CR is dropped even when it is CR: the password has only begun.
      {"list: CR after CR is dropped, not a line end", "2alice\r\rsecret", true, false},
      {"list: LF then CR leaves an empty line waiting for its byte", "2alice\n\r", true, false},

      // The requests about a session read its name after the login.
      {"new session: the login alone", "0" + login, true, false},
      {"new session: half a session name", "0" + login + "jo", true, false},
      {"new session: the session line", "0" + login + "job\r\n", true, true},
      {"data request: the login alone", "1" + login, true, false},
      {"data request: the session line", "1" + login + "job\n", true, true},
      {"continue: the login alone", "3" + login, true, false},
      {"continue: the session line", "3" + login + "job\n", true, true},
      {"stop: the login alone", "4" + login, true, false},
      {"stop: the session line", "4" + login + "job\n", true, true},
      {"clean: the login alone", "6" + login, true, false},
      {"clean: the session line", "6" + login + "job\n", true, true},
      {"init files: the login alone", "7" + login, true, false},
      {"init files: the session line", "7" + login + "job\n", true, true},
      {"out files: the login alone", "8" + login, true, false},
      {"out files: the session line ended by CR and its byte", "8" + login + "job\rx", true, true},
      {"out files: the session line ended by CR alone", "8" + login + "job\r", true, false},

      // A priority request reads two lines without a login.
      {"priority: one line", "5x\r\n", true, false},
      {"priority: two lines", "5x\r\n-1\r\n", true, true},
      {"priority: two lines from a remote peer", "5x\r\n-1\r\n", false, true},

      // AddUser is refused at its code from another machine, read like a login locally.
      {"remote add user: the code alone", "9", false, true},
      {"local add user: the code alone", "9", true, false},
      {"local add user: the user line alone", "9carol\r\n", true, false},
      {"local add user: user and password", "9carol\r\npw\r\n", true, true},

      // The longest lines still end normally; a line past them ends the opening where it is.
      {"a user line of the longest length", "6" + longest, true, false},
      {"the longest user line ended by CR alone", "6" + longest + "\r", true, false},
      {"the longest user line ended", "6" + longest + "\n", true, false},
      {"a user line too long", "6" + tooLong, true, true},
      {"a password line too long", "6alice\r\n" + tooLong, true, true},
      {"a session line too long", "6" + login + tooLong, true, true},
      {"a list's password line too long", "2alice\r\n" + tooLong, true, true},
      {"a priority's second line too long", "5x\r\n" + tooLong, true, true},
      {"a local add user's user line too long", "9" + tooLong, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isOpeningComplete(r.received, r.loopbackPeer), r.complete);
  }
}

TEST(RequestOpening, TheLongestOpeningFitsTheReadBound) {
  // Code, then user, password and session lines of the longest length, each with CR and the
  // byte it drops: complete at exactly kMaxOpeningBytes, and not one byte earlier.
  const std::string line = std::string(4096, 'x') + "\r\n";
  const std::string longest = "6" + line + line + line;
  EXPECT_EQ(longest.size(), kMaxOpeningBytes);
  EXPECT_TRUE(isOpeningComplete(longest, true));
  EXPECT_FALSE(isOpeningComplete(std::string_view(longest).substr(0, longest.size() - 1), true));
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
  // A connection its handler has answered and given back.
  void addAnswered(Client& client, Clock::time_point at) {
    pending.addClosing(std::make_unique<CSocket>(client.kernelEnd), at);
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
  client.sends("7alice\r\nsec");
  serveAt(t0);
  EXPECT_FALSE(pending.hasOpened());
  client.sends("ret\r\nname\r\nRI");
  serveAt(t0 + milliseconds(1));
  ASSERT_TRUE(pending.hasOpened());
  EXPECT_EQ(pending.size(), 1u);
  CPendingConnections::Opened opened = pending.takeOpened();
  EXPECT_FALSE(opened.expired);
  EXPECT_EQ(pending.size(), 0u);
  client.sends("F\r\n");
  char code = 0;
  ASSERT_EQ(opened.socket->receiveAll(&code, 1), 1);
  EXPECT_EQ(code, '7');
  std::string line;
  ASSERT_EQ(opened.socket->receiveLine(line), 5);
  EXPECT_EQ(line, "alice");
  ASSERT_EQ(opened.socket->receiveLine(line), 6);  // read in two turns
  EXPECT_EQ(line, "secret");
  ASSERT_EQ(opened.socket->receiveLine(line), 4);
  EXPECT_EQ(line, "name");
  ASSERT_EQ(opened.socket->receiveLine(line), 3);  // half read before, half after the hand-over
  EXPECT_EQ(line, "RIF");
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
  c.sends("2alice\nsecret\n");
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
  d.sends("2x\npw\n");
  e.sends("2y\npw\n");
  serveAt(t0);
  EXPECT_FALSE(pending.canTake());
  EXPECT_FALSE(pending.closeOldest());
}

TEST_F(PendingConnections, AnAnsweredConnectionWaitsForItsClientToClose) {
  Client holdsOn, leaves;
  addAnswered(holdsOn, t0);
  addAnswered(leaves, t0);
  // No more sends from the kernel at once.
  EXPECT_TRUE(holdsOn.seesEnd());
  EXPECT_TRUE(leaves.seesEnd());
  // What a client still sends is discarded; a client that closes is let go at once.
  holdsOn.sends("more bytes");
  leaves.closes();
  serveAt(t0 + milliseconds(1));
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_FALSE(pending.hasOpened());
  // One that holds on is closed when the close wait from the hand-back has passed.
  EXPECT_EQ(pending.msUntilNextDeadline(t0), kCloseWaitMs);
  serveAt(t0 + milliseconds(kCloseWaitMs - 1));
  EXPECT_EQ(pending.size(), 1u);
  serveAt(t0 + milliseconds(kCloseWaitMs));
  EXPECT_EQ(pending.size(), 0u);
}

TEST_F(PendingConnections, AnsweredConnectionsCountTowardTheBound) {
  Client a, b, c, d;
  add(a, t0);
  addAnswered(b, t0);
  add(c, t0);
  EXPECT_FALSE(a.seesEnd());
  // At the bound the oldest held one makes room, as for a new connection.
  addAnswered(d, t0);
  EXPECT_TRUE(a.seesEnd());
  EXPECT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending.msUntilNextDeadline(t0), kCloseWaitMs);  // b's and d's close wait
}

TEST_F(PendingConnections, WithOnlyOpenedOnesHeldAnAnsweredOneIsNotHeld) {
  Client a, b, c, answered;
  for (Client* client : {&a, &b, &c}) {
    add(*client, t0);
    client->sends("2x\npw\n");
  }
  serveAt(t0);
  addAnswered(answered, t0);
  EXPECT_EQ(pending.size(), 3u);
  EXPECT_TRUE(answered.seesEnd());
  EXPECT_EQ(pending.msUntilNextDeadline(t0), -1);
}

}  // namespace
