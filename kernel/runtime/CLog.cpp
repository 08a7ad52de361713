// CLog: every line reaches the disk at once, so a crash loses nothing already logged.
#include "runtime/CLog.h"

#include <cstdarg>

namespace {
constexpr const char* kStartLine = "---[ Started logging ]--------------------------------------";
constexpr const char* kEndLine = "---[ Ended Logging ]----------------------------------------";
}  // namespace

CLog::CLog(const char* name) : name(name ? name : kDefaultName) {
  // The "w" mode empties an existing file, so a log holds only the lines of the latest CLog made
  // on that name.
  file = std::fopen(this->name.c_str(), "w");
  if (!file) {
    return;
  }
  // setvbuf must come before any other operation on the stream. With buffering off, each fprintf
  // reaches the system at once.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::fprintf(file, "%s\n", kStartLine);
}

CLog::~CLog() {
  if (!file) {
    return;
  }
  std::fprintf(file, "%s\n", kEndLine);
  std::fclose(file);
}

void CLog::line(const char* format, ...) {
  if (!file) {
    return;
  }
  // Formatting is done into this local buffer outside the mutex, and longer output is cut. The
  // mutex guards only the write, so lines from concurrent threads never interleave.
  char text[kMaxLineLength + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(mutex);
  std::fprintf(file, "%s\n", text);
}
