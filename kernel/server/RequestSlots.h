// The bound on request threads: the accept loop takes a slot before it starts a handler, and
// the handler gives it back when it ends or when its thread becomes a session's worker.
#pragma once

#include <memory>
#include <mutex>

class CRequestSlots {
public:
  class Slot;

  explicit CRequestSlots(int limit);

  // A free slot, or null when all are taken.
  std::unique_ptr<Slot> tryAcquire();
  // notify is called, on the thread that gives it back, each time a slot becomes free.
  void setFreedNotifier(void (*notify)());

private:
  void giveBack();

  const int limit;
  std::mutex mutex;
  int busy = 0;
  void (*freedNotifier)() = nullptr;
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
