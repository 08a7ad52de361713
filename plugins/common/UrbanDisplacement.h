// The elastic model of a small face-centred cubic crystallite in a box of neighbours, and the
// isotropic displacement coefficient B it gives at a temperature.
//
// Inputs (magnitudes are used, signs are dropped):
//   natoms          number of atoms in the crystallite (dimensionless)
//   dAverageNm      crystallite diameter D, nm
//   boxSizeNm       box size Lb, nm (h = 1/Lb is the smallest wave number, 1/nm)
//   clMps           longitudinal sound velocity cl, m/s
//   clOverCt        ratio of longitudinal to transverse sound velocity (dimensionless)
//   temperatureK    temperature T, K
//   atomicWeight    atomic weight M, g/mol (= kg/kmol)
// Output: B in nm^2, the coefficient of exp(-2 B (sin theta / lambda)^2) with lambda in nm
// (multiply by 100 for A^2).
//
// The functions throw CException when an input is outside the model's domain: a size or box
// size that is zero or not finite, any input that is not finite, a cut-off that is not above 1/(box size);
// for B also zero atoms, a zero cl or an atomic weight that is not positive.
#pragma once

namespace varn {

// Gas constant in J/(kmol K): Boltzmann constant 1.3806505e-23 J/K times Avogadro constant
// 6.02214179e23 /mol times 1000, so that R T / M with M in g/mol is in m^2/s^2.
constexpr double kGasConstantJPerKmolK = 8314.473073434396;

// (2 x^n + 1) / ((2 x^2 + 1)/3)^(n/2): the n-th moment of the three acoustic branches
// relative to the effective velocity, for x = cl/ct. branchMomentRatio(2, x) is 3.
double branchMomentRatio(int n, double x);

// Steps 1 to 4 of the elastic model: what the displacement coefficient and the thermal diffuse
// scattering around a reflection both need.
struct UrbanElasticModel {
  double sizeNm = 0.0;                   // D
  double boxWaveNumberPerNm = 0.0;       // h = 1/Lb
  double atomDensityPerNm3 = 0.0;        // n_v = N / (pi D^3 / 6)
  double effectiveVelocityMps = 0.0;     // v_eff = cl sqrt(3 / (2 r^2 + 1))
  double mu2 = 0.0;                      // branchMomentRatio(2, r)
  double mu3 = 0.0;                      // branchMomentRatio(3, r)
  double cutoffPerNm = 0.0;              // q, the cut-off wave number
  double modeSumPerNm = 0.0;             // S, the 1/k^2-weighted mode count from h to q
};

UrbanElasticModel urbanElasticModel(double natoms, double dAverageNm, double boxSizeNm,
                                    double clMps, double clOverCt);

// Step 5: B = 2 T R S / (3 n_v v_eff^2 M), in nm^2 (one direction's mean-square displacement).
double urbanDisplacementNm2(const UrbanElasticModel& model, double temperatureK,
                            double atomicWeight);

// Steps 1 to 5 in one call, in nm^2.
double urbanDisplacementNm2(double natoms, double dAverageNm, double boxSizeNm, double clMps,
                            double clOverCt, double temperatureK, double atomicWeight);

}  // namespace varn
