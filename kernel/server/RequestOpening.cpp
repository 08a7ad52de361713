// The request opening as the handler reads it: the code byte, then the rest of the first line.
#include "server/RequestOpening.h"

#include "server/CReqHandler.h"

namespace {

// The handler of code starts by reading the rest of the first line.
bool readsFirstLine(char code, bool loopbackPeer) {
  if (code == RequestCode::kAddUser) return loopbackPeer;  // others are refused at the code
  return code >= RequestCode::kNewSession && code < RequestCode::kAddUser;
}

// The first line after the code is complete as CSocket::receiveLine reads it: up to LF, or CR
// and one more byte, or a line that is already too long.
bool isFirstLineComplete(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\n') return true;
    if (line[i] == '\r') return i + 1 < line.size();
    if (i == static_cast<std::size_t>(wire::kMaxLineBytes)) return true;  // too long
  }
  return false;
}

}  // namespace

bool isOpeningComplete(std::string_view received, bool loopbackPeer) {
  if (received.empty()) return false;
  if (!readsFirstLine(received[0], loopbackPeer)) return true;
  return isFirstLineComplete(received.substr(1));
}
