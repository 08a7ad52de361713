// Texts the interpreter hands over at its fixed interfaces: a new[] copy the receiver delete[]s.
#pragma once

#include <cstring>
#include <memory>
#include <string>

inline char* newText(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy.release();  // the receiver delete[]s it
}
