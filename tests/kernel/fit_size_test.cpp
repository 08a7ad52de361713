// The memory bound of a fit: its Jacobian and normal matrices, counted before they are made.
#include <gtest/gtest.h>

#include <string>

#include "CException.h"
#include "minObj/FitSize.h"

TEST(FitSize, RefusesAFitWhoseMatricesExceedTheBound) {
  struct Row {
    const char* name;
    int points, freeParameters;
    bool accepted;
    // The refusal message must contain this text along with the bound.
    const char* counts;  // what the refusal names
  };
  // The bound is 2^30 bytes = 2^27 doubles: 8192 x 8192 + 8192^2 = 2^27 exactly.
  const Row rows[] = {
      {"exactly at the bound", 8192, 8192, true, ""},
      {"one point more", 8193, 8192, false, "8193 points x 8192 free parameters"},
      {"the typical pattern and 4096 free weights", 13001, 4096, true, ""},
      {"a million free weights", 13001, 1000000, false, "13001 points x 1000000 free parameters"},
      {"nothing free", 2000000000, 0, true, ""},
      {"the largest counts do not overflow", 2147483647, 2147483647, false,
       "2147483647 points x 2147483647 free parameters"},
  };
  // An accepted fit must not throw. A refused one must throw a CException naming the counts and
  // the bound.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.accepted) {
      EXPECT_NO_THROW(requireFitWithinBound(row.points, row.freeParameters));
      continue;
    }
    try {
      requireFitWithinBound(row.points, row.freeParameters);
      // Reached only if the call returned instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const CException& e) {
      EXPECT_NE(e.getMessage().find(row.counts), std::string::npos) << e.getMessage();
      EXPECT_NE(e.getMessage().find("above the bound of 1024 MiB"), std::string::npos) << e.getMessage();
    }
  }
  // The byte count is (points x free + free x free) doubles times 8. For 13001 and 4096 that is
  // 70,029,312 doubles, or 560,234,496 bytes, under the 2^30 bound.
  EXPECT_EQ(fitMatrixBytes(13001, 4096), (13001.0 * 4096 + 4096.0 * 4096) * 8);
}
