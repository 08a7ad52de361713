// CException: formatting of the message; the destructor is the key function.
#include "CException.h"

#include <cstdarg>
#include <cstdio>

CException::CException(const char* file, int line, const char* format, ...) : line(line), file(file ? file : "") {
  char buffer[kMaxMessageLength + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  message = buffer;
}

CException::CException(const char* file, int line, std::string message)
    : message(std::move(message)), line(line), file(file ? file : "") {}

CException::~CException() = default;
