// The bound on request threads: the accept loop takes a slot before it starts a handler, and
// the handler gives it back when it ends or when its thread becomes a session's worker.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CRequestSlots {
public:
  class Slot;

  explicit CRequestSlots(int limit);

  // Waits until a slot is free: the slot, or null when stopRequested said so while waiting.
  // stopRequested is asked at least every pollMs.
  std::unique_ptr<Slot> acquire(const std::function<bool()>& stopRequested, int pollMs);
  int inUse() const;

private:
  void giveBack();

  const int limit;
  mutable std::mutex mutex;
  std::condition_variable freed;
  int busy = 0;
};

// One taken slot; given back when released or destroyed, whichever comes first.
class CRequestSlots::Slot {
public:
  explicit Slot(CRequestSlots& owner) : owner(&owner) {}
  ~Slot() { release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  void release() {
    if (owner) owner->giveBack();
    owner = nullptr;
  }

private:
  CRequestSlots* owner;
};

// The process-wide slots of the accept loop (wire::kMaxRequestThreads of them).
CRequestSlots& requestSlots();
