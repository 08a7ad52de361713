// Plain-text powder patterns: columns x, y and optionally sigma, read and written in the C locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textimport {

// Results of readPattern and writePattern; 0 is success.
enum PatternStatus {
  kPatternOk = 0,
  kCannotOpen = 1,
  kUnknownSpace = 2,
  kUnreadableLine = 3,
  kNotFinite = 4,
  kNegativeSigma = 5,
  kXNotIncreasing = 6,
  kNoPoints = 7,
  kCannotWrite = 8,
};

struct Pattern {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> sigma;
};

// Reads text: lines end in LF or CR LF; blank lines and lines starting with '#', '!' or ';' are
// skipped, and so is every line before the first one that starts with a number. Fields are
// separated by blanks, tabs or commas. withSigma: the third column is sigma; otherwise sigma is
// sqrt(y) for y >= 1, else 1. On failure problem says which line and why.
PatternStatus readPattern(std::string_view text, bool withSigma, Pattern& out, std::string& problem);

// The text of a pattern: one "x y" or "x y sigma" line per point, every number written so that
// it reads back exactly. Non-finite numbers are refused (the file would not load again).
PatternStatus formatPattern(const Pattern& pattern, bool withSigma, std::string& text, std::string& problem);

// The axis code of a space word: "tth" 0 (2theta in degrees), "q" 1 (1/Angstrom), "qnm" 2
// (1/nm), "s" 3 (1/nm); -1 for anything else.
int spaceCode(const char* space);

// The space words this importer understands, as descriptors list them.
constexpr const char* kSpaces = "tth q qnm s";

}  // namespace textimport
