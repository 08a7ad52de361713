// The range an unlocked axis takes from the curves it shows.
#include "AutoScale.h"

#include "PlotCurve.h"

#include <cmath>
#include <limits>

AxisState autoScaledAxis(const std::vector<PlotCurve*>& curves, Plot::AxisIdentifier axis, bool logarithmic) {
  AxisState out;  // label stays empty: nothing in the program sets one
  if (curves.empty()) {
    out.min = 0;
    out.max = 1;
    out.ticks = 2;
    return out;
  }
  const double fallbackMin = logarithmic ? 0.1 : 0.0;
  const double fallbackMax = logarithmic ? 10.0 : 1.0;
  double lo = std::numeric_limits<double>::quiet_NaN();
  double hi = lo;
  for (const PlotCurve* curve : curves) {
    const CurveBounds b = curve->bounds(logarithmic);
    const double curveMin = axis == Plot::XAxis ? b.minX : b.minY;
    const double curveMax = axis == Plot::XAxis ? b.maxX : b.maxY;
    if ((std::isnan(lo) || curveMin < lo) && (!logarithmic || curveMin > 0)) {
      lo = curveMin;
    }
    if ((std::isnan(hi) || curveMax > hi) && (!logarithmic || curveMax > 0)) {
      hi = curveMax;
    }
    // The fall-back applies after every curve, so a curve that gives nothing pulls in the
    // default range.
    if (std::isnan(lo)) {
      lo = fallbackMin;
    }
    if (std::isnan(hi)) {
      hi = fallbackMax;
    }
  }
  out.scale = logarithmic ? 1 : 0;
  out.min = lo;
  out.max = hi;
  out.ticks = logarithmic ? -2 : 5;
  return out;
}
