// POSIX sockets with poll-bounded waits behind CClientConnection.
#include "CClientConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace {

// Builds the value with in[0] as the lowest byte, so the wire order does not depend on the host's
// byte order; bytes 01 00 00 00 00 00 00 00 give 1.
std::uint64_t littleEndian64(const unsigned char* in) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return bits;
}

// Makes the socket non-blocking so connect returns at once with EINPROGRESS, then waits up to
// timeoutMs for it to become writable; SO_ERROR then tells whether the pending connect succeeded.
// The original flags are restored only on success, since the caller closes the socket on failure.
bool connectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(fd, addr, len);
  if (r != 0 && errno != EINPROGRESS) return false;
  if (r != 0) {
    pollfd p{fd, POLLOUT, 0};
    // A timeout (0) and an error (-1) both count as failure; an interrupted poll is not retried
    // here.
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    int err = 0;
    socklen_t errLen = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen);
    if (err != 0) return false;
  }
  ::fcntl(fd, F_SETFL, flags);
  return true;
}

}  // namespace

CClientConnection::~CClientConnection() { close(); }

// Closing first means a second connect never keeps the old descriptor. Only IPv4 addresses are
// asked for, and each one is tried in turn with the full timeoutMs, so several unreachable
// addresses can make the whole call last longer than timeoutMs.
bool CClientConnection::connect(const std::string& host, unsigned short port, int timeoutMs) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
  for (addrinfo* a = found; a && fd == -1; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s == -1) continue;
    if (connectWithTimeout(s, a->ai_addr, a->ai_addrlen, timeoutMs))
      fd = s;
    else
      ::close(s);
  }
  ::freeaddrinfo(found);
  // Unread bytes and the closed flag of an earlier connection are dropped, so reads on the new one
  // start fresh.
  buffer.clear();
  peerClosed = false;
  return fd != -1;
}

void CClientConnection::close() {
  if (fd != -1) ::close(fd);
  // Resetting to -1 lets close run any number of times, including from the destructor after an
  // explicit close.
  fd = -1;
}

void CClientConnection::shutdownWrite() {
  if (fd != -1) ::shutdown(fd, SHUT_WR);
}

// The code byte has no line end of its own: code '0' with user "ann" puts "0ann\r\n" on the wire,
// then the password line.
bool CClientConnection::sendRequest(char code, const std::string& user,
                                    const std::string& password) {
  return writeLine(std::string(1, code) + user) && writeLine(password);
}

// send may take fewer bytes than offered, so the loop advances past what was written. MSG_NOSIGNAL
// turns a closed peer into an error return instead of SIGPIPE; a zero return also fails.
bool CClientConnection::writeRaw(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    if (fd == -1) return false;
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool CClientConnection::writeLine(const std::string& text) {
  const std::string line = text + "\r\n";
  return writeRaw(line.data(), line.size());
}

// "abc" goes out as "3\r\nabc", with no line end after the bytes.
bool CClientConnection::writeBlock(const std::string& bytes) {
  return writeLine(std::to_string(bytes.size())) && writeRaw(bytes.data(), bytes.size());
}

// The deadline is fixed once per call, so the whole fill, not each recv, is bounded by timeoutMs,
// and an EINTR retry only gets the time that is left. Bytes beyond needed stay in buffer for later
// reads.
bool CClientConnection::fill(std::size_t needed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[65536];
  while (buffer.size() < needed) {
    if (fd == -1 || peerClosed) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // Once set, every later fill fails at once until connect clears the flag.
      peerClosed = true;
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(r));
  }
  return true;
}

// searched marks where the last scan stopped, so bytes already checked are not searched again
// after each fill. A bare LF also ends a line, and only one trailing CR is removed. When fill
// fails, a partial line stays in buffer.
std::optional<std::string> CClientConnection::readLine() {
  std::size_t searched = 0;
  for (;;) {
    std::size_t lf = buffer.find('\n', searched);
    if (lf != std::string::npos) {
      std::string line = buffer.substr(0, lf);
      buffer.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    searched = buffer.size();
    // Asking for one byte more than is held makes any new data enough to scan again.
    if (!fill(buffer.size() + 1)) return std::nullopt;
  }
}

std::optional<std::string> CClientConnection::readExact(std::size_t n) {
  if (!fill(n)) return std::nullopt;
  std::string out = buffer.substr(0, n);
  buffer.erase(0, n);
  return out;
}

std::optional<std::string> CClientConnection::readBlock() {
  auto count = readLine();
  if (!count || count->empty()) return std::nullopt;
  std::size_t n = 0;
  for (char c : *count) {
    // The count must be digits only; "12" gives 12, while "" or "1a" give none. Checking n before
    // each step and once more after the loop rejects any count above 0x7fffffff.
    if (c < '0' || c > '9' || n > 0x7fffffffu) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > 0x7fffffffu) return std::nullopt;
  return readExact(n);
}

// The end line must match exactly; it is consumed and not returned, and a failed read discards the
// lines gathered so far.
std::optional<std::vector<std::string>> CClientConnection::readLinesUntil(const std::string& end) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = readLine();
    if (!line) return std::nullopt;
    if (*line == end) return lines;
    lines.push_back(std::move(*line));
  }
}

// Layout: four doubles at offsets 0, 8, 16 and 24, a flag byte at 32 (any nonzero value is true)
// and bytes 33 to 39 copied into fill; bytes must point at 40 readable bytes.
ClientParameter CClientConnection::decodeRecord(const unsigned char* b) {
  ClientParameter p;
  p.value = std::bit_cast<double>(littleEndian64(b));
  p.lowerLimit = std::bit_cast<double>(littleEndian64(b + 8));
  p.upperLimit = std::bit_cast<double>(littleEndian64(b + 16));
  p.deviation = std::bit_cast<double>(littleEndian64(b + 24));
  p.flagged = b[32] != 0;
  std::memcpy(p.fill, b + 33, sizeof p.fill);
  return p;
}

std::optional<std::vector<ClientParameter>> CClientConnection::readParameterList() {
  auto count = readLine();
  if (!count) return std::nullopt;
  char* end = nullptr;
  // strtol skips leading blanks and ignores what follows the digits, so "3x" reads as 3; a
  // negative count fails and "0" gives an empty list.
  long n = std::strtol(count->c_str(), &end, 10);
  if (end == count->c_str() || n < 0) return std::nullopt;
  std::vector<ClientParameter> list;
  for (long i = 0; i < n; ++i) {
    auto name = readLine();
    // The record is read only when its name line came, so one check covers both reads.
    auto record = name ? readExact(40) : std::nullopt;
    if (!record) return std::nullopt;
    ClientParameter p = decodeRecord(reinterpret_cast<const unsigned char*>(record->data()));
    p.name = *name;
    list.push_back(std::move(p));
  }
  return list;
}

std::optional<std::vector<ClientParameter>> CClientConnection::readParameterBlock() {
  auto open = readLine();
  if (!open || *open != "<PARAMS>") return std::nullopt;
  auto list = readParameterList();
  // The closing tag is read only after the list succeeded, and both tags must match exactly.
  auto close = list ? readLine() : std::nullopt;
  if (!close || *close != "</PARAMS>") return std::nullopt;
  return list;
}

std::optional<std::vector<double>> CClientConnection::readDataSnapshot() {
  auto head = readExact(4);
  if (!head) return std::nullopt;
  std::uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i)
    bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>((*head)[i])) << (8 * i);
  // The first four bytes are a little-endian byte count that must be a multiple of 8: 16 gives two
  // doubles, 0 an empty vector.
  if (bytes % 8 != 0) return std::nullopt;
  auto body = readExact(bytes);
  if (!body) return std::nullopt;
  std::vector<double> values(bytes / 8);
  for (std::size_t k = 0; k < values.size(); ++k)
    values[k] = std::bit_cast<double>(
        littleEndian64(reinterpret_cast<const unsigned char*>(body->data()) + 8 * k));
  return values;
}

std::optional<std::string> CClientConnection::readUntilClosed() {
  while (!peerClosed) {
    // Each fill starts a new deadline, so the wait can run past timeoutMs while data keeps
    // arriving; a fill that fails without the closed flag is a timeout.
    if (!fill(buffer.size() + 1) && !peerClosed) return std::nullopt;
  }
  std::string out = std::move(buffer);
  buffer.clear();
  return out;
}

bool CClientConnection::closedByPeer() {
  auto rest = readUntilClosed();
  // Any bytes left after the close, even ones already buffered, make this false; they are consumed
  // either way.
  return rest && rest->empty();
}
