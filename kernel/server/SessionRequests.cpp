// The requests that reach a running session: start one, copy its snapshot, hand it a new
// connection, stop it. Lookups hold the session by shared ownership for the whole answer.
#include "server/SessionRequests.h"

#include <cstdio>

#include "minimiser/IMinimiserHost.h"
#include "server/ActiveSessions.h"
#include "server/CSocket.h"
#include "server/RequestMessages.h"
#include "session/CSession.h"

namespace {

void answerNotFound(CSocket& connection, const std::string& key) {
  std::printf("Session %s not found\n", key.c_str());
  connection.sendLine("Session %s not found\n", key.c_str());
}

// Unregisters the key when the job ends, however it ends.
struct Registration {
  const std::string& key;
  ~Registration() { activeSessions().unregisterSession(key); }
};

}  // namespace

void runNewSession(const std::string& key, std::unique_ptr<CSocket>& connection) {
  auto session = std::make_shared<CSession>();
  session->init(key.c_str());
  if (activeSessions().registerSession(key, session) != 0) {
    connection->sendLine("Session already exist");
    return;
  }
  Registration registration{key};
  if (connection->sendLine("OK") <= 0) return;
  session->run(connection.release());  // the session owns the connection from here on
}

void answerDataRequest(const std::string& key, CSocket& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(connection, key);
    return;
  }
  if (connection.sendLine("OK") <= 0) return;
  std::printf("start transmission ... ");
  double* values = nullptr;
  const int n = session->copySnapshot(&values);
  std::unique_ptr<double[]> copy{values};  // ours now
  if (n > 0) sendDataSnapshot(connection, copy.get(), n);
  std::printf("end transmission ... \n");
}

void answerContinueSession(const std::string& key, std::unique_ptr<CSocket>& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(*connection, key);
    return;
  }
  if (!session->isWaitingForClient()) {
    // Its client is still there (or the session has not noticed the loss yet): try again later.
    connection->sendLine("Session %s is not waiting for a client\n", key.c_str());
    return;
  }
  if (connection->sendLine("OK") <= 0) return;
  CSocket* offered = connection.get();
  if (session->attachSocket(offered) == 0) connection.release();  // the session's now
}

void answerStopSession(const std::string& key, CSocket& connection) {
  std::shared_ptr<CSession> session = activeSessions().find(key);
  if (!session) {
    answerNotFound(connection, key);
    return;
  }
  connection.sendLine("OK");
  session->postMessage(new SessionMessage());  // a stop; the session takes it
}
