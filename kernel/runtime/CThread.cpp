// CThread: std::thread underneath, with a start-up hand-shake so the priority is set before run().
#include "runtime/CThread.h"

#include <cstdio>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "CException.h"
#include "runtime/Priority.h"

CThread::CThread() = default;

CThread::~CThread() = default;

void CThread::start() {
  if (tid.load() != 0) {
    throw CThreadException("CreateThread");
  }
  std::promise<pid_t> started;
  std::future<pid_t> startedTid = started.get_future();
  std::promise<void> go;
  std::shared_future<void> goSignal = go.get_future().share();
  try {
    // The new thread waits for go, so that this object is not deleted while start() runs.
    std::thread worker([this, started = std::move(started), goSignal]() mutable {
      started.set_value(gettid());
      goSignal.wait();
      body();
    });
    worker.detach();
  } catch (const std::system_error&) {
    throw CThreadException("CreateThread");
  }
  tid.store(startedTid.get());
  try {
    setPriority(ThreadPriority::kNormal);
  } catch (const CThreadException&) {
    // The thread exists and owns this object now; a priority it could not take is no reason
    // to tell the caller the start failed.
  }
  go.set_value();
}

void CThread::setPriority(int priority) {
  const pid_t id = tid.load();
  if (id == 0) {
    throw CThreadException("Thread handle = NULL");
  }
  if (!applyThreadPriority(id, priority)) {
    throw CThreadException("SetThreadPriority");
  }
}

void CThread::body() {
  try {
    run();
  } catch (const CException& e) {
    std::printf("%s (%d): %s\n", e.getFile().c_str(), e.getLine(), e.getMessage().c_str());
  } catch (const std::exception& e) {
    std::printf("Error: %s\n", e.what());
  } catch (...) {
    std::printf("Error: unknown exception in thread\n");
  }
  delete this;
}
