// The element table as component callbacks and computations use it.
#include "ElementTable.h"

#include <gtest/gtest.h>

using namespace varn;

TEST(ElementTable, SymbolLookup) {
  struct Row {
    const char* text;
    const char* stored;  // null: not found
    double weight;
  };
  // IUPAC standard atomic weights as the table gives them; ONE and NULL are pseudo-elements.
  const Row rows[] = {
      {"fe", "FE", 55.845}, {"Fe", "FE", 55.845}, {"FE", "FE", 55.845}, {"one", "ONE", 1.0},
      {"null", "NULL", 0.0}, {"uuh", "UUH", 292}, {"h", "H", 1.00794},
      {"Xx", nullptr, 0}, {"", nullptr, 0}, {"helium", nullptr, 0}, {"fe ", nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    char atomSymbol[kAtomSymbolSize] = "keep";
    const bool found = lookupAtomSymbol(r.text, atomSymbol);
    EXPECT_EQ(found, r.stored != nullptr);
    if (found) {
      EXPECT_STREQ(atomSymbol, r.stored);  // the table's upper-case form, not the script's
      EXPECT_EQ(atomicWeight(atomSymbol), r.weight);
    } else {
      EXPECT_STREQ(atomSymbol, "keep");
    }
  }
  EXPECT_EQ(atomicWeight("Xx"), 0.0);
  EXPECT_EQ(atomicWeight(nullptr), 0.0);
}
