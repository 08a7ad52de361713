// The active-session map under its mutex.
#include "server/ActiveSessions.h"

int CActiveSessions::registerSession(const std::string& key, std::shared_ptr<CSession> session) {
  std::lock_guard<std::mutex> lock(mutex);
  // emplace leaves an existing entry untouched, so a second registration of a key keeps the first
  // session and returns 1.
  return sessions.emplace(key, std::move(session)).second ? 0 : 1;
}

void CActiveSessions::unregisterSession(const std::string& key) {
  // Declared before the lock guard, so it is destroyed after the guard releases the mutex.
  std::shared_ptr<CSession> last;  // a session whose last holder is the map dies outside the lock
  std::lock_guard<std::mutex> lock(mutex);
  auto it = sessions.find(key);
  if (it == sessions.end()) return;
  last = std::move(it->second);
  sessions.erase(it);
}

std::shared_ptr<CSession> CActiveSessions::find(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = sessions.find(key);
  // The returned copy of the shared pointer keeps the session alive after the lock is released.
  return it == sessions.end() ? nullptr : it->second;
}

bool CActiveSessions::contains(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex);
  return sessions.count(key) != 0;
}

CActiveSessions& activeSessions() {
  // Allocated and never deleted, so no static destructor runs at exit while other threads may
  // still use it.
  static CActiveSessions* const map = new CActiveSessions;  // outlives every thread
  return *map;
}

std::string makeSessionKey(const std::string& user, const std::string& session) {
  // Example: user "ann" and session "s1" give the key "ann\s1".
  return user + "\\" + session;
}
