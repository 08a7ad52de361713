// Priority mapping: Windows-style priority codes to Linux per-thread nice values.
#include "runtime/Priority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;

struct CodeNice {
  int code;
  int nice;
};

constexpr CodeNice kThreadOffsets[] = {
    {ThreadPriority::kIdle, 19},       {ThreadPriority::kLowest, 10},
    {ThreadPriority::kBelowNormal, 5}, {ThreadPriority::kNormal, 0},
    {ThreadPriority::kAboveNormal, -5}, {ThreadPriority::kHighest, -10},
    {ThreadPriority::kTimeCritical, -20},
};

// Process priority classes 0..5 as absolute nice values.
constexpr int kClassNice[] = {19, 10, 0, -5, -10, -20};

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

int readNice(pid_t tid) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno ? 0 : nice;
}

std::atomic<int>& baseNice() {
  static std::atomic<int> nice{readNice(getpid())};
  return nice;
}

// Sets a task's nice; a refused raise is accepted as it is.
bool setNice(pid_t tid, int nice) {
  nice = std::clamp(nice, kNiceMin, kNiceMax);
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) {
    return true;
  }
  return errno == EACCES || errno == EPERM;
}

}  // namespace

bool threadNiceOffset(int priority, int& offset) {
  for (const CodeNice& row : kThreadOffsets) {
    if (row.code == priority) {
      offset = row.nice;
      return true;
    }
  }
  return false;
}

bool applyThreadPriority(pid_t tid, int priority) {
  int offset = 0;
  if (!threadNiceOffset(priority, offset)) {
    return false;
  }
  return setNice(tid, baseNice().load() + offset);
}

int setProcessPriority(int code) {
  if (code < 0 || code > 5) {
    return -1;
  }
  std::lock_guard<std::mutex> guard(classMutex());
  const int target = kClassNice[code];
  const int step = target - baseNice().load();
  // Linux keeps a nice value per thread: move each one by the same step.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (tid > 0) {
        setNice(tid, readNice(tid) + step);
      }
    }
    closedir(tasks);
  } else {
    setNice(getpid(), target);
  }
  baseNice().store(target);
  return 0;
}

int processNice() {
  return baseNice().load();
}
