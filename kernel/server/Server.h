// The server: one listening socket on every local address, served by the accept loop until a
// stop request.
#pragma once

// Listens on port and serves until the process is asked to stop (SIGTERM or SIGINT). Returns 1
// only when binding fails, 0 after a stop request.
int runServer(unsigned short port);

// Makes SIGTERM and SIGINT end the accept loop (so the process ends normally and its log gets
// its end line) and ignores SIGPIPE (a lost client must not end the kernel).
void installServerSignals();
