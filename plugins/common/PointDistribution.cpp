// Distribution files, weight smoothing and the integrals of piecewise linear weights.
#include "PointDistribution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace varn {
namespace {

bool isSkippedLine(const std::string& line) {
  return line.empty() || std::strchr(" \t\f\r\n", line[0]) != nullptr;
}

DistributionFile refused(std::string error) {
  DistributionFile result;
  result.error = std::move(error);
  return result;
}

DistributionFile refusedLine(const char* what, int lineNumber, const std::string& line) {
  char head[160];
  std::snprintf(head, sizeof head, "%s in line %d of the distribution file: ", what, lineNumber);
  return refused(head + line);
}

// The slope rule shared by both smoothings: value[k] is what the order is judged on.
template <class Value>
bool smoothUnimodal(const std::vector<double>& sizes, std::vector<double>& weights, Value value) {
  const int n = static_cast<int>(weights.size());
  if (n < 2) return false;
  int peak = 0;
  for (int k = 1; k < n; ++k) {
    if (value(k) >= value(peak)) peak = k;
  }
  bool changed = false;
  auto slope = [&](int k) { return (value(k) - value(k - 1)) / (sizes[k] - sizes[k - 1]); };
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(kDistributionFileMissing);
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();

  char* afterCount = nullptr;
  const long count = std::strtol(text.c_str(), &afterCount, 10);
  if (afterCount == text.c_str()) return refused(kWrongPointCount);
  if (count < 0) return refused(kNegativePointCount);
  if (count == 0) return refused("The distribution file holds no point");

  // What follows the count on its line is read as a line of its own (it is skipped when it
  // starts with a blank or ends there).
  DistributionFile result;
  std::istringstream lines{std::string(afterCount)};
  std::string line;
  int lineNumber = 0;
  while (static_cast<long>(result.points.size()) < count && std::getline(lines, line)) {
    ++lineNumber;
    if (isSkippedLine(line)) continue;
    DistributionPoint p;
    int flag = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %d", &p.size, &p.weight, &flag) != 3) {
      return refusedLine("Bad distribution point", lineNumber, line);
    }
    if (!std::isfinite(p.size) || !std::isfinite(p.weight)) {
      return refusedLine("Distribution point is not finite", lineNumber, line);
    }
    if (!result.points.empty() && !(p.size > result.points.back().size)) {
      return refusedLine("Distribution sizes must increase strictly", lineNumber, line);
    }
    p.refine = flag != 0;
    result.points.push_back(p);
  }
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
    const double weight = std::fabs(p.weight) / area;
    if (!std::isfinite(p.size) || !std::isfinite(weight)) return {};
    std::snprintf(line, sizeof line, "%lf       %e         %d         %e\n", p.size, weight, p.refine ? 1 : 0,
                  std::isfinite(p.esd) ? p.esd : 0.0);
    text += line;
  }
  return text;
}

}  // namespace varn
