// An independent Levenberg-Marquardt refinement of model parameters with GSL's trust-region
// solver (finite-difference Jacobian), for round-trip tests and benchmarks of the
// whole-pattern model without the kernel.
#pragma once

#include "CException.h"
#include "CParameter.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace varn::testing {

// The inputs of a weighted fit. The solver sizes its residual vector from observed, so evaluate
// must return as many values as observed and sigma hold, in the same order. The parameters are not
// owned here, and their values are overwritten during the fit.
struct LeastSquaresProblem {
  std::vector<CParameter*> free;                  // refined, in this order
  std::function<std::vector<double>()> evaluate;  // the model at the parameters' values
  std::vector<double> observed;
  std::vector<double> sigma;
};

// The result of run: the GSL status of the driver, the number of iterations taken, and the final
// value and esd of each free parameter, in the order of LeastSquaresProblem::free.
struct LeastSquaresOutcome {
  int status = GSL_FAILURE;
  size_t iterations = 0;
  double chi2PerDegree = 0.0;
  std::vector<double> values, esds;  // esds scaled by sqrt(chi2 per degree of freedom)
};

namespace detail {

// Writes each trial value from x into its parameter by index, then evaluates the model. It stores
// (observed - model) / sigma per point; for example, observed 10, model 8 and sigma 2 give 1. The
// parameters are left at the trial point, not restored.
inline int weightedResiduals(const gsl_vector* x, void* data, gsl_vector* f) {
  auto& problem = *static_cast<LeastSquaresProblem*>(data);
  for (size_t i = 0; i < problem.free.size(); ++i) problem.free[i]->forceValue(gsl_vector_get(x, i));
  std::vector<double> y;
  try {
    y = problem.evaluate();
  } catch (const CException&) {
    return GSL_EDOM;  // the solver shrinks its step and tries again
  }
  for (size_t k = 0; k < y.size(); ++k) {
    gsl_vector_set(f, k, (problem.observed[k] - y[k]) / problem.sigma[k]);
  }
  return GSL_SUCCESS;
}

// Deleters that let unique_ptr release GSL objects with the matching GSL free call.
struct WorkspaceFree {
  void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
struct VectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct MatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};

}  // namespace detail

// A trust-region LM solver set up on the problem from the parameters' current values.
class LeastSquaresSolver {
 public:
  // Builds a trust-region solver with the Levenberg-Marquardt subproblem and starts it from each
  // parameter's current value. It throws CException if allocation or the first evaluation fails.
  explicit LeastSquaresSolver(LeastSquaresProblem& problem) : problem(problem) {
    // GSL's default handler aborts the process, so it is switched off and failures come back as
    // status codes. The setting holds for the whole process.
    gsl_set_error_handler_off();
    const size_t n = problem.observed.size(), p = problem.free.size();
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.trs = gsl_multifit_nlinear_trs_lm;
    workspace.reset(gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p));
    start.reset(gsl_vector_alloc(p));
    if (!workspace || !start) THROW_CEXCEPTION("cannot allocate a fit of %zu points", n);
    for (size_t i = 0; i < p; ++i) gsl_vector_set(start.get(), i, problem.free[i]->getValue());
    fdf.f = detail::weightedResiduals;
    fdf.df = nullptr;  // forward differences
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    // The solver reaches the problem through this pointer on every evaluation, so the problem must
    // outlive the solver.
    fdf.params = &problem;
    const int status = gsl_multifit_nlinear_init(start.get(), &fdf, workspace.get());
    if (status != GSL_SUCCESS) THROW_CEXCEPTION("fit cannot start: %s", gsl_strerror(status));
  }

  // Takes one solver step, for callers that drive the iterations themselves instead of calling
  // run.
  int iterate() { return gsl_multifit_nlinear_iterate(workspace.get()); }

  // Runs the GSL driver with step and gradient tolerances of 1e-10 and no test on the change in
  // cost. It then derives esds from the covariance at the final Jacobian and writes the final
  // position back into the parameters.
  LeastSquaresOutcome run(size_t maxIterations) {
    LeastSquaresOutcome out;
    int info = 0;
    out.status = gsl_multifit_nlinear_driver(maxIterations, 1e-10, 1e-10, 0.0, nullptr, nullptr, &info,
                                             workspace.get());
    out.iterations = gsl_multifit_nlinear_niter(workspace.get());
    const size_t p = problem.free.size();
    std::unique_ptr<gsl_matrix, detail::MatrixFree> covar{gsl_matrix_alloc(p, p)};
    gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(workspace.get()), 0.0, covar.get());
    double chi2 = 0.0;
    gsl_blas_ddot(gsl_multifit_nlinear_residual(workspace.get()), gsl_multifit_nlinear_residual(workspace.get()),
                  &chi2);
    // The chi-squared per degree of freedom divides by n - p. For example, 100 points, 4 free
    // parameters and chi2 = 192 give 2.0, and each esd is then sqrt(2 * covar_ii).
    out.chi2PerDegree = chi2 / static_cast<double>(problem.observed.size() - p);
    const gsl_vector* x = gsl_multifit_nlinear_position(workspace.get());
    for (size_t i = 0; i < p; ++i) {
      // The last evaluation may have been a rejected trial step, so the accepted position is
      // forced into the parameters again.
      problem.free[i]->forceValue(gsl_vector_get(x, i));
      out.values.push_back(gsl_vector_get(x, i));
      out.esds.push_back(std::sqrt(gsl_matrix_get(covar.get(), i, i) * out.chi2PerDegree));
    }
    return out;
  }

 private:
  // A reference held by the solver, so the problem must outlive it.
  LeastSquaresProblem& problem;
  // The workspace is initialised with the address of this member, so it must stay where it is
  // while the workspace is in use.
  gsl_multifit_nlinear_fdf fdf{};
  std::unique_ptr<gsl_multifit_nlinear_workspace, detail::WorkspaceFree> workspace;
  std::unique_ptr<gsl_vector, detail::VectorFree> start;
};

}  // namespace varn::testing
