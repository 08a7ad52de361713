// Volume-weighted coefficients straight from their definition, by GSL quadrature: for number
// density g and relative common volume v(x), x = L/D, zero from x = xEnd on,
//   A(L) = integral of g(D) D^3 v(L/D) dD over D > L/xEnd  /  integral of g(D) D^3 dD.
#pragma once

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace varn::test {

using Density = std::function<double(double)>;
using CommonVolume = std::function<double(double)>;

// The integral of f over [lower, infinity), to a relative 1e-11.
inline double integrateToInfinity(const std::function<double(double)>& f, double lower) {
  struct Free {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
  };
  gsl_set_error_handler_off();
  std::unique_ptr<gsl_integration_workspace, Free> work{gsl_integration_workspace_alloc(2000)};
  gsl_function fn;
  fn.function = [](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); };
  fn.params = const_cast<std::function<double(double)>*>(&f);
  double result = 0.0, error = 0.0;
  if (gsl_integration_qagiu(&fn, lower, 0.0, 1e-11, 2000, work.get(), &result, &error) != GSL_SUCCESS) {
    throw std::runtime_error("quadrature did not converge");
  }
  return result;
}

// The volume integral of g(D) D^3 v(L/D) over the crystallites larger than L/xEnd.
inline double volumeIntegral(const Density& g, const CommonVolume& v, double xEnd, double L) {
  if (L == 0.0) return integrateToInfinity([&](double D) { return g(D) * D * D * D; }, 0.0);
  return integrateToInfinity([&](double D) { return g(D) * D * D * D * v(L / D); }, L / xEnd);
}

inline double volumeWeightedCoefficient(const Density& g, const CommonVolume& v, double xEnd, double L) {
  return volumeIntegral(g, v, xEnd, L) / volumeIntegral(g, v, xEnd, 0.0);
}

}  // namespace varn::test
