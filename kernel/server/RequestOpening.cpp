// The request opening as the handler reads it: the code byte, then the lines of its code.
#include "server/RequestOpening.h"

#include "server/CReqHandler.h"

namespace {

constexpr int kLoginLines = 2;                        // user, password
constexpr int kSessionRequestLines = kLoginLines + 1;  // and the session name
constexpr int kPriorityLines = 2;                     // two lines, no login
static_assert(kSessionRequestLines == kMaxOpeningLines);

// The lines the handler of code reads before it can answer.
int openingLines(char code, bool loopbackPeer) {
  switch (code) {
    case RequestCode::kNewSession:
    case RequestCode::kDataRequest:
    case RequestCode::kContinueSession:
    case RequestCode::kStopSession:
    case RequestCode::kCleanSession:
    case RequestCode::kGetInitFiles:
    case RequestCode::kGetOutFiles: return kSessionRequestLines;
    case RequestCode::kListSessions: return kLoginLines;
    case RequestCode::kSetHandlerPriority: return kPriorityLines;
    case RequestCode::kAddUser: return loopbackPeer ? kLoginLines : 0;  // others are refused at the code
    default: return 0;  // unknown codes are answered at the code
  }
}

enum class Line { incomplete, complete, tooLong };

// Takes the line at the front of rest as CSocket::receiveLine reads it: up to LF, or CR and the
// byte after it; a line past wire::kMaxLineBytes is too long as soon as its next byte is there.
Line takeLine(std::string_view& rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\n') {
      rest.remove_prefix(i + 1);
      return Line::complete;
    }
    if (rest[i] == '\r') {
      if (i + 1 == rest.size()) return Line::incomplete;  // the byte CR drops has not come
      rest.remove_prefix(i + 2);
      return Line::complete;
    }
    if (i == static_cast<std::size_t>(wire::kMaxLineBytes)) return Line::tooLong;
  }
  return Line::incomplete;
}

}  // namespace

bool isOpeningComplete(std::string_view received, bool loopbackPeer) {
  if (received.empty()) return false;
  std::string_view rest = received.substr(1);
  for (int n = openingLines(received[0], loopbackPeer); n > 0; --n) {
    const Line line = takeLine(rest);
    if (line == Line::incomplete) return false;
    if (line == Line::tooLong) return true;  // the handler answers it without reading on
  }
  return true;
}
