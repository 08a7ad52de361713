// The result block of a finished job.
#include "server/SessionBlock.h"

#include "server/CSocket.h"

std::string sessionResultText(const std::string& statistics, const std::string& refinedScript) {
  return "/+\n" + statistics + "+/\n\n" + refinedScript;
}

bool sendSessionResult(CSocket& socket, const std::string& result) {
  const int n = static_cast<int>(result.size()) + 1;  // the NUL goes with it
  if (socket.sendLine("%d", n) <= 0) return false;
  return socket.sendAll(result.c_str(), n) == n;
}

std::vector<std::string> sessionEndTexts() {
  return {"<SESSION>", "<STATUS>\nEND\n</STATUS>", "</SESSION>"};
}
