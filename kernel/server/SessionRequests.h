// The requests that reach a running session through the active-session map.
#pragma once

#include <memory>
#include <string>

class CSocket;

// NewSession: registers a new session under key and runs its job on this thread with the
// connection (which the session takes), or answers "Session already exist".
void runNewSession(const std::string& key, std::unique_ptr<CSocket>& connection);
// DataRequest: "OK" and the DataSnapshot, or the not-found text.
void answerDataRequest(const std::string& key, CSocket& connection);
// ContinueSession: "OK" and the connection handed to a session that waits for its client, or
// the not-found text; a session that refuses gets a refusal text instead of "OK".
void answerContinueSession(const std::string& key, std::unique_ptr<CSocket>& connection);
// StopSession: "OK" and a stop message queued, or the not-found text.
void answerStopSession(const std::string& key, CSocket& connection);
