// From axis values to pixel offsets and back, and where an axis puts its ticks.
#pragma once

#include "AxisState.h"
#include "Plot.h"

#include <QString>
#include <optional>
#include <vector>

// The range that mapping and ticks use: a range narrower than one double epsilon is widened
// around its value (to [-0.5, 0.5] at zero, else by 5 % of the value each way).
struct AxisRange {
  double lo;
  double hi;
};
AxisRange shownRange(const AxisState& axis);

// Offsets from the low end of the plot area: x pixel = left + offset, y pixel = bottom - offset.
class AxisMapping {
public:
  AxisMapping(const AxisState& axis, int extentPx);

  // The exact offset of a value; empty when it is not a finite number.
  std::optional<double> offset(double value) const;
  // The value at an offset from the low end (the inverse of offset()).
  double valueAt(double offsetPx) const;

private:
  bool logarithmic;
  AxisRange range;
  double extent;
  double logMin = 0;  // log10 of the low end
  double logSpan = 1; // decades across the plot area
};

// Tick values in drawing order. A linear axis aims at about |ticks| intervals (0 gives no
// ticks, more than 10 the densest step there is); on a logarithmic axis a negative count gives
// sub-ticks every -10/ticks multiples of a decade (below -10 counts as -10) and a positive one a
// tick every `ticks` decades. The y axis starts one decade lower than the x axis.
std::vector<double> axisTicks(const AxisState& axis, Plot::AxisIdentifier which);

// A tick label in the axis's notation, with a point as decimal separator.
QString tickLabel(double value, const AxisState& axis);
