// Filling a component's values point by point, from each point's axis value or from its
// reduced variable sin(theta)/lambda.
#pragma once

#include "CBrowser.h"
#include "CVectorCOW.h"
#include "ReducedVariable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varn {

// Zeroes y, then y_i = value(x_i) at every kept point of b (x_i its first coordinate).
template <class Value>
void fillEachPoint(CVectorCOW& y, const CBrowser* b, Value value) {
  y.zero();
  const int n = std::min(b->getNrPoints(), y.getSize());
  for (int i = 0; i < n; ++i) y[i] = value(b->getPoint(i)[0]);
}

// Zeroes y, then sets y_i = value(c_i) at each kept point of b. A point whose c is not finite
// (a zero wavelength on 2theta) gets NaN, which the owner's check reports with the point.
template <class PointValue>
void fillPoints(CVectorCOW& y, const CBrowser* b, const ReducedVariable& reduced, PointValue value) {
  fillEachPoint(y, b, [&](double x) {
    const double c = reduced(x);
    return std::isfinite(c) ? value(c) : std::numeric_limits<double>::quiet_NaN();
  });
}

// As fillPoints for a value that is 0 wherever c is outside [cLow, cHigh]: the points outside
// are left at 0 without computing their c.
template <class PointValue>
void fillWindow(CVectorCOW& y, const CBrowser* b, const ReducedVariable& reduced, double cLow, double cHigh,
                PointValue value) {
  double xLow = 0.0, xHigh = 0.0;
  if (!reduced.window(cLow, cHigh, xLow, xHigh)) return fillPoints(y, b, reduced, value);
  fillEachPoint(y, b, [&](double x) {
    if (!(x >= xLow && x <= xHigh)) return 0.0;
    const double c = reduced(x);
    return std::isfinite(c) ? value(c) : std::numeric_limits<double>::quiet_NaN();
  });
}

}  // namespace varn
