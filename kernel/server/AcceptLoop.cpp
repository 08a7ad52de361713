// One poll set in the accept thread: the listening socket, the stop request, freed request
// handlers, every connection held until its handler can start and every answered one held
// until its client closes.
#include "server/AcceptLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/CThreadException.h"
#include "server/CReqHandler.h"
#include "server/ClosingHandBack.h"
#include "server/CSocket.h"
#include "server/KernelAccess.h"
#include "server/PendingConnections.h"
#include "server/RequestSlots.h"
#include "server/WireLimits.h"

namespace {

using Clock = CPendingConnections::Clock;

// After an accept failed for want of descriptors (or for an unexpected reason): the pause
// before the next one, so that the loop never spins on a failing accept.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
// Accepts per wake-up: a burst of connects does not keep the held ones waiting.
constexpr int kAcceptsPerWake = 64;
// A handler given an opening whose time ran out reads what has come and waits for nothing more.
constexpr int kExpiredReceiveMs = 1;
// Without a wake-up pipe, how often a full set of handlers is looked at again.
constexpr int kSlotPollMs = 100;

// Written by a handler thread when its request slot is free or it gives its connection back.
int slotPipe[2] = {-1, -1};

void wakeLoop() {
  const char byte = 1;
  (void)!::write(slotPipe[1], &byte, 1);  // a full pipe already wakes the loop
}

class CAcceptLoop {
public:
  CAcceptLoop(CSocket& listener, int stopFd) : listener(listener), stopFd(stopFd) {}

  void run() {
    for (;;) {
      startHandlers();
      if (!waitAndServe()) return;
    }
  }

private:
  bool waitAndServe();
  int pollTimeoutMs(Clock::time_point now, bool listening) const;
  void acceptConnections(Clock::time_point now);
  void acceptFailed(int error, Clock::time_point now);
  void startHandlers();

  CSocket& listener;
  const int stopFd;
  CPendingConnections pending{wire::kMaxPendingConnections, wire::kLoginTimeoutMs, wire::kCloseWaitMs};
  std::vector<pollfd> fds;
  Clock::time_point acceptPausedUntil{};
  bool acceptFailing = false;  // said once until the listen queue has been emptied
  bool handlersFull = false;   // said once until a handler starts again
};

// Polls everything once and serves what is ready; false when a stop was requested.
bool CAcceptLoop::waitAndServe() {
  Clock::time_point now = Clock::now();
  const bool listening = pending.canTake() && now >= acceptPausedUntil;
  fds.clear();
  fds.push_back(pollfd{stopFd, POLLIN, 0});
  fds.push_back(pollfd{slotPipe[0], POLLIN, 0});
  fds.push_back(pollfd{listening ? listener.getHandle() : -1, POLLIN, 0});  // -1: not polled
  constexpr std::size_t kFirstHeld = 3;
  pending.pollEntries(fds);
  const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs(now, listening));
  if (ready < 0 && errno != EINTR) {
    std::printf("Error: poll failed (%s)\n", std::strerror(errno));
    ::usleep(std::chrono::microseconds(kAcceptPause).count());
    return true;
  }
  if (ready < 0) return true;
  if (fds[0].revents & POLLIN) return false;
  if (fds[1].revents & POLLIN) {
    char sink[64];
    while (::read(slotPipe[0], sink, sizeof sink) > 0) {
    }
  }
  now = Clock::now();
  pending.serve(fds.data() + kFirstHeld, fds.size() - kFirstHeld, now);
  // After serve: making room may close held connections, which must match the polled entries.
  for (std::unique_ptr<CSocket>& answered : closingHandBack().takeAll())
    pending.addClosing(std::move(answered), now);
  if (fds[2].revents) acceptConnections(now);
  return true;
}

int CAcceptLoop::pollTimeoutMs(Clock::time_point now, bool listening) const {
  int timeout = pending.msUntilNextDeadline(now);
  const auto bound = [&timeout](long long ms) {
    const int capped = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    timeout = timeout < 0 ? capped : std::min(timeout, capped);
  };
  if (!listening && now < acceptPausedUntil)
    bound(std::chrono::ceil<std::chrono::milliseconds>(acceptPausedUntil - now).count());
  if (handlersFull && slotPipe[0] == -1) bound(kSlotPollMs);
  return timeout;
}

void CAcceptLoop::acceptConnections(Clock::time_point now) {
  for (int n = 0; n < kAcceptsPerWake && pending.canTake(); ++n) {
    int handle = -1;
    listener.accept(&handle);
    if (handle == -1) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        acceptFailing = false;
        return;
      }
      if (error == ECONNABORTED) continue;  // the client left before it was taken
      acceptFailed(error, now);
      return;
    }
    auto connection = std::make_unique<CSocket>(handle);
    connection->setKeepAlive();
    const bool loopbackPeer = connection->isLoopbackPeer();
    pending.add(std::move(connection), loopbackPeer, now);
  }
}

void CAcceptLoop::acceptFailed(int error, Clock::time_point now) {
  if (!acceptFailing)
    std::printf("Error: accepting a connection failed (%s): retried shortly\n", std::strerror(error));
  acceptFailing = true;
  // Out of descriptors: the oldest held connection gives its own back.
  if (error == EMFILE || error == ENFILE) pending.closeOldest();
  acceptPausedUntil = now + kAcceptPause;
}

void CAcceptLoop::startHandlers() {
  while (pending.hasOpened()) {
    std::unique_ptr<CRequestSlots::Slot> slot = requestSlots().tryAcquire();
    if (!slot) {
      if (!handlersFull)
        std::printf("Request handlers at their limit (%d): new connections wait\n", wire::kMaxRequestThreads);
      handlersFull = true;
      return;
    }
    handlersFull = false;
    CPendingConnections::Opened opened = pending.takeOpened();
    opened.socket->setReceiveTimeout(opened.expired ? kExpiredReceiveMs : wire::kLoginTimeoutMs);
    opened.socket->setSendTimeout(wire::kSendTimeoutMs);
    reloadAccounts();
    auto handler = std::make_unique<CReqHandler>(std::move(opened.socket), std::move(slot));
    try {
      handler->start();
      handler.release();  // the thread owns and deletes it now
    } catch (const CThreadException& e) {
      std::printf("Error: %s\n", e.getText());
    }
  }
}

}  // namespace

void runAcceptLoop(CSocket& listener, int stopFd) {
  // Made once and kept open: handler threads may give slots back until the process ends.
  if (slotPipe[0] == -1 && ::pipe2(slotPipe, O_CLOEXEC | O_NONBLOCK) == 0)
    requestSlots().setFreedNotifier(wakeLoop);
  // Without a wake-up the loop would not see them: handlers then wait for the close themselves.
  if (slotPipe[0] != -1) closingHandBack().open(wakeLoop);
  CAcceptLoop loop(listener, stopFd);
  loop.run();
  closingHandBack().close();
}
