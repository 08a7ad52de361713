// Thread and process priorities, mapped from the client-visible codes onto nice values.
#pragma once

#include <sys/types.h>

// Thread priority codes as clients and scripts send them.
namespace ThreadPriority {
constexpr int kIdle = -15;
constexpr int kLowest = -2;
constexpr int kBelowNormal = -1;
constexpr int kNormal = 0;
constexpr int kAboveNormal = 1;
constexpr int kHighest = 2;
constexpr int kTimeCritical = 15;
}  // namespace ThreadPriority

// The nice offset (relative to the process's own nice) of a thread priority code; false for a
// code that is not one of the seven above.
bool threadNiceOffset(int priority, int& offset);

// Sets the nice value of thread tid to the process's nice plus the code's offset. Returns false
// for an unknown code or a failed call; a raise the system refuses (no privilege) counts as done.
bool applyThreadPriority(pid_t tid, int priority);

// Sets the process priority class: 0 idle, 1 below normal, 2 normal, 3 above normal, 4 high,
// 5 real time. Every thread of the process moves by the same step, so threads keep their
// priorities relative to the process. Returns 0, or -1 (nothing changed) for any other code.
// A raise the system refuses (no privilege) is not an error.
int setProcessPriority(int code);

// The process's nice value as the thread priorities see it.
int processNice();
