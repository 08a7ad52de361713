// Every bound a client can reach on the wire, in one place, with the reply texts that enforce them.
#pragma once

#include <cstddef>

namespace wire {

// A line the kernel reads (user, password, session name, counts, job commands) is at most this
// long without its terminator.
inline constexpr int kMaxLineBytes = 4096;

// A SizedBlock the kernel receives (an input script, a data file) holds at most this many bytes:
// far above any real pattern or script, far below what would exhaust the kernel's memory.
inline constexpr int kMaxBlockBytes = 64 * 1024 * 1024;

// A user or session name is one folder name below the sessions folder.
inline constexpr std::size_t kMaxNameBytes = 255;

// How long the kernel waits for a client to close its end after the last reply, so that an
// unread request line does not turn the close into a reset that loses the reply.
inline constexpr int kCloseWaitMs = 2000;

// The request opening (the code byte and every line before the first reply: user, password,
// session name) must arrive within this time from the accept, however it trickles in. A client
// sends it at once, and a silent connection must not be held for ever. Cleared once the
// connection becomes a job connection.
inline constexpr int kLoginTimeoutMs = 10000;

// A reply to a request must make progress within this time: a client that stops reading ends
// its connection, so that it cannot hold a request handler. The same figure as the opening's
// deadline. Cleared once the connection becomes a job connection.
inline constexpr int kSendTimeoutMs = 10000;

// At most this many requests are answered at once; a running job does not count. Connections
// whose opening has arrived wait in the accept thread until a handler is free.
inline constexpr int kMaxRequestThreads = 64;

// At most this many accepted connections are held by the accept thread: those whose opening has
// not all arrived, those waiting for a free handler, and silent or answered ones waiting for
// their client to close. When full, the oldest one not yet handed on is closed to make room.
inline constexpr int kMaxPendingConnections = 1024;

// Reply texts of the bounds above and of the names checked before any file system access.
inline constexpr const char* kLineTooLongText = "Error: line longer than 4096 bytes";
inline constexpr const char* kBadBlockSizeText = "Error: invalid block size";
inline constexpr const char* kBadSessionNameText =
    "Error receiving session name or session name not valid";
inline constexpr const char* kAddUserRemoteText =
    "Error: users can only be added from the kernel's own machine";

}  // namespace wire
