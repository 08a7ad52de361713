// The elastic model of a small fcc crystallite: branch moments from the three sound velocities,
// the mode sum against a quadrature of its integrand, the bulk limit of the cut-off, B against
// equipartition, and the domain errors.
#include "UrbanDisplacement.h"

#include "CException.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace varn;

namespace {

constexpr double pi = std::numbers::pi;

// Sum over one longitudinal and two transverse branches of (v_eff / v_branch)^k, where
// 1/v_eff^2 is the branch mean of 1/v^2.
double momentFromVelocities(int k, double clMps, double ctMps) {
  const double vEff = std::sqrt(3.0 / (1.0 / (clMps * clMps) + 2.0 / (ctMps * ctMps)));
  return std::pow(vEff / clMps, k) + 2.0 * std::pow(vEff / ctMps, k);
}

struct Crystal {
  const char* name;
  double natoms, dNm, boxNm, clMps, clOverCt, temperatureK, weight;
};

// Copper-like crystallites (4 atoms per (0.3615 nm)^3, cl 4760 m/s, cl/ct about 2).
const Crystal kCrystals[] = {
    {"10 nm copper at room temperature", 44300, 10, 20, 4760, 2.05, 293, 63.546},
    {"3 nm copper in a tight box", 1200, 3, 4, 4760, 2.05, 293, 63.546},
    {"equal velocities", 44300, 10, 50, 3000, 1.0, 500, 63.546},
};

// S = integral from h to q of (mu2 (pi/2)(6/D) / k + 4 pi mu3) dk: the 1/k^2 weight of the
// mode density 4 pi mu3 k^2 plus its surface term (pi/2)(6/D) mu2 k.
double modeSumByQuadrature(const UrbanElasticModel& m, double mu2, double mu3) {
  struct Weights {
    double mu2, mu3, surface;
  } w{mu2, mu3, 6.0 / m.sizeNm};
  gsl_function f;
  f.function = [](double k, void* p) {
    const Weights& w = *static_cast<const Weights*>(p);
    return w.mu2 * (pi / 2) * w.surface / k + 4 * pi * w.mu3;
  };
  f.params = &w;
  gsl_integration_workspace* ws = gsl_integration_workspace_alloc(200);
  double value = 0.0, error = 0.0;
  const int status =
      gsl_integration_qags(&f, m.boxWaveNumberPerNm, m.cutoffPerNm, 0.0, 1e-12, 200, ws, &value, &error);
  gsl_integration_workspace_free(ws);
  EXPECT_EQ(status, GSL_SUCCESS);
  return value;
}

}  // namespace

TEST(UrbanDisplacement, BranchMomentsFromVelocities) {
  struct Row {
    const char* name;
    int k;
    double clOverCt;
  };
  const Row rows[] = {{"second moment", 2, 2.05}, {"third moment", 3, 2.05},
                      {"negative order", -1, 1.5}, {"fourth, equal velocities", 4, 1.0},
                      {"cl below ct", 3, 0.8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double cl = 4760.0;
    EXPECT_NEAR(branchMomentRatio(r.k, r.clOverCt), momentFromVelocities(r.k, cl, cl / r.clOverCt), 1e-12);
  }
  EXPECT_DOUBLE_EQ(branchMomentRatio(2, 3.7), 3.0);
}

TEST(UrbanDisplacement, ModelAgainstItsDefinitions) {
  gsl_set_error_handler_off();
  for (const Crystal& c : kCrystals) {
    SCOPED_TRACE(c.name);
    const UrbanElasticModel m = urbanElasticModel(c.natoms, c.dNm, c.boxNm, c.clMps, c.clOverCt);
    const double ct = c.clMps / c.clOverCt;
    const double mu2 = momentFromVelocities(2, c.clMps, ct);
    const double mu3 = momentFromVelocities(3, c.clMps, ct);
    const double density = c.natoms / (4.0 / 3.0 * pi * std::pow(c.dNm / 2, 3));
    const double vEff = std::sqrt(3.0 / (1.0 / (c.clMps * c.clMps) + 2.0 / (ct * ct)));
    EXPECT_NEAR(m.atomDensityPerNm3, density, 1e-12 * density);
    EXPECT_NEAR(m.effectiveVelocityMps, vEff, 1e-9);
    EXPECT_GT(m.cutoffPerNm, m.boxWaveNumberPerNm);

    const double s = modeSumByQuadrature(m, mu2, mu3);
    EXPECT_NEAR(m.modeSumPerNm, s, 1e-10 * s);

    // Equipartition over the modes gives 8 pi^2 <|u|^2> = 2 k_B T S / (n_v m_atom v_eff^2),
    // m_atom = M / N_A; B is the third of it that falls on one direction.
    const double kB = 1.3806505e-23, nA = 6.02214179e23;
    const double atomKg = c.weight / 1000.0 / nA;
    const double expected = 2.0 * kB * c.temperatureK * s / (3.0 * density * atomKg * vEff * vEff);
    const double b = urbanDisplacementNm2(c.natoms, c.dNm, c.boxNm, c.clMps, c.clOverCt,
                                          c.temperatureK, c.weight);
    EXPECT_NEAR(b, expected, 1e-9 * expected);
    // Signs are dropped, and B vanishes at 0 K.
    EXPECT_DOUBLE_EQ(urbanDisplacementNm2(-c.natoms, -c.dNm, -c.boxNm, -c.clMps, -c.clOverCt,
                                          -c.temperatureK, c.weight),
                     b);
    EXPECT_EQ(urbanDisplacementNm2(m, 0.0, c.weight), 0.0);
  }
}

TEST(UrbanDisplacement, CutoffTendsToTheDebyeRadiusOfALargeCrystal) {
  // With no surface and no box the cut-off is the radius of the sphere that holds n_v modes
  // per branch, scaled by the branch velocities: q = sqrt(P2) / P3^(1/3) (3 n_v / (4 pi))^(1/3).
  const double d = 1e7, natoms = 84.7 * pi / 6 * d * d * d, r = 2.05;
  const UrbanElasticModel m = urbanElasticModel(natoms, d, 1e7, 4760, r);
  const double p2 = (2 * r * r + 1) / 3, p3 = (2 * r * r * r + 1) / 3;
  const double debye = std::sqrt(p2) / std::cbrt(p3) * std::cbrt(3 * 84.7 / (4 * pi));
  EXPECT_NEAR(m.cutoffPerNm, debye, 1e-6 * debye);  // the surface term is of order 1/(D q)
}

TEST(UrbanDisplacement, DomainErrorsThrow) {
  struct Row {
    const char* name;
    double natoms, dNm, boxNm, clMps, weight;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {"zero size", 44300, 0, 20, 4760, 63.5},     {"infinite size", 44300, INFINITY, 20, 4760, 63.5},
      {"zero box", 44300, 10, 0, 4760, 63.5},      {"not a number", nan, 10, 20, 4760, 63.5},
      {"zero weight (NULL)", 44300, 10, 20, 4760, 0}, {"no atoms", 0, 10, 20, 4760, 63.5},
      {"zero velocity", 44300, 10, 20, 0, 63.5},
      {"infinite box", 44300, 10, INFINITY, 4760, 63.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_THROW(urbanDisplacementNm2(r.natoms, r.dNm, r.boxNm, r.clMps, 2.05, 293, r.weight),
                 CException);
  }
}
