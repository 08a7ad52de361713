// CException: formatting of the message; the destructor is the key function.
#include "CException.h"

#include <cstdarg>
#include <cstdio>

#include "FormatText.h"

namespace {
// The source is a short name ("myparser") or a source file, often the compiler's full path of
// it: only its last component goes to a client, never the folders of the machine that built it.
std::string shortSource(const char* file) {
  if (!file) return "";
  const std::string path(file);
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

CException::CException(const char* file, int line, const char* format, ...) : line(line), file(shortSource(file)) {
  va_list args;
  va_start(args, format);
  message = formatTextV(format, args);
  va_end(args);
}

CException::CException(const char* file, int line, std::string message)
    : message(std::move(message)), line(line), file(shortSource(file)) {}

CException::~CException() = default;
