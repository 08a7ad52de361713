// From axis values to pixel offsets and back, and where an axis puts its ticks.
#include "AxisTransform.h"

#include <cmath>
#include <cstdlib>

namespace {

// Every tick loop ends: an axis never draws more than this, whatever rounding does to a step.
constexpr std::size_t kMaxTicks = 1000;
constexpr int kMaxLinearTicks = 10;  // the step search goes no finer than a tenth of a decade
constexpr int kMinLogTicks = -10;    // -10 / ticks must stay at least 1

bool finiteRange(AxisRange r) { return std::isfinite(r.lo) && std::isfinite(r.hi); }

double logLow(double lo) { return lo > Plot::kEmptyRange ? std::log10(lo) : 0.0; }

double logSpanOf(AxisRange r) {
  const double logHigh = r.hi > Plot::kEmptyRange ? std::log10(r.hi) : 1.0;
  const double span = logHigh - logLow(r.lo);
  return std::fabs(span) < Plot::kEmptyRange ? 1.0 : span;
}

// 10^power exactly for the powers a double holds exactly, the reciprocal for negative ones.
double powerOfTen(double power) { return power >= 0 ? std::pow(10.0, power) : 1.0 / std::pow(10.0, -power); }

// Adds a tick and says whether the loop may go on: the next value must move forwards.
bool keep(std::vector<double>& ticks, double value) {
  ticks.push_back(value);
  return ticks.size() < kMaxTicks;
}

std::vector<double> linearTicks(AxisRange r, int count) {
  std::vector<double> ticks;
  const int n = static_cast<int>(std::min(std::llabs(count), static_cast<long long>(kMaxLinearTicks)));
  const double span = r.hi - r.lo;
  if (n == 0 || !(span > 0)) {
    return ticks;
  }
  // Start from the decade of the span and move by tenths of it until about n intervals fit.
  const double p = std::floor(std::log10(span));
  double d = std::pow(10.0, p);
  const double e = std::pow(10.0, p - 1);
  while (span / d < n && d - e >= 0.5 * e) {
    d = d - e;
  }
  while (span / d > n) {
    d = d + e;
  }
  const double step = std::ceil(d / e) * e;
  double v = std::ceil(r.lo / step) * step;
  while (v <= r.hi) {
    if (!keep(ticks, v)) {
      break;
    }
    const double next = std::floor((v + 1.01 * step) / step) * step;
    if (!(next > v)) {
      break;
    }
    v = next;
  }
  return ticks;
}

std::vector<double> logarithmicTicks(AxisRange r, int count, Plot::AxisIdentifier which) {
  std::vector<double> ticks;
  const int t = std::max(count, kMinLogTicks);
  const int m = t < 0 ? -10 / t : 1;
  const double logMin = logLow(r.lo);
  double f = std::floor(logMin) - (which == Plot::YAxis ? 1 : 0);
  double p = powerOfTen(f);
  double v = std::ceil(std::pow(10.0, logMin) / p) * p;
  // Each pass moves v forwards or to the next decade, so the bound only guards rounding.
  for (std::size_t pass = 0; v <= r.hi && pass < 20 * kMaxTicks; ++pass) {
    double next;
    if (v <= 0) {
      next = std::floor((v + 1.01 * m * p) / p) * p;
    } else if (v / p >= 10 || t > 0) {
      f = t > 0 ? f + t : f + 1;
      p = powerOfTen(f);
      if (p > r.hi) {
        break;
      }
      if (r.lo > p) {
        next = std::floor(1 + 1.01 * m) * p;
      } else {
        if (!keep(ticks, p)) {
          break;
        }
        next = 0;
      }
      v = next;
      continue;
    } else {
      if (!keep(ticks, v)) {
        break;
      }
      next = std::floor((v + 1.01 * m * p) / p) * p;
    }
    if (!(next > v)) {
      break;
    }
    v = next;
  }
  return ticks;
}

}  // namespace

AxisRange shownRange(const AxisState& axis) {
  if (std::fabs(axis.max - axis.min) < Plot::kEmptyRange) {
    if (std::fabs(axis.min) < Plot::kEmptyRange) {
      return {-0.5, 0.5};
    }
    return {axis.min - 0.05 * std::fabs(axis.min), axis.min + 0.05 * std::fabs(axis.min)};
  }
  return {axis.min, axis.max};
}

AxisMapping::AxisMapping(const AxisState& axis, int extentPx)
    : logarithmic(axis.scale == 1), range(shownRange(axis)), extent(extentPx) {
  if (logarithmic) {
    logMin = logLow(range.lo);
    logSpan = logSpanOf(range);
  }
}

std::optional<double> AxisMapping::offset(double value) const {
  if (std::isnan(value)) {
    return std::nullopt;  // neither above nor at most 0 on a log axis: no place at all
  }
  double t;
  if (logarithmic) {
    t = value > 0 ? (std::log10(value) - logMin) * extent / logSpan : 0.0;
  } else {
    t = (value - range.lo) * (extent / (range.hi - range.lo));
  }
  if (!std::isfinite(t)) {
    return std::nullopt;
  }
  return t;
}

double AxisMapping::valueAt(double offsetPx) const {
  if (logarithmic) {
    return std::pow(10.0, offsetPx / extent * logSpan + logMin);
  }
  return range.lo + offsetPx / (extent / (range.hi - range.lo));
}

std::vector<double> axisTicks(const AxisState& axis, Plot::AxisIdentifier which) {
  const AxisRange r = shownRange(axis);
  if (!finiteRange(r)) {
    return {};
  }
  switch (axis.scale) {
    case 0:
      return linearTicks(r, axis.ticks);
    case 1:
      return logarithmicTicks(r, axis.ticks, which);
    default:
      return {};
  }
}

QString tickLabel(double value, const AxisState& axis) {
  const char notation = axis.format == 1 ? 'f' : axis.format == 2 ? 'e' : 'g';
  // QString::number always writes the C locale: a point, no grouping.
  return QString::number(value, notation, axis.precision < 0 ? 6 : axis.precision);
}
