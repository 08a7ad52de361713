// The accept thread: takes connections, holds each until its request opening has arrived and a
// request handler is free, then starts the handler; takes answered connections back until their
// client closes. Waiting for clients never holds a request handler.
#pragma once

class CSocket;

// Serves a listening, non-blocking socket until stopFd becomes readable (-1: never).
void runAcceptLoop(CSocket& listener, int stopFd);
