// sin(theta)/lambda in one unit on every axis kind: the thermal factors' B and the point's
// reduced variable must agree in units whatever the data's axis.
#include "ThermalFactor.h"

#include "CException.h"

#include <cmath>
#include <numbers>

namespace varn::aberrations {

ReducedVariable::ReducedVariable(int space, double lambdaNm, const char* scriptName)
    : space_(space), lambdaNm_(lambdaNm) {
  if (space != kSpaceTwoTheta && space != kSpaceQAngstrom && space != kSpaceQNm && space != kSpaceS) {
    THROW_CEXCEPTION("%s: no sin(theta)/lambda for points of axis kind %d (2theta, q or s expected)",
                     scriptName, space);
  }
}

double ReducedVariable::perNm(double x) const {
  constexpr double fourPi = 4.0 * std::numbers::pi;
  switch (space_) {
    case kSpaceTwoTheta: return std::sin(x / 2.0) / lambdaNm_;
    case kSpaceQAngstrom: return kAngstromsPerNm * x / fourPi;
    case kSpaceQNm: return x / fourPi;
    default: return x / 2.0;  // s
  }
}

}  // namespace varn::aberrations
