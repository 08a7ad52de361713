// Distribution files, weight smoothing and the integrals of piecewise linear weights.
#include "PointDistribution.h"

#include "PointDistributionBounds.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varn {
namespace {

// The part of a line shown in a message: enough to recognise it, never a whole binary file.
constexpr std::size_t kShownLineLength = 60;

// Lines that begin with blank, tab, form feed, CR or LF are skipped whole, even when numbers
// follow that first character.
bool isSkippedLine(const std::string& line) {
  return line.empty() || std::strchr(" \t\f\r\n", line[0]) != nullptr;
}

DistributionFile refused(std::string error) {
  DistributionFile result;
  result.error = std::move(error);
  return result;
}

// The shown text is the line's first 60 characters without trailing CR, blanks or tabs, with "..."
// added when the line is longer.
DistributionFile refusedLine(const char* what, int lineNumber, const std::string& line) {
  char head[160];
  std::snprintf(head, sizeof head, "%s in line %d of the distribution file: ", what, lineNumber);
  std::string shown = line.substr(0, kShownLineLength);
  while (!shown.empty() && (shown.back() == '\r' || shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
  if (line.size() > kShownLineLength) shown += "...";
  return refused(head + shown);
}

// The blank-separated words of a line.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A whole word as a number or an integer; false when anything else is in it.
bool readNumber(const std::string& word, double& value) {
  char* end = nullptr;
  // strtod also accepts forms such as "1e3", "inf" or "nan"; the whole word must be consumed, so
  // "1.5x" fails.
  value = std::strtod(word.c_str(), &end);
  return end != word.c_str() && end == word.c_str() + word.size();
}

bool readInteger(const std::string& word, long& value) {
  char* end = nullptr;
  // errno is cleared so that an out-of-range value, reported as ERANGE, is refused instead of
  // being clamped.
  errno = 0;
  value = std::strtol(word.c_str(), &end, 10);
  return end != word.c_str() && end == word.c_str() + word.size() && errno == 0;
}

// One point line: size, weight and flag, and the esd that a file written back carries.
bool readPoint(const std::string& line, DistributionPoint& point) {
  const std::vector<std::string> words = wordsOf(line);
  // A point line has three or four words; a fourth, when present, must also be a number.
  if (words.size() != 3 && words.size() != 4) return false;
  long flag = 0;
  double esd = 0.0;
  if (!readNumber(words[0], point.size) || !readNumber(words[1], point.weight) || !readInteger(words[2], flag)) {
    return false;
  }
  if (words.size() == 4 && !readNumber(words[3], esd)) return false;
  // Any nonzero flag, such as 2 or -1, marks the point as refined.
  point.refine = flag != 0;
  return true;
}

// The slope rule shared by both smoothings: value[k] is what the order is judged on.
template <class Value>
bool smoothUnimodal(const std::vector<double>& sizes, std::vector<double>& weights, Value value) {
  const int n = static_cast<int>(weights.size());
  if (n < 2) return false;
  // The peak is the last index holding the largest value, since ties move it right: values 1, 3,
  // 3, 2 give peak 2.
  int peak = 0;
  for (int k = 1; k < n; ++k) {
    if (value(k) >= value(peak)) peak = k;
  }
  bool changed = false;
  // The slope reads weights, which the passes overwrite, so each step compares against the already
  // smoothed previous point; sizes must increase strictly or this divides by zero.
  auto slope = [&](int k) { return (value(k) - value(k - 1)) / (sizes[k] - sizes[k - 1]); };
  // Up to the peak a drop is flattened by copying the previous weight, and after it a rise is;
  // weights 1, 0.5, 2 become 1, 1, 2 and the call returns true.
  for (int k = 1; k <= peak; ++k) {
    if (slope(k) < 0.0) {
      weights[k] = weights[k - 1];
      changed = true;
    }
  }
  for (int k = peak + 1; k < n; ++k) {
    if (slope(k) > 0.0) {
      weights[k] = weights[k - 1];
      changed = true;
    }
  }
  return changed;
}

}  // namespace

DistributionFile readDistributionFile(const std::string& path) {
  // In binary mode a CRLF line keeps its '\r', which the word split treats as a blank.
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(kDistributionFileMissing);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> countWords = wordsOf(line);
  long count = 0;
  if (countWords.size() != 1 || !readInteger(countWords[0], count)) {
    return refusedLine(kWrongPointCount, 1, line);
  }
  if (count < 0) return refused(kNegativePointCount);
  if (count == 0) return refused("The distribution file holds no point");
  if (count > kMaxDistributionPoints) {
    char message[160];
    std::snprintf(message, sizeof message, "The distribution file has %ld points, more than the bound of %d",
                  count, kMaxDistributionPoints);
    return refused(message);
  }

  DistributionFile result;
  int lineNumber = 1;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (isSkippedLine(line)) continue;
    DistributionPoint p;
    if (!readPoint(line, p)) return refusedLine("Bad distribution point", lineNumber, line);
    // Points past the count must still parse, but they are not checked for finiteness or order.
    if (static_cast<long>(result.points.size()) == count) continue;  // later points are checked, not used
    if (!std::isfinite(p.size) || !std::isfinite(p.weight)) {
      return refusedLine("Distribution point is not finite", lineNumber, line);
    }
    // Equal sizes are refused, which keeps the divisions in the smoothing away from zero.
    if (!result.points.empty() && !(p.size > result.points.back().size)) {
      return refusedLine("Distribution sizes must increase strictly", lineNumber, line);
    }
    result.points.push_back(p);
  }
  // A file with fewer valid points than its count is refused.
  if (static_cast<long>(result.points.size()) < count) return refused(kWrongPointCount);
  return result;
}

bool smoothWeights(const std::vector<double>& sizes, std::vector<double>& weights) {
  return smoothUnimodal(sizes, weights, [&](int k) { return weights[k]; });
}

bool smoothVolumeWeights(const std::vector<double>& sizes, std::vector<double>& weights) {
  return smoothUnimodal(sizes, weights,
                        [&](int k) { return weights[k] * sizes[k] * sizes[k] * sizes[k]; });
}

// The integral of x^n times w over [a, b], where w runs linearly from wa to wb; any n above 2 is
// handled as 3. Example: n = 0, a = 0, b = 2, wa = 1, wb = 3 gives 2 * 4 / 2 = 4.
double linearWeightMoment(int n, double a, double b, double wa, double wb) {
  const double h = b - a;
  switch (n) {
    case 0: return h * (wb + wa) / 2.0;
    case 1: return h * ((2 * wb + wa) * b + (wb + 2 * wa) * a) / 6.0;
    case 2: return h * ((3 * wb + wa) * b * b + 2 * (wb + wa) * b * a + (wb + 3 * wa) * a * a) / 12.0;
    default:
      return 0.05 * h *
             ((4 * wb + wa) * b * b * b + (3 * wb + 2 * wa) * b * b * a + (2 * wb + 3 * wa) * b * a * a +
              (wb + 4 * wa) * a * a * a);
  }
}

// Fewer than two sizes give 0, and weights must be at least as long as sizes.
double trapezoidArea(const std::vector<double>& sizes, const std::vector<double>& weights) {
  double area = 0.0;
  for (size_t k = 1; k < sizes.size(); ++k) {
    area += linearWeightMoment(0, sizes[k - 1], sizes[k], weights[k - 1], weights[k]);
  }
  return area;
}

double volumeNorm(const std::vector<double>& sizes, const std::vector<double>& weights) {
  double norm = 0.0;
  for (size_t k = 1; k < sizes.size(); ++k) {
    norm += linearWeightMoment(3, sizes[k - 1], sizes[k], weights[k - 1], weights[k]);
  }
  return norm;
}

// The result is empty when the area is zero or not finite, or when any size or scaled weight is
// not finite.
std::string formatDistribution(const std::vector<SavedPoint>& points) {
  std::vector<double> sizes, weights;
  for (const SavedPoint& p : points) {
    sizes.push_back(p.size);
    weights.push_back(p.weight);
  }
  const double area = trapezoidArea(sizes, weights);
  if (!std::isfinite(area) || area == 0.0) return {};
  std::string text = std::to_string(points.size()) + "\n";
  char line[256];
  for (const SavedPoint& p : points) {
    // Each weight is made absolute and divided by the area of the signed weights: sizes 0, 2 with
    // weights 1, 3 give area 4, so 0.25 and 0.75 are written.
    const double weight = std::fabs(p.weight) / area;
    if (!std::isfinite(p.size) || !std::isfinite(weight)) return {};
    // Each line holds the four words that readPoint accepts, with an esd that is not finite
    // written as 0.
    std::snprintf(line, sizeof line, "%lf       %e         %d         %e\n", p.size, weight, p.refine ? 1 : 0,
                  std::isfinite(p.esd) ? p.esd : 0.0);
    text += line;
  }
  return text;
}

}  // namespace varn
