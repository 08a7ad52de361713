// The sessions whose job is running, by sessionKey (user, a backslash, session name). Every
// request and session thread shares it; a lookup hands out shared ownership, so a request never
// touches a session that its own thread is destroying.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CSession;

class CActiveSessions {
public:
  // 1 when the key is present already (nothing changes), else adds it and returns 0.
  int registerSession(const std::string& key, std::shared_ptr<CSession> session);
  void unregisterSession(const std::string& key);
  // The session or null.
  std::shared_ptr<CSession> find(const std::string& key) const;
  bool contains(const std::string& key) const;

private:
  mutable std::mutex mutex;
  std::map<std::string, std::shared_ptr<CSession>> sessions;
};

// The process-wide map; never destroyed, so threads still running at exit can use it.
CActiveSessions& activeSessions();

// The sessionKey of a user's session.
std::string makeSessionKey(const std::string& user, const std::string& session);
