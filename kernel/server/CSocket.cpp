// POSIX sockets behind CSocket, the SizedBlock helpers and sendFile.
#include "server/CSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <vector>

#include "FormatText.h"
#include "server/WireLimits.h"

namespace {

// The system caps the queue at its own maximum (net.core.somaxconn): a burst of connects then
// waits in the queue instead of losing SYNs that clients resend only after a second.
constexpr int kListenBacklog = std::numeric_limits<int>::max();
// A dead peer is noticed after about idle + count * interval seconds.
constexpr int kKeepAliveIdleSec = 60;
constexpr int kKeepAliveIntervalSec = 10;
constexpr int kKeepAliveCount = 6;
// While a send waits for a client, how often it tries again.
constexpr std::chrono::milliseconds::rep kRetryMs = 250;
// A file goes out in pieces of this size, so that a slow client holds one piece, not the file.
constexpr std::streamsize kFilePieceBytes = 64 * 1024;

}  // namespace

CSocket::CSocket() : handle(-1) {}

CSocket::CSocket(int handle) : handle(handle) {}

CSocket::~CSocket() { close(); }

bool CSocket::create() {
  close();
  handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return handle != -1;
}

void CSocket::close() {
  if (handle != -1) {
    ::close(handle);
    handle = -1;
  }
}

int CSocket::bind(unsigned short port) {
  int on = 1;
  ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  return ::bind(handle, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : -1;
}

int CSocket::listen() { return ::listen(handle, kListenBacklog); }

void CSocket::accept(int* out) {
  int h;
  do {
    h = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
  } while (h == -1 && errno == EINTR);
  *out = h;
}

void CSocket::setKeepAlive() {
  int on = 1;
  ::setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int idle = kKeepAliveIdleSec, interval = kKeepAliveIntervalSec, count = kKeepAliveCount;
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

void CSocket::setReceiveTimeout(int timeoutMs) {
  timeval limit{};
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_usec = (timeoutMs % 1000) * 1000;
  ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void CSocket::setSendTimeout(int timeoutMs) { sendTimeoutMs = timeoutMs; }

void CSocket::abort() {
  if (handle == -1) return;
  // A close with unsent bytes would leave the system sending them for minutes.
  linger reset{1, 0};
  ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close();
}

bool CSocket::isLoopbackPeer() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;  // 127.0.0.0/8
  }
  if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

void CSocket::setUnread(std::string bytes) {
  unread = std::move(bytes);
  unreadPos = 0;
}

int CSocket::takeUnread(char* buf, int n) {
  const int taken = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), unread.size() - unreadPos));
  std::memcpy(buf, unread.data() + unreadPos, static_cast<std::size_t>(taken));
  unreadPos += static_cast<std::size_t>(taken);
  return taken;
}

int CSocket::sendAll(const char* data, int n) {
  if (handle == -1) return -1;
  using Clock = std::chrono::steady_clock;
  const bool limited = sendTimeoutMs > 0;
  Clock::time_point lastProgress = Clock::now();
  int sent = 0;
  while (sent < n) {
    const int flags = MSG_NOSIGNAL | (limited ? MSG_DONTWAIT : 0);
    ssize_t r = ::send(handle, data + sent, static_cast<size_t>(n - sent), flags);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && limited) {
      const auto left = lastProgress + std::chrono::milliseconds(sendTimeoutMs) - Clock::now();
      if (left <= Clock::duration::zero()) {
        std::printf("Error: the client read nothing for %g s: connection ended\n", sendTimeoutMs / 1000.0);
        abort();
        return -1;
      }
      // The socket wakes a writer only once a third of its buffer is free: trying again now and
      // then sees a client that takes bytes more slowly than that.
      const long long waitMs = std::min(kRetryMs, std::chrono::ceil<std::chrono::milliseconds>(left).count());
      pollfd p{handle, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(waitMs));
      continue;
    }
    if (r <= 0) return static_cast<int>(r);
    sent += static_cast<int>(r);
    lastProgress = Clock::now();
  }
  return n;
}

int CSocket::receiveAll(char* buf, int n) {
  int got = takeUnread(buf, n);
  while (got < n) {
    ssize_t r = ::recv(handle, buf + got, static_cast<size_t>(n - got), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return static_cast<int>(r);
    got += static_cast<int>(r);
  }
  return n;
}

int CSocket::receiveByte(char* c) {
  if (takeUnread(c, 1) == 1) return 1;
  ssize_t r;
  do {
    r = ::recv(handle, c, 1, 0);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

bool CSocket::readLine(std::string& out, int* failure) {
  out.clear();
  for (;;) {
    char c;
    int r = receiveByte(&c);
    if (r <= 0) {
      std::printf("Socket error %d %d\n", r, r < 0 ? errno : 0);
      *failure = r;
      return false;
    }
    if (c == '\n') return true;
    if (c == '\r') {
      char dropped;
      receiveByte(&dropped);  // the LF of CR LF, not checked
      return true;
    }
    if (static_cast<int>(out.size()) == wire::kMaxLineBytes) {
      *failure = kLineTooLong;
      return false;
    }
    out.push_back(c);
  }
}

bool CSocket::skipLine() {
  for (;;) {
    char c;
    if (receiveByte(&c) <= 0) return false;
    if (c == '\n') return true;
    if (c == '\r') {
      char dropped;
      receiveByte(&dropped);  // the LF of CR LF, not checked
      return true;
    }
  }
}

int CSocket::receiveLine(std::string& out) {
  int failure = 0;
  if (!readLine(out, &failure)) return failure == kLineTooLong ? kLineTooLong : kReadFailed;
  return static_cast<int>(out.size());
}

int CSocket::receiveLine(char** out) {
  std::string line;
  int failure = 0;
  if (!readLine(line, &failure)) return failure;
  auto text = std::make_unique<char[]>(line.size() + 1);
  std::memcpy(text.get(), line.c_str(), line.size() + 1);
  *out = text.release();  // the caller delete[]s it
  return static_cast<int>(line.size());
}

int CSocket::sendLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = formatTextV(format, args);
  va_end(args);
  line += "\r\n";
  return sendAll(line.data(), static_cast<int>(line.size()));
}

void CSocket::closeAfterReply(int timeoutMs) {
  if (handle == -1) return;
  ::shutdown(handle, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char sink[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{handle, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t r = ::recv(handle, sink, sizeof sink, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // the client closed (or the connection broke)
  }
  close();
}

int sendFile(CSocket* socket, const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 1;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > 0x7fffffff) return 1;
  in.seekg(0);
  if (socket->sendLine("%d", static_cast<int>(size)) <= 0) return 1;
  std::vector<char> piece(static_cast<size_t>(std::min<std::streamoff>(size, kFilePieceBytes)));
  for (std::streamoff left = size; left > 0;) {
    const std::streamsize n = std::min<std::streamoff>(left, kFilePieceBytes);
    // A block that disagrees with its size line would be read as the next reply: the client
    // is better served by a broken connection. The last piece waits until the end is checked.
    const bool changed = !in.read(piece.data(), n) ||
                         (n == left && in.peek() != std::char_traits<char>::eof());
    if (changed) {
      std::printf("Error: %s changed size while it was sent: connection ended\n", path);
      socket->abort();
      return 1;
    }
    if (socket->sendAll(piece.data(), static_cast<int>(n)) != n) return 1;
    left -= n;
  }
  return 0;
}

bool parseBlockSize(const std::string& line, int* count) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size()) return false;
  long long value = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > wire::kMaxBlockBytes) return false;
  }
  *count = static_cast<int>(value);
  return true;
}

BlockSizeStatus receiveBlockSize(CSocket& socket, int* count) {
  std::string line;
  int r = socket.receiveLine(line);
  if (r == CSocket::kLineTooLong) return BlockSizeStatus::lineTooLong;
  if (r < 0) return BlockSizeStatus::readFailed;
  return parseBlockSize(line, count) ? BlockSizeStatus::ok : BlockSizeStatus::badSize;
}

const char* blockSizeReply(BlockSizeStatus status) {
  switch (status) {
    case BlockSizeStatus::lineTooLong: return wire::kLineTooLongText;
    case BlockSizeStatus::badSize: return wire::kBadBlockSizeText;
    default: return nullptr;
  }
}
