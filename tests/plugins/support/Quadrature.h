// Reference integrals for tests of size and shape formulas: GSL's semi-infinite quadrature of
// any callable, tight enough to check results to 1e-7.
#pragma once

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <functional>
#include <stdexcept>

namespace varn::test {

// The integral of f over [from, infinity), to about 1e-10 relative; throws when GSL fails.
inline double integrateFrom(double from, const std::function<double(double)>& f) {
  constexpr std::size_t kIntervals = 2000;
  gsl_set_error_handler_off();
  gsl_integration_workspace* w = gsl_integration_workspace_alloc(kIntervals);
  if (w == nullptr) throw std::runtime_error("no integration workspace");
  gsl_function g;
  g.function = [](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); };
  g.params = const_cast<std::function<double(double)>*>(&f);
  double result = 0, error = 0;
  const int status = gsl_integration_qagiu(&g, from, 1e-13, 1e-10, kIntervals, w, &result, &error);
  gsl_integration_workspace_free(w);
  if (status != GSL_SUCCESS) throw std::runtime_error(gsl_strerror(status));
  return result;
}

}  // namespace varn::test
