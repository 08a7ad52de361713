// The accept loop and its stop request.
#include "server/Server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/SocketErrors.h"
#include "server/AcceptLoop.h"
#include "server/CSocket.h"

namespace {

int stopPipe[2] = {-1, -1};  // written by the signal handler, read by the accept loop

void onStopSignal(int) {
  const char byte = 1;
  const int saved = errno;
  (void)!::write(stopPipe[1], &byte, 1);
  errno = saved;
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
  // The accept loop waits in poll only: an accept must never block it.
  ::fcntl(listener.getHandle(), F_SETFL, ::fcntl(listener.getHandle(), F_GETFL, 0) | O_NONBLOCK);
  runAcceptLoop(listener, stopPipe[0]);
  return 0;
}
