// Orientation averages of the squared form factors of a cube and of a cylinder, both 1 at
// q = 0, by GSL's adaptive integrators. Each object holds the tables, workspaces and integrand
// budget of one evaluation; a failing integration or Bessel function, or a spent budget, ends the
// evaluation with a CException.
#pragma once

#include <gsl/gsl_integration.h>

#include <memory>

namespace varn {

struct IntegrationWorkspaceFree {
  void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};
struct QawoTableFree {
  void operator()(gsl_integration_qawo_table* t) const { gsl_integration_qawo_table_free(t); }
};
using IntegrationWorkspace = std::unique_ptr<gsl_integration_workspace, IntegrationWorkspaceFree>;
using QawoTable = std::unique_ptr<gsl_integration_qawo_table, QawoTableFree>;

// Integration settings from the script: nrSteps levels of the oscillatory table (and nrSteps + 1
// intervals of the outer integral), absolute and relative tolerance precision. One evaluation of
// points points may call the integrand at most maxEvaluations times.
struct IntegrationSettings {
  int nrSteps;
  double precision;
  int points;
  double maxEvaluations;
};

// Integrand calls of one evaluation. Past the bound the integrands return NaN without work, so
// GSL gives up at once, and the average reports the bound.
struct EvaluationBudget {
  double limit;
  double used = 0.0;
  bool spend() { return ++used <= limit; }  // false once past the bound
  bool spent() const { return used > limit; }
};

// Randomly oriented cubes of edge a: the mean over directions n of
// [sinc(q a n1/2) sinc(q a n2/2) sinc(q a n3/2)]^2, with n1 = u, n2 = sqrt(1-u^2) cos(phi),
// n3 = sqrt(1-u^2) sin(phi) over one octant (uniform in u and in the azimuth phi).
class CubeAverage {
 public:
  explicit CubeAverage(const IntegrationSettings& settings);
  double at(double q, double edge);
  double evaluations() const { return budget.used; }  // integrand calls so far

 private:
  IntegrationSettings settings;
  QawoTable table;
  IntegrationWorkspace outer;
  IntegrationWorkspace inner;
  EvaluationBudget budget;
};

// Randomly oriented cylinders of length L and diameter D: the integral over the angle psi
// between axis and q of [sinc(q L cos(psi)/2) 2 J1(x)/x]^2 sin(psi), x = q D sin(psi)/2.
class CylinderAverage {
 public:
  explicit CylinderAverage(const IntegrationSettings& settings);
  double at(double q, double length, double diameter);
  double evaluations() const { return budget.used; }  // integrand calls so far

 private:
  IntegrationSettings settings;
  QawoTable table;
  IntegrationWorkspace outer;
  EvaluationBudget budget;
};

}  // namespace varn
