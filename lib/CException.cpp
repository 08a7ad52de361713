// CException: formatting of the message; the destructor is the key function.
#include "CException.h"

#include <cstdarg>
#include <cstdio>

#include "FormatText.h"

CException::CException(const char* file, int line, const char* format, ...) : line(line), file(file ? file : "") {
  va_list args;
  va_start(args, format);
  message = formatTextV(format, args);
  va_end(args);
}

CException::CException(const char* file, int line, std::string message)
    : message(std::move(message)), line(line), file(file ? file : "") {}

CException::~CException() = default;
