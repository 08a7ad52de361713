// Volume-weighted coefficients straight from their definition, by GSL quadrature: for number
// density g and relative common volume v(x), x = L/D, zero from x = xEnd on,
//   A(L) = integral of g(D) D^3 v(L/D) dD over D > L/xEnd  /  integral of g(D) D^3 dD.
#pragma once

#include "../../support/Quadrature.h"

#include <functional>

namespace varn::test {

using Density = std::function<double(double)>;
using CommonVolume = std::function<double(double)>;

// The volume integral of g(D) D^3 v(L/D) over the crystallites larger than L/xEnd.
inline double volumeIntegral(const Density& g, const CommonVolume& v, double xEnd, double L) {
  if (L == 0.0) return integrateFrom(0.0, [&](double D) { return g(D) * D * D * D; });
  return integrateFrom(L / xEnd, [&](double D) { return g(D) * D * D * D * v(L / D); });
}

inline double volumeWeightedCoefficient(const Density& g, const CommonVolume& v, double xEnd, double L) {
  return volumeIntegral(g, v, xEnd, L) / volumeIntegral(g, v, xEnd, 0.0);
}

}  // namespace varn::test
