// CRequestSlots: a counted limit that tells the accept loop when a slot is free again.
#include "server/RequestSlots.h"

#include "server/WireLimits.h"

CRequestSlots::CRequestSlots(int limit) : limit(limit) {}

std::unique_ptr<CRequestSlots::Slot> CRequestSlots::tryAcquire() {
  std::lock_guard<std::mutex> lock(mutex);
  if (busy >= limit) return nullptr;
  ++busy;
  return std::make_unique<Slot>(*this);
}

void CRequestSlots::setFreedNotifier(void (*notify)()) {
  std::lock_guard<std::mutex> lock(mutex);
  freedNotifier = notify;
}

void CRequestSlots::giveBack() {
  std::lock_guard<std::mutex> lock(mutex);
  --busy;
  if (freedNotifier) freedNotifier();
}

CRequestSlots& requestSlots() {
  // Never destroyed: detached handler threads may give their slots back during exit.
  static CRequestSlots* slots = new CRequestSlots(wire::kMaxRequestThreads);
  return *slots;
}
