// The pieces of the thermal diffuse scattering series around a reflection of a face-centred
// cubic crystal: the lattice sums over the first eight coordination shells, the higher-order
// remainder, the triangle side of the surface term, the cut-off radii and the cubic anisotropy
// factor. Wave numbers are in 1/nm, lengths in nm.
//
// The shell sums are built once per reflection (their special-function values depend only on
// the lattice, the cut-off and the size) and then evaluated at each point inside the cut-off.
#pragma once

#include "UrbanDisplacement.h"

#include <array>

namespace varn {

constexpr int kNrShells = 8;
// The highest order of the series summed term by term; the orders above share its lattice sum.
constexpr int kHighestOrder = 5;
constexpr int kNrSeriesOrders = kHighestOrder - 1;  // orders 2 .. 5

// Lattice sums of orders 2 to 5 at distance v from the reflection, with cut-off q:
//   (q^2 - v^2)/2 + 1/(4 pi^2) sum_j w_j [cos(2 pi r_j v) - cos(2 pi r_j q)] c_j g_j^n / r_j^2,
// g_j = Si(2 pi r_j q) / (2 pi r_j q), c_j = 1 (Warren) or the common volume of a sphere of
// diameter D at distance r_j (Suortti).
class ShellSeries {
 public:
  static ShellSeries warren(double aNm, double cutoffPerNm);
  static ShellSeries suortti(double aNm, double cutoffPerNm, double sizeNm);

  // Element n-2 is the sum of order n.
  std::array<double, kNrSeriesOrders> sums(double v) const;

 private:
  ShellSeries(double aNm, double cutoffPerNm, double sizeNm);

  double cutoff;
  std::array<double, kNrShells> twoPiRadius{};
  std::array<double, kNrShells> cosAtCutoff{};
  std::array<std::array<double, kNrSeriesOrders>, kNrShells> weight{};
};

// The lattice sum of the elastic model (one value for every order):
//   (q^2 - rho^2)/2 + 1/(4 pi^2) sum_j w_j [cos(2 pi r_j rho) - cos(2 pi r_j q)] c_j / r_j^2 X_j / S
// with X_j the branch-weighted sine and cosine integrals between h and q.
class UrbanShellSeries {
 public:
  UrbanShellSeries(const UrbanElasticModel& model, double aNm);
  double sum(double rho) const;

 private:
  double cutoff;
  std::array<double, kNrShells> twoPiRadius{};
  std::array<double, kNrShells> cosAtCutoff{};
  std::array<double, kNrShells> weight{};
};

// sum over n > 5 of t^n / n! = (1 - Gamma(6, t)/Gamma(6)) e^t: the factor of the remainder
// that continues the series with the fifth-order lattice sum. NaN for a t that is not finite.
double higherOrderFactor(double t);

// The third side of the triangle with sides s and sHkl and the angle between them chosen so
// that the side is r: r when |s - sHkl| < r and such a triangle exists, NaN when none exists,
// |s - sHkl| when it is at least r.
double triangleSide(double s, double sHkl, double r);

// q_D = (3/(pi a^3) + 1/D^3)^(1/3): the Debye radius of the cell plus the size term.
double debyeCutoff(double aNm, double sizeNm);

// q_b = (((3/pi)^(1/3)/a - 3^(-1/3) (6/D) beta1/16)^3 + 1/D^3)^(1/3): the Debye radius reduced
// by the surface.
double surfaceCutoff(double aNm, double sizeNm, double beta1);

// BB ((h^2 + k^2) l^2 + h^2 k^2) / (h^2 + k^2 + l^2)^2 + AA.
double cubicAnisotropy(double h, double k, double l, double aa, double bb);

}  // namespace varn
