// The KeywordLine: every callable name in byte order, each followed by a blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "myparser/CParser.h"

TEST(KeywordLine, ParserWithoutPluginsListsTheFortyBuiltins) {
  // The built-in names as the language defines them, in registration order.
  std::vector<std::string> names = {
      "print", "disableMighell", "loadData", "sqrt", "exp", "ln", "log", "sin", "cos", "tan",
      "asin", "acos", "atan", "sinh", "cosh", "tanh", "gamma", "gammainc", "erf", "erfc",
      "abs", "setDStep", "getMinX", "setMinX", "getMaxX", "setMaxX", "excludeRange", "getVal",
      "setPriority", "enableFileFit", "enableFileOut", "disableFileFit", "disableFileOut", "Laue",
      "BisoUrbanfcc", "BisoDebye", "strcat", "itoa", "ftoa", "atoi"};
  ASSERT_EQ(names.size(), 40u);
  std::sort(names.begin(), names.end());  // std::string order is byte order
  std::string expected;
  for (const std::string& n : names) expected += n + " ";

  CParser parser(nullptr);
  char* raw = nullptr;
  parser.getFunctionNames(&raw);
  std::unique_ptr<char[]> line{raw};
  EXPECT_EQ(std::string(line.get()), expected);
  // Upper-case names come first in byte order.
  EXPECT_EQ(std::string(line.get()).rfind("BisoDebye BisoUrbanfcc Laue abs acos ", 0), 0u);
}
