// The session side of the request table before sessions exist: no session is ever active.
#include "server/SessionRequests.h"

#include <cstdio>

#include "server/CSocket.h"

namespace {

void answerNotFound(CSocket& connection, const std::string& key) {
  std::printf("Session %s not found\n", key.c_str());
  connection.sendLine("Session %s not found\n", key.c_str());
}

}  // namespace

void runNewSession(const std::string&, std::unique_ptr<CSocket>& connection) {
  connection->sendLine("Error: this kernel runs no sessions yet");
}

void answerDataRequest(const std::string& key, CSocket& connection) { answerNotFound(connection, key); }

void answerContinueSession(const std::string& key, std::unique_ptr<CSocket>& connection) {
  answerNotFound(*connection, key);
}

void answerStopSession(const std::string& key, CSocket& connection) { answerNotFound(connection, key); }
