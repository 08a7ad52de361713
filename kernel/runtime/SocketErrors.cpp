// Socket error texts: the kernel's fixed wording for each system error of the socket calls.
#include "runtime/SocketErrors.h"

#include <cerrno>
#include <cstdio>
#include <netdb.h>

namespace {
// One row maps a numeric error code to its fixed message, line end included.
struct ErrorText {
  int code;
  const char* text;
};

// The lookup walks the rows in order and the first row with the code wins; codes not listed fall
// back to kUnknownError.
constexpr ErrorText kSocketTexts[] = {
    {EINTR, "The (blocking) call was canceled via WSACancelBlockingCall().\n"},
    {EFAULT, "The namelen argument is incorrect.\n"},
    {EINVAL, "The socket is not already bound to an address.\n"},
    {EMFILE, "No more file descriptors are available.\n"},
    {EINPROGRESS, "address blocking Windows Sockets operation is in progress.\n"},
    {ENOTSOCK, "The descriptor is not a socket.\n"},
    {EDESTADDRREQ, "address destination address is required.\n"},
    {EPROTOTYPE, "The specified protocol is the wrong type for this socket.\n"},
    {EPROTONOSUPPORT, "The specified protocol is not supported.\n"},
    {ESOCKTNOSUPPORT, "Socket type is not supported in this address family.\n"},
    {EAFNOSUPPORT, "The specified address family is not supported.\n"},
    {EADDRINUSE, "The specified address is already in use.\n"},
    {EADDRNOTAVAIL, "Specified address is not available from the local machine.\n"},
    {ENETDOWN, "Network subsystem failure.\n"},
    {ENETUNREACH, "The network can't be reached from this host at this time.\n"},
    {ENOBUFS, "No buffer space available. The socket cannot be created.\n"},
    {EISCONN, "The socket is already connected.\n"},
    {ETIMEDOUT, "Attempt timed out without establishing a connection.\n"},
    {ECONNREFUSED, "The attempt to connect was forcefully rejected.\n"},
};

// getaddrinfo result codes are a separate number space from errno, so they get a table of their
// own and are never looked up in kSocketTexts.
constexpr ErrorText kResolverTexts[] = {
    {EAI_NONAME, "Authoritative Answer Host not found.\n"},
    {EAI_AGAIN, "Non-Authoritative Host not found or SERVERFAIL.\n"},
    {EAI_FAIL, "Non recoverable errors, FORMERR, REFUSED, NOTIMP.\n"},
    {EAI_NODATA, "Valid name, no data record of requested type.\n"},
};

// Shared fallback of both tables, so callers always get printable text and never null.
constexpr const char* kUnknownError = "Unknown error.\n";

// The table is taken by reference to its array type, so N is deduced and the loop visits exactly
// its rows.
template <std::size_t N>
const char* lookUp(const ErrorText (&table)[N], int code) {
  for (const ErrorText& row : table) {
    if (row.code == code) {
      return row.text;
    }
  }
  return kUnknownError;
}
}  // namespace

const char* socketErrorText(int errnoValue) {
  // Example: ECONNREFUSED gives "The attempt to connect was forcefully rejected.\n"; a getaddrinfo
  // code passed here gives the unknown text unless its value happens to match an errno row.
  return lookUp(kSocketTexts, errnoValue);
}

const char* resolverErrorText(int eaiCode) {
  return lookUp(kResolverTexts, eaiCode);
}

void printSocketError(int errnoValue) {
  // fputs adds no line end, since every text carries its own.
  std::fputs(socketErrorText(errnoValue), stdout);
}
