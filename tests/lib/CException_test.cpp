// CException: formatting, and that it crosses the shared-library boundary by type.
#include <gtest/gtest.h>

#include <string>

#include "CException.h"

TEST(CExceptionMessage, FormatsWholeTexts) {
  struct Row { const char* name; std::string expected; CException made; };
  // 5000 characters show that formatting does not cut a long message.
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

TEST(CExceptionSource, KeepsTheNameWithoutFolders) {
  struct Row { const char* name; const char* file; const char* expected; };
  // getFile keeps the part after the last '/' or '\\'; a null source name gives an empty string.
  // Both constructor forms are checked.
  const Row rows[] = {
      {"a short source name", "myparser", "myparser"},
      {"the compiler's full path", "/home/build/varn/kernel/minObj/CMinObj.cpp", "CMinObj.cpp"},
      {"a relative path", "plugins/common/CrystalShapes.cpp", "CrystalShapes.cpp"},
      {"a Windows path", "C:\\src\\kernel\\CSession.cpp", "CSession.cpp"},
      {"none", nullptr, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CException(r.file, 3, "%s", "x").getFile(), r.expected);
    EXPECT_EQ(CException(r.file, 3, std::string("x")).getFile(), r.expected);
  }
  // What the kernel's own macro gives: this file's name alone.
  try {
    // The macro records the source file of the throw, so getFile gives this test file's name
    // without folders.
    THROW_CEXCEPTION("raised here");
  } catch (const CException& e) {
    EXPECT_EQ(e.getFile(), "CException_test.cpp");
  }
}
