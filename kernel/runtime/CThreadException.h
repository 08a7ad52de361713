// The failure of a thread operation: the name of the system operation that failed.
#pragma once

#include <stdexcept>
#include <string>

class CThreadException : public std::runtime_error {
public:
  explicit CThreadException(const std::string& text) : std::runtime_error(text) {}
  // The failed operation: "CreateThread", "SetThreadPriority" or "Thread handle = NULL".
  const char* getText() const { return what(); }
};
