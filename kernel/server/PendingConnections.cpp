// CPendingConnections: reads of request openings that never block, their deadlines and their
// bound.
#include "server/PendingConnections.h"

#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "server/RequestOpening.h"

namespace {

// Reads of a closing connection per poll wake-up, so that a client that keeps sending cannot
// hold the accept thread.
constexpr int kDrainReadsPerWake = 16;

}  // namespace

CPendingConnections::CPendingConnections(std::size_t limit, int timeoutMs, int closeWaitMs)
    : limit(limit),
      timeout(std::chrono::milliseconds(timeoutMs)),
      closeWait(std::chrono::milliseconds(closeWaitMs)) {}

bool CPendingConnections::canTake() const { return size() < limit || !reading.empty(); }

void CPendingConnections::add(std::unique_ptr<CSocket> socket, bool loopbackPeer, Clock::time_point now) {
  makeRoom();
  Entry entry;
  entry.socket = std::move(socket);
  entry.loopbackPeer = loopbackPeer;
  entry.deadline = now + timeout;
  reading.push_back(std::move(entry));
}

void CPendingConnections::addClosing(std::unique_ptr<CSocket> socket, Clock::time_point now) {
  // Every held one waits for a handler: this one, already answered, is the one given up.
  if (!makeRoom()) return;
  Entry entry;
  entry.socket = std::move(socket);
  startClosing(entry, now);
  reading.push_back(std::move(entry));
}

// Below the bound, or the oldest connection not yet opened closed to make room.
bool CPendingConnections::makeRoom() {
  if (size() < limit) {
    atLimit = false;
    return true;
  }
  if (!atLimit)
    std::printf("Connections waiting for their request at their limit (%zu): the oldest are closed\n", limit);
  atLimit = true;
  return closeOldest();
}

bool CPendingConnections::closeOldest() {
  if (reading.empty()) return false;
  reading.pop_front();  // its CSocket closes the connection
  return true;
}

void CPendingConnections::pollEntries(std::vector<pollfd>& fds) const {
  for (const Entry& entry : reading) fds.push_back(pollfd{entry.socket->getHandle(), POLLIN, 0});
}

void CPendingConnections::serve(const pollfd* fds, std::size_t count, Clock::time_point now) {
  auto it = reading.begin();
  for (std::size_t i = 0; i < count && it != reading.end(); ++i) {
    assert(fds[i].fd == it->socket->getHandle());
    Outcome outcome = Outcome::waiting;
    if (fds[i].revents != 0) outcome = it->closing ? drain(*it) : readOpening(*it);
    it = outcome == Outcome::waiting ? std::next(it) : reading.erase(it);
  }
  for (it = reading.begin(); it != reading.end();) {
    const Outcome outcome = now >= it->deadline ? expire(*it, now) : Outcome::waiting;
    it = outcome == Outcome::waiting ? std::next(it) : reading.erase(it);
  }
}

int CPendingConnections::msUntilNextDeadline(Clock::time_point now) const {
  if (reading.empty()) return -1;
  Clock::time_point next = reading.front().deadline;
  for (const Entry& entry : reading) next = std::min(next, entry.deadline);
  if (next <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  return static_cast<int>(left.count());
}

CPendingConnections::Opened CPendingConnections::takeOpened() {
  assert(!opened.empty());
  Opened first = std::move(opened.front());
  opened.pop_front();
  return first;
}

CPendingConnections::Outcome CPendingConnections::readOpening(Entry& entry) {
  char buf[kMaxOpeningBytes];
  for (;;) {
    const std::size_t room = kMaxOpeningBytes - entry.opening.size();
    if (room == 0) break;
    const ssize_t r = ::recv(entry.socket->getHandle(), buf, room, MSG_DONTWAIT);
    if (r > 0) {
      entry.opening.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The client closed its end: a handler answers what came, as it would have while reading.
    if (r == 0 && !entry.opening.empty()) {
      open(entry, false);
      return Outcome::opened;
    }
    return Outcome::closed;  // closed before a word, or broken
  }
  // The buffer holds the longest opening: once full, the opening is complete.
  assert(entry.opening.size() < kMaxOpeningBytes || isOpeningComplete(entry.opening, entry.loopbackPeer));
  if (!isOpeningComplete(entry.opening, entry.loopbackPeer)) return Outcome::waiting;
  open(entry, false);
  return Outcome::opened;
}

CPendingConnections::Outcome CPendingConnections::drain(Entry& entry) {
  char sink[4096];
  for (int reads = 0; reads < kDrainReadsPerWake; ++reads) {
    const ssize_t r = ::recv(entry.socket->getHandle(), sink, sizeof sink, MSG_DONTWAIT);
    if (r > 0 || (r < 0 && errno == EINTR)) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Outcome::waiting;
    return Outcome::closed;  // the client closed (or the connection broke)
  }
  return Outcome::waiting;
}

CPendingConnections::Outcome CPendingConnections::expire(Entry& entry, Clock::time_point now) {
  if (entry.closing) return Outcome::closed;
  if (!entry.opening.empty()) {
    // Part of an opening: its handler answers the failed read as it always has.
    open(entry, true);
    return Outcome::opened;
  }
  // Not a word in its time: the end a request has, without a handler.
  startClosing(entry, now);
  return Outcome::waiting;
}

void CPendingConnections::startClosing(Entry& entry, Clock::time_point now) {
  // No more sends, and the client's close is waited for so that what it still sends does not
  // turn into a reset that loses the reply.
  ::shutdown(entry.socket->getHandle(), SHUT_WR);
  entry.closing = true;
  entry.deadline = now + closeWait;
}

void CPendingConnections::open(Entry& entry, bool expired) {
  entry.socket->setUnread(std::move(entry.opening));
  opened.push_back(Opened{std::move(entry.socket), expired});
}
