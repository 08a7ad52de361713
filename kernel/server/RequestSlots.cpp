// CRequestSlots: a counted limit with a wait that the accept loop can interrupt.
#include "server/RequestSlots.h"

#include <chrono>

#include "server/WireLimits.h"

CRequestSlots::CRequestSlots(int limit) : limit(limit) {}

std::unique_ptr<CRequestSlots::Slot> CRequestSlots::acquire(const std::function<bool()>& stopRequested,
                                                            int pollMs) {
  std::unique_lock<std::mutex> lock(mutex);
  while (busy >= limit) {
    if (stopRequested && stopRequested()) return nullptr;
    freed.wait_for(lock, std::chrono::milliseconds(pollMs));
  }
  ++busy;
  return std::make_unique<Slot>(*this);
}

int CRequestSlots::inUse() const {
  std::lock_guard<std::mutex> lock(mutex);
  return busy;
}

void CRequestSlots::giveBack() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    --busy;
  }
  freed.notify_one();
}

CRequestSlots& requestSlots() {
  // Never destroyed: detached handler threads may give their slots back during exit.
  static CRequestSlots* slots = new CRequestSlots(wire::kMaxRequestThreads);
  return *slots;
}
