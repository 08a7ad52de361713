// The kernel's log file: unbuffered lines, framed by a start and an end line.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "VarnExport.h"

class CLog {
public:
  static constexpr const char* kDefaultName = "log.txt";
  static constexpr int kMaxLineLength = 4096;

  // Opens (and empties) the file and writes the start line; when it cannot be opened nothing is
  // ever logged.
  explicit CLog(const char* name = kDefaultName);
  // Writes the end line and closes the file.
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // One line: printf formatting of format (at most kMaxLineLength characters) and a line end.
  void line(const char* format, ...) VARN_PRINTF(2, 3);

  bool isOpen() const { return file != nullptr; }
  const std::string& getName() const { return name; }

private:
  std::FILE* file = nullptr;
  std::string name;
  std::mutex mutex;
};
