// Reading the coefficient file of tabulated crystallite shapes.
#include "TabFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace varn {

namespace {

// Columns 1-5, 11-21 are read; 6-10 are skipped.
constexpr const char* kLineFormat =
    "%lf %lf %lf %lf %lf %*f %*f %*f %*f %*f %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf";
// sscanf counts only stored conversions, so the five %*f columns do not count toward the 16.
constexpr int kValuesPerLine = 16;

}  // namespace

std::optional<TabRecord> parseTabLine(const std::string& line) {
  TabRecord r;
  // Values land in argument order, so after the skipped columns come HA[0..3], breakFraction,
  // HB[0..3], c20 and c21.
  const int converted = std::sscanf(line.c_str(), kLineFormat, &r.d1, &r.d2, &r.d3, &r.level, &r.xmax,
                                    &r.HA[0], &r.HA[1], &r.HA[2], &r.HA[3], &r.breakFraction, &r.HB[0],
                                    &r.HB[1], &r.HB[2], &r.HB[3], &r.c20, &r.c21);
  if (converted != kValuesPerLine) return std::nullopt;
  r.invXmax = 1.0 / r.xmax;
  r.dirNorm = std::sqrt(r.d1 * r.d1 + r.d2 * r.d2 + r.d3 * r.d3);
  return r;
}

std::optional<std::vector<TabRecord>> readTabFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<TabRecord> records;
  for (std::string line; std::getline(in, line);) {
    // Lines that do not convert are dropped silently. A file with no usable line therefore yields
    // an empty list rather than none.
    if (std::optional<TabRecord> r = parseTabLine(line)) records.push_back(*r);
  }
  return records;
}

}  // namespace varn
