// A detached worker thread that owns its object: start() runs run() and deletes the object after.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>

#include "runtime/CThreadException.h"

class CThread {
public:
  CThread();
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the system thread at normal priority. The object must come from new: once started,
  // the thread owns it and deletes it when run() returns. Raises CThreadException
  // "CreateThread" when no thread could be made; the caller then still owns the object.
  void start();

  // Sets this thread's priority (ThreadPriority codes of runtime/Priority.h). Raises
  // CThreadException "Thread handle = NULL" before start, "SetThreadPriority" for a code
  // outside the table or a failed call. A raise the system refuses is not a failure.
  void setPriority(int priority);

  const std::string& getName() const { return name; }
  void setName(std::string newName) { name = std::move(newName); }

protected:
  // The thread body. Anything it throws is printed on the console; it never ends the process.
  virtual void run() = 0;

private:
  void body();

  std::atomic<pid_t> tid{0};  // the system thread id; 0 until started
  std::string name;
};
