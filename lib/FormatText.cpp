// formatText: measure, then format into a string of that length.
#include "FormatText.h"

#include <cstdio>

std::string formatTextV(const char* format, va_list args) {
  if (!format) return {};
  va_list measure;
  // The first vsnprintf consumes its va_list, so measuring needs a copy and args stays fresh for
  // the real call.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A negative length means the C library refused the format.
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // size + 1 lets the terminating NUL go into the string's own terminator slot.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextV(format, args);
  va_end(args);
  return text;
}
