// The accept loop and its stop request.
#include "server/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "runtime/CThreadException.h"
#include "runtime/SocketErrors.h"
#include "server/CReqHandler.h"
#include "server/CSocket.h"
#include "server/KernelAccess.h"
#include "server/RequestSlots.h"
#include "server/WireLimits.h"

namespace {

constexpr useconds_t kAcceptBackoffUs = 50000;

int stopPipe[2] = {-1, -1};  // written by the signal handler, read by the accept loop

void onStopSignal(int) {
  const char byte = 1;
  const int saved = errno;
  (void)!::write(stopPipe[1], &byte, 1);
  errno = saved;
}

// How often a wait for a free request slot looks for a stop request.
constexpr int kSlotPollMs = 100;

bool stopRequested() {
  if (stopPipe[0] == -1) return false;
  pollfd p{stopPipe[0], POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Waits until the listening socket has a connection (true) or a stop was requested (false).
bool waitForConnection(const CSocket& listener) {
  for (;;) {
    pollfd fds[2] = {{listener.getHandle(), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    const int n = ::poll(fds, stopPipe[0] != -1 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return true;  // let accept report it
    if (fds[1].revents & POLLIN) return false;
    if (fds[0].revents) return true;
  }
}

}  // namespace

void installServerSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

int runServer(unsigned short port) {
  // The socket library of this platform needs no start-up; the version line stays as clients know it.
  std::printf("Opening socket (ver. %i.%i)\n", 2, 2);
  CSocket listener;
  if (!listener.create()) {
    printSocketError(errno);
    return 1;
  }
  if (listener.bind(port) != 0) {
    std::printf("Error: bind failed. Check that another kernel instance is not running!\n");
    listener.close();
    return 1;
  }
  // Listening before the line goes out: whoever waits for it may connect at once.
  if (listener.listen() != 0) {
    printSocketError(errno);
    listener.close();
    return 1;
  }
  std::printf("Socket open and listening on port : %d\n", port);
  for (;;) {
    if (requestSlots().inUse() >= wire::kMaxRequestThreads)
      std::printf("Request handlers at their limit (%d): new connections wait\n", wire::kMaxRequestThreads);
    std::unique_ptr<CRequestSlots::Slot> slot = requestSlots().acquire(stopRequested, kSlotPollMs);
    if (!slot || !waitForConnection(listener)) break;
    int handle = -1;
    listener.accept(&handle);
    if (handle == -1) {
      // Out of descriptors or a connection reset before it was taken: back off, go on.
      ::usleep(kAcceptBackoffUs);
      continue;
    }
    auto connection = std::make_unique<CSocket>(handle);
    if (connection->isOpen()) connection->setKeepAlive();
    reloadAccounts();
    auto handler = std::make_unique<CReqHandler>(std::move(connection), std::move(slot));
    try {
      handler->start();
      handler.release();  // the thread owns and deletes it now
    } catch (const CThreadException& e) {
      std::printf("Error: %s\n", e.getText());
    }
  }
  return 0;
}
