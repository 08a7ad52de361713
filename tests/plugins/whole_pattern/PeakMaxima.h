// Peak positions read off a sampled curve, for the position checks of the computation tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Local maxima above a tenth of the largest value, each refined by the parabola through it
// and its two neighbours (x must be evenly spaced).
inline std::vector<double> maxima(const std::vector<double>& x, const std::vector<double>& y) {
  const double top = *std::max_element(y.begin(), y.end());
  std::vector<double> found;
  for (std::size_t i = 1; i + 1 < y.size(); ++i) {
    if (y[i] > 0.1 * top && y[i] > y[i - 1] && y[i] >= y[i + 1]) {
      const double curvature = y[i - 1] - 2 * y[i] + y[i + 1];
      found.push_back(x[i] + 0.5 * (x[1] - x[0]) * (y[i - 1] - y[i + 1]) / curvature);
    }
  }
  return found;
}
