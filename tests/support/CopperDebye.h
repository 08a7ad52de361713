// The reference of the fcc lattice-dynamics tests: the Debye-model B of copper from the Debye
// formula, and a bulk copper crystal whose one sound velocity gives the same Debye temperature.
#pragma once

#include <gsl/gsl_sf_debye.h>

#include <cmath>
#include <numbers>

namespace varn::test::copper {

// SI defining constants (exact).
constexpr double kPlanckJs = 6.62607015e-34;
constexpr double kBoltzmannJPerK = 1.380649e-23;
constexpr double kAvogadroPerMol = 6.02214076e23;

// Copper: fcc with a = 0.3615 nm (4 atoms per cell), standard atomic weight 63.546 g/mol, and
// the Debye temperature 343 K that the thermal-factor tests use.
constexpr double kCellNm = 0.3615;
constexpr double kAtomsPerNm3 = 4.0 / (kCellNm * kCellNm * kCellNm);
constexpr double kWeight = 63.546;
constexpr double kDebyeK = 343.0;

// The one sound velocity of a Debye solid: k_B Theta = hbar v k_D with k_D = (6 pi^2 n)^(1/3).
inline double debyeVelocityMps(double thetaK, double atomsPerNm3) {
  const double hbar = kPlanckJs / (2.0 * std::numbers::pi);
  const double debyeWaveNumberPerM = std::cbrt(6.0 * std::numbers::pi * std::numbers::pi * atomsPerNm3 * 1e27);
  return kBoltzmannJPerK * thetaK / (hbar * debyeWaveNumberPerM);
}

// B = 6 h^2 T / (m k_B Theta^2) (D1(x) + x/4) with x = Theta/T, in A^2 (Debye-Waller factor
// of a Debye solid, zero-point motion included).
inline double debyeBA2(double thetaK, double temperatureK, double weight) {
  const double x = thetaK / temperatureK;
  const double atomKg = weight / 1000.0 / kAvogadroPerMol;
  const double bM2 = 6.0 * kPlanckJs * kPlanckJs * temperatureK /
                     (atomKg * kBoltzmannJPerK * thetaK * thetaK) * (gsl_sf_debye_1(x) + x / 4.0);
  return bM2 * 1e20;
}

// The arguments of the elastic model for a bulk crystal: crystallite and box 10 um across (their
// surface and box terms change B by a few 1e-4), all three branches at the Debye velocity.
struct ElasticCrystal {
  double natoms, dNm, boxNm, clMps, clOverCt;
};

inline ElasticCrystal bulkCrystal() {
  const double dNm = 1e4;
  return {kAtomsPerNm3 * std::numbers::pi / 6.0 * dNm * dNm * dNm, dNm, dNm,
          debyeVelocityMps(kDebyeK, kAtomsPerNm3), 1.0};
}

// Temperatures well above Theta, where the classical elastic model and the Debye formula meet:
// the zero-point share of B is (x^2/36) of it, 0.5% at 800 K.
constexpr double kHighTemperaturesK[] = {800.0, 1300.0};

// The models may differ from the Debye B by their finite crystal (1e-4) and the zero-point term.
constexpr double kDebyeLimitRelative = 0.02;

}  // namespace varn::test::copper
