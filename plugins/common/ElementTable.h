// The element table as the component models use it: symbol lookup for argument callbacks and
// weight lookup for computations, over all 118 rows (pseudo-elements ONE and NULL included).
#pragma once

#include "ElementTableData.h"

#include <cstring>

namespace varn {

// Room for a stored symbol: at most 4 characters and the terminator.
constexpr int kAtomSymbolSize = 5;

// Finds text among all rows without regard to case and stores the table's upper-case symbol.
// False, with atomSymbol untouched, when no row matches.
inline bool lookupAtomSymbol(const char* text, char (&atomSymbol)[kAtomSymbolSize]) {
  if (text == nullptr) return false;
  const ElementRow* row = findElementRow(text);
  if (row == nullptr) return false;
  const std::size_t length = strnlen(row->symbol, kAtomSymbolSize - 1);
  std::memcpy(atomSymbol, row->symbol, length);
  atomSymbol[length] = '\0';
  return true;
}

// The weight of a stored symbol in g/mol; 0.0 when no row matches.
inline double atomicWeight(const char* atomSymbol) {
  return atomSymbol == nullptr ? 0.0 : elementWeight(atomSymbol);
}

}  // namespace varn
