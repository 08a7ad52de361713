// The typical pattern the benchmarks time: 2theta 20..150 degrees in 0.01 degree steps (13,001
// points), copper K-alpha1 and K-alpha2, and the first 20 reflections of a cubic phase.
#pragma once

#include "Geometry.h"

#include <vector>

namespace bench {

constexpr double kKAlpha1Nm = 0.15405929;
constexpr double kKAlpha2Nm = 0.15444274;
constexpr int kNrReflections = 20;
constexpr int kNrPoints = 13001;

inline std::vector<double> twoThetaPoints() {
  std::vector<double> x;
  for (int i = 0; i < kNrPoints; ++i) x.push_back(20.0 + 0.01 * i);
  return x;
}

// The first kNrReflections reflections, one per distinct h^2 + k^2 + l^2 (h >= k >= l >= 0);
// with fccOnly, only those whose indices are all even or all odd.
inline std::vector<varn::Hkl> cubicReflections(bool fccOnly = false) {
  std::vector<varn::Hkl> found;
  for (int sum = 1; static_cast<int>(found.size()) < kNrReflections; ++sum) {
    bool placed = false;
    for (int h = 0; h * h <= sum && !placed; ++h) {
      for (int k = 0; k <= h && !placed; ++k) {
        for (int l = 0; l <= k && !placed; ++l) {
          const bool mixed = (h % 2 != k % 2) || (k % 2 != l % 2);
          if (h * h + k * k + l * l == sum && !(fccOnly && mixed)) {
            found.push_back({double(h), double(k), double(l)});
            placed = true;
          }
        }
      }
    }
  }
  return found;
}

}  // namespace bench
