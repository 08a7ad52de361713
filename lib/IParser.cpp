// Out-of-line parts of the interpreter interface: its key function and the name defaults.
#include "IParser.h"

#include <cstring>

namespace {

char* copyText(const char* text) {
  const char* source = text ? text : "";
  const std::size_t length = std::strlen(source);
  char* copy = new char[length + 1];
  std::memcpy(copy, source, length + 1);
  return copy;
}

}  // namespace

IParser::~IParser() = default;

char* IParser::makeInputName(const char* name) { return copyText(name); }
char* IParser::makeOutputName(const char* name) { return copyText(name); }
char* IParser::makeName(const char* name) { return copyText(name); }
