// One named series of points and the style it is drawn with.
#include "PlotCurve.h"

#include <cmath>
#include <limits>

namespace {

// A NaN value never replaces a number; with positiveOnly a value must be above 0.
void takeIfBelow(double& extreme, double value, bool positiveOnly) {
  if ((std::isnan(extreme) || value < extreme) && (!positiveOnly || value > 0)) {
    extreme = value;
  }
}

void takeIfAbove(double& extreme, double value, bool positiveOnly) {
  if ((std::isnan(extreme) || value > extreme) && (!positiveOnly || value > 0)) {
    extreme = value;
  }
}

}  // namespace

PlotCurve::PlotCurve(QObject* parent) : QObject(parent) {}

void PlotCurve::addPoint(double x, double y) {
  points.emplace_back(x, y);
  emit changed();
}

void PlotCurve::setData(const double* x, const double* y, int count) {
  std::vector<QPointF> fresh;
  if (count > 0 && x && y) {
    fresh.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      fresh.emplace_back(x[i], y[i]);
    }
  }
  points.swap(fresh);  // the old block goes with `fresh`, so no spare capacity stays
  emit changed();
}

CurveBounds PlotCurve::bounds(bool positiveOnly) const {
  if (points.empty()) {
    return positiveOnly ? CurveBounds{0.1, 10, 0.1, 10} : CurveBounds{0, 0, 0, 0};
  }
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  CurveBounds b{nan, nan, nan, nan};
  for (const QPointF& p : points) {
    takeIfBelow(b.minX, p.x(), positiveOnly);
    takeIfAbove(b.maxX, p.x(), positiveOnly);
    takeIfBelow(b.minY, p.y(), positiveOnly);
    takeIfAbove(b.maxY, p.y(), positiveOnly);
  }
  return b;
}
