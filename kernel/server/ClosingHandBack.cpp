// CClosingHandBack: a locked list between the handler threads and the accept thread.
#include "server/ClosingHandBack.h"

#include <utility>

void CClosingHandBack::open(void (*wake)()) {
  std::lock_guard<std::mutex> lock(mutex);
  wakeLoop = wake;
}

void CClosingHandBack::close() {
  std::vector<std::unique_ptr<CSocket>> left;
  {
    std::lock_guard<std::mutex> lock(mutex);
    wakeLoop = nullptr;
    left.swap(given);
  }
  // left closes its connections here, outside the lock.
}

bool CClosingHandBack::give(std::unique_ptr<CSocket>& socket) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!wakeLoop) return false;
  given.push_back(std::move(socket));
  // After the push: the loop it wakes finds the connection.
  wakeLoop();
  return true;
}

std::vector<std::unique_ptr<CSocket>> CClosingHandBack::takeAll() {
  std::vector<std::unique_ptr<CSocket>> taken;
  std::lock_guard<std::mutex> lock(mutex);
  taken.swap(given);
  return taken;
}

CClosingHandBack& closingHandBack() {
  // Never destroyed: detached handler threads may give connections back during exit.
  static CClosingHandBack* handBack = new CClosingHandBack;
  return *handBack;
}
