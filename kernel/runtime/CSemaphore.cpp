// CSemaphore: a mutex/condition-variable count, and the in-process registry of named ones.
#include "runtime/CSemaphore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
// With this cap, a release on a semaphore that nobody has taken returns false instead of raising
// the count, so it behaves as a mutex.
constexpr int kMaxCount = 1;
}  // namespace

struct CSemaphore::State {
  std::mutex mutex;
  std::condition_variable available;
  int count = 0;
};

namespace {

struct NameRegistry {
  std::mutex mutex;
  // Weak pointers do not keep a state alive, so a name's state goes away with its last open
  // handle.
  std::map<std::string, std::weak_ptr<CSemaphore::State>> byName;
};

// Never destroyed: semaphores held by static objects may close after every other static is gone.
NameRegistry& registry() {
  static NameRegistry* instance = new NameRegistry;
  return *instance;
}

std::shared_ptr<CSemaphore::State> makeState(int initial) {
  auto state = std::make_shared<CSemaphore::State>();
  // open(name, 5) starts at 1 (free), and open(name, -3) starts at 0 (taken).
  state->count = std::clamp(initial, 0, kMaxCount);
  return state;
}

}  // namespace

CSemaphore::CSemaphore() = default;

CSemaphore::~CSemaphore() {
  close();
}

int CSemaphore::open(const char* newName, int initial) {
  close();
  name = newName ? newName : "";
  // An unnamed semaphore is private to this handle and never enters the registry.
  if (name.empty()) {
    state = makeState(initial);
    return 0;
  }
  NameRegistry& names = registry();
  std::lock_guard<std::mutex> guard(names.mutex);
  // operator[] makes an empty slot for a new name. When the slot is expired or empty, lock()
  // yields null and a fresh state is made; initial is ignored when the name is still alive.
  std::weak_ptr<State>& slot = names.byName[name];
  state = slot.lock();
  if (!state) {
    state = makeState(initial);
    slot = state;
  }
  return 0;
}

void CSemaphore::close() {
  if (!state) {
    return;
  }
  if (name.empty()) {
    state.reset();
    return;
  }
  NameRegistry& names = registry();
  std::lock_guard<std::mutex> guard(names.mutex);
  // The reset comes before the expiry check, otherwise this handle would keep the slot alive. Both
  // run under the registry mutex, so a concurrent open cannot revive the name in between.
  state.reset();
  // The last handle of a name takes the name with it, as a system semaphore would.
  auto it = names.byName.find(name);
  if (it != names.byName.end() && it->second.expired()) {
    names.byName.erase(it);
  }
}

bool CSemaphore::wait() {
  if (!state) {
    return false;
  }
  State& s = *state;
  std::unique_lock<std::mutex> lock(s.mutex);
  // The predicate guards against spurious wake-ups, and the count is decremented only while the
  // mutex is held.
  s.available.wait(lock, [&s] { return s.count > 0; });
  --s.count;
  return true;
}

bool CSemaphore::waitFor(int timeoutMs) {
  if (!state) {
    return false;
  }
  State& s = *state;
  std::unique_lock<std::mutex> lock(s.mutex);
  // A negative timeout is treated as 0, which makes it a single try.
  if (!s.available.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                            [&s] { return s.count > 0; })) {
    return false;
  }
  --s.count;
  return true;
}

bool CSemaphore::release() {
  if (!state) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->count >= kMaxCount) {
      return false;
    }
    ++state->count;
  }
  // Notifying after the state mutex is released keeps the woken waiter from blocking on it at
  // once.
  state->available.notify_one();
  return true;
}

// locked records whether wait succeeded. For an unopened semaphore it is false, and the destructor
// then releases nothing.
CSemaphoreLock::CSemaphoreLock(CSemaphore& semaphore) : semaphore(semaphore), locked(semaphore.wait()) {}

CSemaphoreLock::~CSemaphoreLock() {
  if (locked) {
    semaphore.release();
  }
}
