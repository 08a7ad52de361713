// Case-blind comparison of names (element symbols, atom types, lattice names): ASCII only,
// independent of the process locale.
#pragma once

#include <cstddef>

namespace varn {

constexpr char toAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

constexpr bool equalsIgnoreAsciiCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (std::size_t i = 0;; ++i) {
    if (toAsciiUpper(a[i]) != toAsciiUpper(b[i])) return false;
    if (a[i] == '\0') return true;
  }
}

}  // namespace varn
