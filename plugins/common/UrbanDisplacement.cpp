// The elastic model of a small fcc crystallite and its displacement coefficient.
#include "UrbanDisplacement.h"

#include "CException.h"

#include <gsl/gsl_math.h>

#include <cmath>

namespace varn {

namespace {

constexpr double kPiOver6 = 0.5235987755982988;
constexpr double kPiOver12 = 0.2617993877991494;
constexpr double kFourPiOver9 = 1.3962634015954636;
constexpr double kThreeOverFourPi = 0.238732414637843;

// A length that must be finite and non-zero; its magnitude is used.
double positiveLength(double value, const char* name) {
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude) || magnitude == 0.0) {
    THROW_CEXCEPTION("Urban elastic model: %s must be finite and non-zero, got %g", name, value);
  }
  return magnitude;
}

double finiteMagnitude(double value, const char* name) {
  if (!std::isfinite(value)) {
    THROW_CEXCEPTION("Urban elastic model: %s must be finite, got %g", name, value);
  }
  return std::fabs(value);
}

}  // namespace

double branchMomentRatio(int n, double x) {
  // gsl_pow_int squares repeatedly and takes the reciprocal for negative n.
  return (2.0 * gsl_pow_int(x, n) + 1.0) / std::pow((2.0 * x * x + 1.0) / 3.0, n / 2.0);
}

UrbanElasticModel urbanElasticModel(double natoms, double dAverageNm, double boxSizeNm,
                                    double clMps, double clOverCt) {
  UrbanElasticModel m;
  const double n = finiteMagnitude(natoms, "N atoms");
  const double d = positiveLength(dAverageNm, "Daverage");
  const double boxNm = positiveLength(boxSizeNm, "box size");
  const double cl = finiteMagnitude(clMps, "cl");
  const double r = finiteMagnitude(clOverCt, "cl/ct");

  // Step 1: the box wave number, the atom density of a sphere of diameter D, the branch moments.
  m.sizeNm = d;
  m.boxWaveNumberPerNm = 1.0 / boxNm;
  m.atomDensityPerNm3 = n / (kPiOver6 * d * d * d);
  m.effectiveVelocityMps = cl * std::sqrt(3.0 / (2.0 * r * r + 1.0));
  m.mu2 = branchMomentRatio(2, r);
  m.mu3 = branchMomentRatio(3, r);
  const double h = m.boxWaveNumberPerNm;
  const double surfacePerNm = 6.0 / d;  // surface over volume of the sphere

  // Step 2: the mode count below h plus the atom density.
  const double modes = m.mu2 * h * h * surfacePerNm * kPiOver12 + h * h * h * m.mu3 * kFourPiOver9 +
                       m.atomDensityPerNm3;

  // Step 3: the Debye radius of that count, corrected for the surface. The exponent 2/3 on R0
  // makes the correction term carry units (nm^(4/3)); it is kept as the model defines it, with
  // every length in nm.
  const double r0 = std::cbrt(modes * kThreeOverFourPi);
  const double p2 = (2.0 * r * r + 1.0) / 3.0;
  const double p3 = (2.0 * r * r * r + 1.0) / 3.0;
  m.cutoffPerNm = (1.0 - (p2 / std::pow(p3, 2.0 / 3.0)) * std::pow(r0, 2.0 / 3.0) * M_PI *
                             surfacePerNm / (12.0 * modes)) *
                  (std::sqrt(p2) / std::cbrt(p3)) * r0;
  // Below h the box has no modes: a cut-off at or below it leaves nothing to sum.
  if (!std::isfinite(m.cutoffPerNm) || m.cutoffPerNm <= h) {
    THROW_CEXCEPTION("Urban elastic model: the cut-off %g 1/nm is not above 1/(box size) = %g 1/nm "
                     "(Daverage %g nm, box size %g nm)", m.cutoffPerNm, h, d, boxNm);
  }

  // Step 4: the 1/k^2-weighted mode count from h to q (surface and volume terms).
  m.modeSumPerNm = m.mu2 * std::log(m.cutoffPerNm / h) * surfacePerNm * M_PI_2 +
                   4.0 * M_PI * (m.cutoffPerNm - h) * m.mu3;
  if (!std::isfinite(m.modeSumPerNm)) {
    THROW_CEXCEPTION("Urban elastic model: the mode sum is %g", m.modeSumPerNm);
  }
  return m;
}

double urbanDisplacementNm2(const UrbanElasticModel& m, double temperatureK, double atomicWeight) {
  const double t = finiteMagnitude(temperatureK, "Tcurr");
  if (!std::isfinite(atomicWeight) || atomicWeight <= 0.0) {
    THROW_CEXCEPTION("Urban elastic model: the atomic weight must be positive, got %g",
                     atomicWeight);
  }
  if (!(m.atomDensityPerNm3 > 0.0)) {
    THROW_CEXCEPTION("Urban elastic model: N atoms must be non-zero for a displacement coefficient");
  }
  if (!(m.effectiveVelocityMps > 0.0)) {
    THROW_CEXCEPTION("Urban elastic model: cl must be non-zero for a displacement coefficient");
  }
  // Equipartition: R T / M (m^2/s^2) over v_eff^2 is dimensionless, S / n_v is in nm^2.
  // 2 T R S / (n_v v_eff^2 M) is 8 pi^2 <|u|^2>, the displacement summed over the three
  // directions; B of a Debye-Waller factor is 8 pi^2 <u_x^2>, one direction: a third of it.
  const double b = 2.0 * t * kGasConstantJPerKmolK * m.modeSumPerNm /
                   (3.0 * m.atomDensityPerNm3 * m.effectiveVelocityMps * m.effectiveVelocityMps *
                    atomicWeight);
  if (!std::isfinite(b)) {
    THROW_CEXCEPTION("Urban elastic model: the displacement coefficient is %g", b);
  }
  return b;
}

double urbanDisplacementNm2(double natoms, double dAverageNm, double boxSizeNm, double clMps,
                            double clOverCt, double temperatureK, double atomicWeight) {
  return urbanDisplacementNm2(urbanElasticModel(natoms, dAverageNm, boxSizeNm, clMps, clOverCt),
                              temperatureK, atomicWeight);
}

}  // namespace varn
