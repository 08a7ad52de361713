// The coefficient file of tabulated crystallite shapes: per truncation level and direction, the
// common volume as one or two cubic pieces in x = L/D.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varn {

struct TabRecord {
  double d1 = 0.0, d2 = 0.0, d3 = 0.0;  // direction, in the order of h, k, l
  double xmax = 0.0;                    // x beyond which the common volume is 0
  double invXmax = 0.0;
  double level = 0.0;                   // truncation level, compared with an integer
  double HA[4] = {};                    // first piece
  double HB[4] = {};                    // second piece
  double c21 = 0.0;                     // kept, not used
  double breakFraction = 1.0;           // the pieces meet at breakFraction * xmax
  double c20 = 0.0;                     // kept, not used
  double dirNorm = 0.0;
};

// The record of one line: 21 numbers separated by white space (columns 6 to 10 skipped, more
// than 21 ignored); none for every other line.
std::optional<TabRecord> parseTabLine(const std::string& line);

// The usable lines of the file at path, in file order; none when it cannot be opened.
std::optional<std::vector<TabRecord>> readTabFile(const std::string& path);

}  // namespace varn
