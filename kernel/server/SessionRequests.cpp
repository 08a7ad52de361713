// The session side of the request table: every lookup holds the session by shared ownership.
#include "server/SessionRequests.h"

#include <cstdio>
#include <memory>

#include "server/ActiveSessions.h"
#include "server/CSocket.h"
#include "server/RequestMessages.h"
#include "server/WireLimits.h"
#include "session/CSession.h"

namespace {

// The refusal of a ContinueSession: the session still has its client (or was just handed one).
void answerNotWaiting(CSocket& connection, const std::string& key) {
  connection.sendLine("Session %s is not waiting for a client", key.c_str());
}

// The not-found reply and its console line; the text ends with LF, so the client reads the
// line and an empty one.
void answerNotFound(CSocket& connection, const std::string& key) {
  std::printf("Session %s not found\n", key.c_str());
  connection.sendLine("Session %s not found\n", key.c_str());
}

}  // namespace

void runNewSession(const std::string& key, std::unique_ptr<CSocket>& connection) {
  auto session = std::make_shared<CSession>();
  session->init(key.c_str());
  if (activeSessions().registerSession(key, session) != 0) {
    connection->sendLine("Session already exist");
    return;
  }
  std::vector<std::unique_ptr<CSocket>> stillOpen;
  if (connection->sendLine("OK") > 0) stillOpen = session->run(connection.release());
  activeSessions().unregisterSession(key);
  // Closed after the session has left the active list; a client that still had bytes in flight
  // (a refused count line) must not turn the close into a reset that loses the last replies.
  for (std::unique_ptr<CSocket>& open : stillOpen) open->closeAfterReply(wire::kCloseWaitMs);
  // The session goes with the last holder: this thread, or a request still using it.
}

void answerDataRequest(const std::string& key, CSocket& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(connection, key);
    return;
  }
  if (connection.sendLine("OK") <= 0) return;
  std::printf("start transmission ... \n");
  double* raw = nullptr;
  const int n = session->copySnapshot(&raw);
  std::unique_ptr<double[]> snapshot(raw);  // ours now
  if (n > 0) sendDataSnapshot(connection, snapshot.get(), n);
  std::printf("end transmission ... \n");
}

void answerContinueSession(const std::string& key, std::unique_ptr<CSocket>& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(*connection, key);
    return;
  }
  if (session->continueWith(connection) == CSession::kNotWaiting) answerNotWaiting(*connection, key);
}

void answerStopSession(const std::string& key, CSocket& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(connection, key);
    return;
  }
  connection.sendLine("OK");
  auto message = std::make_unique<SessionMessage>();
  message->type = SessionMessage::kStop;
  session->postMessage(message.release());  // the queue owns it now
}
