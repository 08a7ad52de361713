// Size distributions given point by point in a text file: the file format, the weights'
// smoothing, the exact integrals of a weight that is linear between the points, and the file
// written back with the refined weights. Shared by the point-by-point size libraries.
//
// File format: the first line holds the count N alone; then lines, of which one whose first
// character is a blank, a tab, a form feed, a carriage return or a line feed is skipped, and
// every other is one point "size weight flag" (flag 0: the weight is fixed), optionally followed
// by the weight's esd as the file written back has it. The first N points are used; at least N
// must be there.
#pragma once

#include <string>
#include <vector>

namespace varn {

struct DistributionPoint {
  double size = 0.0;
  double weight = 0.0;
  bool refine = true;
};

// The points of a distribution file, or the reason it cannot be used (error not empty).
struct DistributionFile {
  std::vector<DistributionPoint> points;
  std::string error;
};

// The messages a script sees for a file that cannot be used.
inline constexpr const char* kDistributionFileMissing = "Input file for domain distribution not found.";
inline constexpr const char* kNegativePointCount = "Negative number of distribution points?";
inline constexpr const char* kWrongPointCount = "Wrong number of distribution points";

// Reads path strictly, so that a pattern or any other file is refused rather than read as a
// distribution (and later replaced by one): a first line that is not one integer alone, and any
// later line that is not a point, are refused with a message naming the line. Also refuses a
// file without points or with more than kMaxDistributionPoints, non-finite numbers, and sizes
// that do not increase strictly: the smoothing and the series divide by size differences.
DistributionFile readDistributionFile(const std::string& path);

// Makes the weights rise to their largest value and fall after it: a point whose slope from its
// left neighbour goes the wrong way takes that neighbour's weight. The peak is the last of equal
// maxima. Returns true when a weight changed.
bool smoothWeights(const std::vector<double>& sizes, std::vector<double>& weights);

// The same on the volume weights w D^3; a point that breaks the order takes its neighbour's
// weight w (not its volume weight).
bool smoothVolumeWeights(const std::vector<double>& sizes, std::vector<double>& weights);

// Integral over [a, b] of w(D) D^n, w linear from wa at a to wb at b, for n = 0 .. 3.
double linearWeightMoment(int n, double a, double b, double wa, double wb);

// Integral of the piecewise linear weight over the sizes (trapezoids).
double trapezoidArea(const std::vector<double>& sizes, const std::vector<double>& weights);

// Integral of w(D) D^3 over [D_0, D_(N-1)], w linear between the points.
double volumeNorm(const std::vector<double>& sizes, const std::vector<double>& weights);

// One point of the file written back: its size, weight, refine flag and esd.
struct SavedPoint {
  double size;
  double weight;
  bool refine;
  double esd;
};

// The text of the file written back: N, then per point the size, |weight|/area, the refine flag
// and the weight's esd, readable again as a distribution file. Empty when the weights cannot be
// normalised (an area that is zero or not finite, or a value that is not finite): writing such a
// file would destroy the user's distribution.
std::string formatDistribution(const std::vector<SavedPoint>& points);

}  // namespace varn
