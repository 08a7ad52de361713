// The element table: its rows and the case-blind symbol lookup of the models and built-ins.
#include <gtest/gtest.h>

#include <cstring>

#include "ElementTableData.h"

namespace {

// One expected row per spot-checked symbol, looked up by its atomic number.
TEST(ElementTable, RowsInAtomicNumberOrderThenPseudoElements) {
  // Spot checks against the IUPAC weights the table is built from.
  struct Row {
    int atomicNumber;
    const char* symbol;
    double weight;
  };
  const Row rows[] = {{1, "H", 1.00794},  {26, "FE", 55.845},  {29, "CU", 63.546},
                      {79, "AU", 196.96655}, {112, "UUB", 285}, {116, "UUH", 292},
                      {117, "ONE", 1.0},     {118, "NULL", 0.0}};
  // 118 rows, with the pseudo-elements ONE and NULL at the last two numbers. Row i holds atomic
  // number i + 1.
  ASSERT_EQ(kElementTableRows, 118);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    EXPECT_STREQ(elementTable[r.atomicNumber - 1].symbol, r.symbol);
    EXPECT_DOUBLE_EQ(elementTable[r.atomicNumber - 1].weight, r.weight);
  }
  // No symbol is longer than four characters, the length of NULL.
  for (const ElementRow& row : elementTable) EXPECT_LE(std::strlen(row.symbol), 4u) << row.symbol;
}

TEST(ElementTable, LookupIgnoresCaseAndMatchesWholeSymbols) {
  struct Row {
    const char* name;
    const char* symbol;
    int nrRows;
    const char* found;  // null: no row
  };
  // The row count limits how much of the table is searched. With kRealElementRows the
  // pseudo-elements are out of reach, so "one" is not found.
  const Row rows[] = {
      {"lower case", "fe", kElementTableRows, "FE"},
      {"mixed case", "Fe", kElementTableRows, "FE"},
      {"upper case", "FE", kElementTableRows, "FE"},
      {"pseudo-element for the models", "one", kElementTableRows, "ONE"},
      {"null for the models", "null", kElementTableRows, "NULL"},
      {"pseudo-elements unknown to the built-ins", "one", kRealElementRows, nullptr},
      {"unknown symbol", "Xx", kElementTableRows, nullptr},
      {"empty symbol", "", kElementTableRows, nullptr},
      {"a whole element name", "helium", kElementTableRows, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ElementRow* row = findElementRow(r.symbol, r.nrRows);
    if (!r.found) {
      EXPECT_EQ(row, nullptr);
      // A symbol that is not found has weight 0.0.
      EXPECT_EQ(elementWeight(r.symbol, r.nrRows), 0.0);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->symbol, r.found);
    }
  }
  // The built-ins' narrower search still finds the real elements, case-blind.
  EXPECT_DOUBLE_EQ(elementWeight("cu", kRealElementRows), 63.546);
}

}  // namespace
