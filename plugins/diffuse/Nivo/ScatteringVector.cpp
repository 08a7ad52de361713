// Abscissae to s and q.
#include "ScatteringVector.h"

#include "CException.h"

#include <cmath>
#include <numbers>

namespace varn {

namespace {
constexpr double kAngstromToNm = 10.0;  // q in 1/Angstrom is 10 times q in 1/nm
}  // namespace

ScatteringVector scatteringVector(double x, int space, double wavelengthNm) {
  constexpr double twoPi = 2.0 * std::numbers::pi;
  switch (space) {
    case kSpaceTwoTheta: {
      const double s = 2.0 * std::sin(x / 2.0) / wavelengthNm;
      return {s, twoPi * s};
    }
    case kSpaceQAngstrom: return {kAngstromToNm * x / twoPi, kAngstromToNm * x};
    case kSpaceQNm: return {x / twoPi, x};
    case kSpaceS: return {x, twoPi * x};
    default: THROW_CEXCEPTION("Nivo: data of axis kind %d are not small-angle data (2theta, q or s)", space);
  }
}

}  // namespace varn
