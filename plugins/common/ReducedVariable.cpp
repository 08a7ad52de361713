// sin(theta)/lambda in one unit on every axis kind: a B factor and the point's reduced variable
// must agree in units whatever the data's axis.
#include "ReducedVariable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varn {

namespace {

constexpr double kOneOverFourPi = 0.25 * std::numbers::inv_pi;
constexpr double kAngstromPerNm = 10.0;

}  // namespace

bool hasReducedVariable(int space) {
  return space == kSpaceTwoTheta || space == kSpaceQAngstrom || space == kSpaceQNm || space == kSpaceS;
}

// c in 1/nm: sin(theta)/lambda on 2theta; q/(4 pi) for q; s/2 for s = 2 sin(theta)/lambda.
// A q in 1/A is 10 times the same q in 1/nm. The 1/A variable is a tenth of the 1/nm one.
ReducedVariable::ReducedVariable(int space, double wavelengthNm, ReducedUnit unit) : space_(space) {
  double perNm = 0.5;  // s
  switch (space) {
    case kSpaceTwoTheta: perNm = 1.0 / wavelengthNm; break;
    case kSpaceQAngstrom: perNm = kAngstromPerNm * kOneOverFourPi; break;
    case kSpaceQNm: perNm = kOneOverFourPi; break;
    default: break;
  }
  factor_ = unit == ReducedUnit::PerNm ? perNm : perNm / kAngstromPerNm;
}

double ReducedVariable::operator()(double x) const {
  return space_ == kSpaceTwoTheta ? factor_ * std::sin(x / 2.0) : factor_ * x;
}

bool ReducedVariable::window(double cLow, double cHigh, double& xLow, double& xHigh) const {
  if (!std::isfinite(factor_) || !(factor_ > 0.0) || !(cLow <= cHigh)) return false;
  const double low = cLow / factor_, high = cHigh / factor_;
  if (space_ == kSpaceTwoTheta) {
    // sin(x/2) rises over the owner's range -pi..pi; near +-1 asin is too steep to bound x
    // tightly, so the window stays open on that side.
    constexpr double kNearOne = 1.0 - 1e-6;
    xLow = low <= -kNearOne ? -INFINITY : 2.0 * std::asin(std::min(low, kNearOne));
    xHigh = high >= kNearOne ? INFINITY : 2.0 * std::asin(std::max(high, -kNearOne));
  } else {
    xLow = low;
    xHigh = high;
  }
  // Rounding of the bounds must never drop a point that is inside: widen them a little; the
  // model's own test decides at the edge.
  constexpr double kMargin = 1e-9;
  xLow -= kMargin * (1.0 + std::fabs(xLow));
  xHigh += kMargin * (1.0 + std::fabs(xHigh));
  return true;
}

}  // namespace varn
