// The cube's nested integral (oscillatory outer, adaptive Gauss-Kronrod inner) and the
// cylinder's single one.
#include "OrientationAverages.h"

#include "CException.h"
#include "NivoBounds.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace varn {

namespace {

constexpr double kPi = std::numbers::pi;

double sinc(double z) { return z == 0.0 ? 1.0 : std::sin(z) / z; }

// GSL calls the integrands from C: they record a failure here instead of throwing through it.
struct Failure {
  int status = GSL_SUCCESS;
  const char* where = nullptr;
  void note(int s, const char* w) {
    if (s != GSL_SUCCESS && status == GSL_SUCCESS) {
      status = s;
      where = w;
    }
  }
};

QawoTable makeTable(double length, int levels) {
  QawoTable table{gsl_integration_qawo_table_alloc(1.0, length, GSL_INTEG_SINE, static_cast<std::size_t>(levels))};
  if (!table) THROW_CEXCEPTION("Nivo: cannot allocate an oscillatory table of %d levels", levels);
  return table;
}

IntegrationWorkspace makeWorkspace(int intervals) {
  IntegrationWorkspace w{gsl_integration_workspace_alloc(static_cast<std::size_t>(intervals))};
  if (!w) THROW_CEXCEPTION("Nivo: cannot allocate an integration workspace of %d intervals", intervals);
  return w;
}

// Checked before any status: past the bound, GSL's status only echoes the NaN it was given.
void throwIfSpent(const EvaluationBudget& budget, const IntegrationSettings& s) {
  if (!budget.spent()) return;
  THROW_CEXCEPTION(
      "Nivo: the orientation average needs more than %.0f integrand evaluations (precision %g, %d points): a coarser "
      "precision or fewer points",
      s.maxEvaluations, s.precision, s.points);
}

void throwOnFailure(int status, const char* where, const char* shape, double q) {
  if (status == GSL_SUCCESS) return;
  THROW_CEXCEPTION("Nivo: %s %s at q = %g 1/nm failed: %s", shape, where, q, gsl_strerror(status));
}

// The cube. By the symmetry phi -> pi/2 - phi the azimuth mean over [0, pi/2] equals the mean
// over [pi/4, pi/2]; there sin(phi) >= 1/sqrt(2), so the oscillatory rule's sine weight is
// divided out of the integrand without a singularity.
struct CubeTerms {
  double halfQa;
  double cosPhi = 1.0;
  double sinPhi = 0.0;
  double precision;
  gsl_integration_workspace* inner;
  EvaluationBudget* budget;
  Failure failure;
};

double cubeInner(double u, void* p) {
  const auto* t = static_cast<const CubeTerms*>(p);
  if (!t->budget->spend()) return std::numeric_limits<double>::quiet_NaN();
  const double r = std::sqrt(std::max(0.0, 1.0 - u * u));
  const double f = sinc(t->halfQa * u) * sinc(t->halfQa * r * t->cosPhi) * sinc(t->halfQa * r * t->sinPhi);
  return f * f;
}

double cubeOuter(double phi, void* p) {
  auto* t = static_cast<CubeTerms*>(p);
  if (t->budget->spent()) return std::numeric_limits<double>::quiet_NaN();
  t->cosPhi = std::cos(phi);
  t->sinPhi = std::sin(phi);
  gsl_function f{&cubeInner, t};
  double value = 0.0;
  double error = 0.0;
  t->failure.note(gsl_integration_qag(&f, 0.0, 1.0, t->precision, t->precision, kInnerIntervals,
                                      GSL_INTEG_GAUSS15, t->inner, &value, &error),
                  "inner integral");
  return value / t->sinPhi;
}

constexpr double kCubeLower = kPi / 4.0;
constexpr double kCubeRange = kPi / 4.0;
constexpr double kCubeNorm = 1.0 / kCubeRange;  // the mean over the range

// The cylinder: psi from 0 to pi/2 with the sine weight of the polar angle.
struct CylinderTerms {
  double halfQL;
  double halfQD;
  EvaluationBudget* budget;
  Failure failure;
};

double cylinderIntegrand(double psi, void* p) {
  auto* t = static_cast<CylinderTerms*>(p);
  if (!t->budget->spend()) return std::numeric_limits<double>::quiet_NaN();
  const double x = t->halfQD * std::sin(psi);
  double ratio = 1.0;  // 2 J1(x)/x tends to 1 at x = 0
  if (x != 0.0) {
    gsl_sf_result j1;
    t->failure.note(gsl_sf_bessel_J1_e(x, &j1), "Bessel J1");
    ratio = 2.0 * j1.val / x;
  }
  const double f = sinc(t->halfQL * std::cos(psi)) * ratio;
  return f * f;
}

constexpr double kCylinderRange = kPi / 2.0;

}  // namespace

CubeAverage::CubeAverage(const IntegrationSettings& s)
    : settings(s),
      table(makeTable(kCubeRange, s.nrSteps)),
      outer(makeWorkspace(s.nrSteps + 1)),
      inner(makeWorkspace(kInnerIntervals)),
      budget{s.maxEvaluations} {}

double CubeAverage::at(double q, double edge) {
  CubeTerms terms{q * edge / 2.0, 1.0, 0.0, settings.precision, inner.get(), &budget, {}};
  gsl_function f{&cubeOuter, &terms};
  double value = 0.0;
  double error = 0.0;
  const int status = gsl_integration_qawo(&f, kCubeLower, settings.precision, settings.precision,
                                          static_cast<std::size_t>(settings.nrSteps + 1), outer.get(), table.get(),
                                          &value, &error);
  throwIfSpent(budget, settings);
  throwOnFailure(terms.failure.status, terms.failure.where, "cube", q);
  throwOnFailure(status, "orientation integral", "cube", q);
  return kCubeNorm * value;
}

CylinderAverage::CylinderAverage(const IntegrationSettings& s)
    : settings(s),
      table(makeTable(kCylinderRange, s.nrSteps)),
      outer(makeWorkspace(s.nrSteps + 1)),
      budget{s.maxEvaluations} {}

double CylinderAverage::at(double q, double length, double diameter) {
  CylinderTerms terms{q * length / 2.0, q * diameter / 2.0, &budget, {}};
  gsl_function f{&cylinderIntegrand, &terms};
  double value = 0.0;
  double error = 0.0;
  const int status = gsl_integration_qawo(&f, 0.0, settings.precision, settings.precision,
                                          static_cast<std::size_t>(settings.nrSteps + 1), outer.get(), table.get(),
                                          &value, &error);
  throwIfSpent(budget, settings);
  throwOnFailure(terms.failure.status, terms.failure.where, "cylinder", q);
  throwOnFailure(status, "orientation integral", "cylinder", q);
  return value;
}

}  // namespace varn
