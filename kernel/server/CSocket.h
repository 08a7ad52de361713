// One TCP connection of the kernel and the three units of the wire: text lines, SizedBlocks
// and raw little-endian records.
#pragma once

#include <string>

#include "VarnExport.h"

class CSocket {
public:
  // Failures of the line readers besides a receive result of 0 or less.
  static constexpr int kReadFailed = -1;  // closed or broken connection (string form)
  static constexpr int kLineTooLong = -2;

  CSocket();
  explicit CSocket(int handle);  // adopts an accepted connection
  ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  int getHandle() const { return handle; }
  bool isOpen() const { return handle != -1; }

  // A new TCP/IPv4 stream socket; false when the system refuses one.
  bool create();
  void close();
  // Binds to the port on every local address, with SO_REUSEADDR so that a restarted kernel does
  // not wait for old connections; a port another process listens on still fails. 0 on success.
  int bind(unsigned short port);
  int listen();  // the system's largest backlog
  // Accepts one connection into *out (-1 when the accept failed).
  void accept(int* out);
  // Keep-alive on an accepted connection, so that a vanished client is noticed.
  void setKeepAlive();
  // Every later receive fails when nothing arrives for timeoutMs; 0 waits without a limit.
  void setReceiveTimeout(int timeoutMs);
  // A send that can put nothing out for timeoutMs (the client stopped reading) ends the
  // connection, with a console line; 0 waits without a limit.
  void setSendTimeout(int timeoutMs);
  // Ends the connection at once: what was not yet sent is dropped, and the peer sees a reset.
  void abort();
  // True when the peer's address is a loopback address.
  bool isLoopbackPeer() const;
  // Bytes already taken from the connection by someone else (the request opening, read while
  // the accept thread waited for it): the receives return them before anything new.
  void setUnread(std::string bytes);

  // Sends until n bytes are out: n, or the first send result that is 0 or negative (-1 once
  // the connection has ended).
  int sendAll(const char* data, int n);
  // Receives exactly n bytes: n, or the first receive result that is 0 or negative.
  int receiveAll(char* buf, int n);
  // Reads one line: ends at LF, or at CR after which one more byte is read and dropped. At most
  // wire::kMaxLineBytes bytes are taken; a longer line gives kLineTooLong and the rest stays
  // unread. On success *out is a new NUL-terminated array (the caller delete[]s it) and the
  // result is the line's length; a failed receive prints "Socket error %d %d" and returns its result.
  int receiveLine(char** out);
  // The same into a string: the length, kReadFailed when the connection closed or broke (an
  // empty line is length 0 and is not a failure), or kLineTooLong.
  int receiveLine(std::string& out);
  // Discards the rest of a line that was too long (up to its LF, or CR and one more byte);
  // false when the connection closed or broke first.
  bool skipLine();
  // Formats like printf (any length), adds CR LF and sends the whole; the result of sendAll.
  int sendLine(const char* format, ...) VARN_PRINTF(2, 3);

  // Ends the kernel's side of a request whose client closes after reading the reply: stops
  // sending, discards what the client still sends until it closes (at most timeoutMs), closes.
  void closeAfterReply(int timeoutMs);

private:
  int receiveByte(char* c);
  bool readLine(std::string& out, int* failure);

  // Copies up to n bytes of the unread ones into buf: how many.
  int takeUnread(char* buf, int n);

  int handle;
  int sendTimeoutMs = 0;
  std::string unread;
  std::size_t unreadPos = 0;
};

// Sends a file as a SizedBlock, read piece by piece as it goes: 0 when every byte went out, 1
// otherwise (nothing is sent when the file cannot be opened). A file that changes size while it
// is sent ends the connection before its block is complete.
int sendFile(CSocket* socket, const char* path);

// Reads the count line of a SizedBlock. The count must be decimal digits (leading blanks
// allowed) no larger than wire::kMaxBlockBytes.
enum class BlockSizeStatus { ok, readFailed, lineTooLong, badSize };
BlockSizeStatus receiveBlockSize(CSocket& socket, int* count);
// The same check on a line already read.
bool parseBlockSize(const std::string& line, int* count);
// The reply text for a failed count line (lineTooLong or badSize); null for the others.
const char* blockSizeReply(BlockSizeStatus status);
