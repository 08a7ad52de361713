// Lattice sums, remainder, triangle side, cut-offs and anisotropy of the thermal series.
#include "ThermalSeries.h"

#include "CException.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_math.h>
#include <gsl/gsl_sf_expint.h>
#include <gsl/gsl_sf_gamma.h>

#include <cmath>
#include <limits>

namespace varn {

namespace {

// Neighbour counts of the first eight shells of the fcc lattice; shell j has radius a sqrt(j/2).
constexpr int kShellCounts[kNrShells] = {12, 6, 24, 12, 24, 8, 48, 6};
constexpr double kOneOverFourPiSquared = 0.025330295910584444;
constexpr double kThreeOverPi = 0.954929658551372;
constexpr double kOneSixteenth = 0.0625;
constexpr double kFirstRemainderOrder = kHighestOrder + 1;

double shellRadius(double aNm, int j) { return aNm * std::sqrt((j + 1) / 2.0); }

// Overlap of a sphere of diameter D with its copy shifted by r, over the sphere's volume.
double commonVolume(double r, double sizeNm) {
  const double x = r / sizeNm;
  return 1.0 - 1.5 * x + 0.5 * x * x * x;
}

double checked(int status, const gsl_sf_result& result, const char* what, double x) {
  if (status != GSL_SUCCESS) {
    THROW_CEXCEPTION("Calor: %s(%g) failed: %s", what, x, gsl_strerror(status));
  }
  return result.val;
}

double sineIntegral(double x) {
  gsl_sf_result r;
  return checked(gsl_sf_Si_e(x, &r), r, "Si", x);
}

double cosineIntegral(double x) {
  gsl_sf_result r;
  return checked(gsl_sf_Ci_e(x, &r), r, "Ci", x);
}

double sinc(double z) { return z == 0.0 ? 1.0 : std::sin(z) / z; }

// cos(2 pi r_j v) for the eight shells. Shells 4 and 8 lie at twice the radii of shells 1 and
// 2 (a sqrt(2) and 2a), so their cosines follow by doubling the angle: six cosines a point.
std::array<double, kNrShells> shellCosines(const std::array<double, kNrShells>& twoPiRadius, double v) {
  std::array<double, kNrShells> c;
  for (int j : {0, 1, 2, 4, 5, 6}) c[j] = std::cos(twoPiRadius[j] * v);
  c[3] = 2.0 * c[0] * c[0] - 1.0;
  c[7] = 2.0 * c[1] * c[1] - 1.0;
  return c;
}

}  // namespace

ShellSeries::ShellSeries(double aNm, double cutoffPerNm, double sizeNm) : cutoff(cutoffPerNm) {
  for (int j = 0; j < kNrShells; ++j) {
    const double r = shellRadius(aNm, j);
    twoPiRadius[j] = 2.0 * M_PI * r;
    cosAtCutoff[j] = std::cos(twoPiRadius[j] * cutoffPerNm);
    const double z = twoPiRadius[j] * cutoffPerNm;
    const double g = sineIntegral(z) / z;
    const double shell = kShellCounts[j] * kOneOverFourPiSquared / (r * r) *
                         (sizeNm > 0.0 ? commonVolume(r, sizeNm) : 1.0);
    for (int n = 2; n <= kHighestOrder; ++n) weight[j][n - 2] = shell * gsl_pow_int(g, n);
  }
}

ShellSeries ShellSeries::warren(double aNm, double cutoffPerNm) {
  return ShellSeries(aNm, cutoffPerNm, 0.0);
}

ShellSeries ShellSeries::suortti(double aNm, double cutoffPerNm, double sizeNm) {
  return ShellSeries(aNm, cutoffPerNm, sizeNm);
}

std::array<double, kNrSeriesOrders> ShellSeries::sums(double v) const {
  const double base = (cutoff * cutoff - v * v) / 2.0;
  std::array<double, kNrSeriesOrders> out;
  out.fill(base);
  const std::array<double, kNrShells> cosines = shellCosines(twoPiRadius, v);
  for (int j = 0; j < kNrShells; ++j) {
    const double difference = cosines[j] - cosAtCutoff[j];
    for (int n = 0; n < kNrSeriesOrders; ++n) out[n] += weight[j][n] * difference;
  }
  return out;
}

UrbanShellSeries::UrbanShellSeries(const UrbanElasticModel& m, double aNm) : cutoff(m.cutoffPerNm) {
  const double q = m.cutoffPerNm, h = m.boxWaveNumberPerNm, d = m.sizeNm;
  for (int j = 0; j < kNrShells; ++j) {
    const double r = shellRadius(aNm, j);
    twoPiRadius[j] = 2.0 * M_PI * r;
    cosAtCutoff[j] = std::cos(twoPiRadius[j] * q);
    const double z1 = twoPiRadius[j] * q, z2 = twoPiRadius[j] * h;
    // The surface and volume branches of the mode density, each between h and q.
    const double x = m.mu2 * (6.0 / d) * M_PI_2 *
                         (cosineIntegral(z1) - sinc(z1) - cosineIntegral(z2) + sinc(z2)) +
                     4.0 * M_PI * m.mu3 * (sineIntegral(z1) - sineIntegral(z2)) / twoPiRadius[j];
    weight[j] = kShellCounts[j] * kOneOverFourPiSquared * commonVolume(r, d) / (r * r) * x /
                m.modeSumPerNm;
  }
}

double UrbanShellSeries::sum(double rho) const {
  double out = (cutoff * cutoff - rho * rho) / 2.0;
  const std::array<double, kNrShells> cosines = shellCosines(twoPiRadius, rho);
  for (int j = 0; j < kNrShells; ++j) out += weight[j] * (cosines[j] - cosAtCutoff[j]);
  return out;
}

double higherOrderFactor(double t) {
  if (!std::isfinite(t)) return std::numeric_limits<double>::quiet_NaN();
  // 1 - Gamma(6, t)/Gamma(6) is the regularised lower incomplete gamma P(6, t); GSL's P keeps
  // its precision for small t, where 1 - Q would cancel to rounding noise.
  gsl_sf_result p;
  return checked(gsl_sf_gamma_inc_P_e(kFirstRemainderOrder, t, &p), p, "P(6, t) at t", t) *
         std::exp(t);
}

double triangleSide(double s, double sHkl, double r) {
  const double delta = std::fabs(s - sHkl);
  if (!(delta < r)) return delta;
  // The law of cosines with the angle between s and sHkl that makes the third side r; the
  // angle exists only while 4 r^2 sHkl^2 >= (sHkl^2 - s^2 + r^2)^2.
  const double a = sHkl * sHkl - s * s + r * r;
  const double height = 4.0 * r * r * sHkl * sHkl - a * a;
  if (height < 0.0) return std::numeric_limits<double>::quiet_NaN();
  const double phi = std::atan2(std::sqrt(height), s * s + sHkl * sHkl - r * r);
  return std::sqrt(s * s + sHkl * sHkl - 2.0 * s * sHkl * std::cos(phi));
}

double debyeCutoff(double aNm, double sizeNm) {
  const double cell = std::cbrt(kThreeOverPi) / aNm;
  return std::cbrt(cell * cell * cell + 1.0 / (sizeNm * sizeNm * sizeNm));
}

double surfaceCutoff(double aNm, double sizeNm, double beta1) {
  const double reduced =
      std::cbrt(kThreeOverPi) / aNm - (6.0 / sizeNm) * beta1 * kOneSixteenth / std::cbrt(3.0);
  return std::cbrt(reduced * reduced * reduced + 1.0 / (sizeNm * sizeNm * sizeNm));
}

double cubicAnisotropy(double h, double k, double l, double aa, double bb) {
  const double h2 = h * h, k2 = k * k, l2 = l * l;
  const double sum = h2 + k2 + l2;
  return bb * ((h2 + k2) * l2 + h2 * k2) / (sum * sum) + aa;
}

}  // namespace varn
