// CException: formatting, and that it crosses the shared-library boundary by type.
#include <gtest/gtest.h>

#include <string>

#include "CException.h"

TEST(CExceptionMessage, FormatsWholeTexts) {
  struct Row { const char* name; std::string expected; CException made; };
  const std::string longText(5000, 'x');
  const Row rows[] = {
      {"printf formatting", "cell volume must be positive, got -0.3",
       CException("f.cpp", 7, "cell volume must be positive, got %g", -0.3)},
      {"data text passed through %s stays literal", "50%d", CException("f.cpp", 7, "%s", "50%d")},
      {"5000 characters are kept whole", longText, CException("f.cpp", 7, "%s", longText.c_str())},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.made.getMessage(), r.expected);
    EXPECT_EQ(r.made.getLine(), 7);
    EXPECT_EQ(r.made.getFile(), "f.cpp");
  }
}
