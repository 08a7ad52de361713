// Counting semaphores with a maximum count of 1, named ones shared inside this process.
#pragma once

#include <memory>
#include <string>

// Named semaphores live in a registry of this process: every user of a name ("mgrMutex", a
// session key) is a thread of the one kernel process, and nothing outlives a killed kernel.
class CSemaphore {
public:
  struct State;

  CSemaphore();
  ~CSemaphore();
  CSemaphore(const CSemaphore&) = delete;
  CSemaphore& operator=(const CSemaphore&) = delete;

  // Closes a previous handle and stores name (empty for none). A name already open in this
  // process shares that semaphore and its count; otherwise a new one starts with the count
  // clamp(initial, 0, 1). Returns 0 (the registry cannot fail short of memory).
  int open(const char* name, int initial);
  void close();
  bool isOpen() const { return state != nullptr; }
  const std::string& getName() const { return name; }

  // Takes the semaphore, waiting without a time limit; false when it is not open.
  bool wait();
  // Takes the semaphore, waiting at most timeoutMs; false on time-out or when it is not open.
  bool waitFor(int timeoutMs);
  // Gives the semaphore back; false when it is not open or already at its maximum count.
  bool release();

private:
  std::string name;
  std::shared_ptr<State> state;
};

// Holds a semaphore for one scope; releases it on leaving only when the wait succeeded.
class CSemaphoreLock {
public:
  explicit CSemaphoreLock(CSemaphore& semaphore);
  ~CSemaphoreLock();
  CSemaphoreLock(const CSemaphoreLock&) = delete;
  CSemaphoreLock& operator=(const CSemaphoreLock&) = delete;

  bool isLocked() const { return locked; }

private:
  CSemaphore& semaphore;
  bool locked;
};
