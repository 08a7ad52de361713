// Spheres: form factor through GSL's spherical Bessel j1, sums over sampled densities.
#include "SphereScattering.h"

#include "CException.h"
#include "CrystalShapes.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>

#include <cmath>
#include <numbers>

namespace varn {

namespace {
// Dmax / Delta D lands a hair below an integer when Dmax is a multiple of Delta D that is not
// exact in binary (10 / 0.1); the margin keeps Dmax in the sum.
constexpr double kStepCountMargin = 1e-9;
}  // namespace

double sphereFormFactor(double s, double diameter) {
  const double z = std::numbers::pi * s * diameter;
  if (z == 0.0) return 1.0;
  gsl_sf_result j1;
  const int status = gsl_sf_bessel_j1_e(z, &j1);
  if (status != GSL_SUCCESS) {
    THROW_CEXCEPTION("Nivo: sphere form factor at s = %g, D = %g: %s", s, diameter, gsl_strerror(status));
  }
  const double amplitude = 3.0 * j1.val / z;
  return amplitude * amplitude;
}

double sizeStepCount(double deltaD, double dMax) { return std::floor(dMax / deltaD + kStepCountMargin); }

SizeGrid distributedSizes(int distributionShape, double mean, double variance, double deltaD, double dMax) {
  const int n = static_cast<int>(sizeStepCount(deltaD, dMax));
  SizeGrid grid;
  grid.diameters.reserve(n);
  grid.weights.reserve(n);
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    // Multiples of the step, not a running sum, so that no rounding drifts the grid.
    const double d = k * deltaD;
    // The lognormal width enters squared; its sign would only flip the density and its sum.
    const double w = distributionShape == kDistributionLognormal ? lognormalPdf(d, mean, std::fabs(variance))
                                                                  : gammaPdf(d, mean, variance);
    grid.diameters.push_back(d);
    grid.weights.push_back(w);
    sum += w;
  }
  if (sum == 0.0 || !std::isfinite(sum)) {
    THROW_CEXCEPTION("Nivo: the size distribution (mean %g, variance %g) sums to %g on the sizes %g to %g", mean,
                     variance, sum, deltaD, n * deltaD);
  }
  for (double& w : grid.weights) w /= sum;
  return grid;
}

void sumSpheres(const SizeGrid& grid, double scale, const std::vector<double>& s, std::vector<double>& y) {
  const std::size_t sizes = grid.diameters.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < sizes; ++k) {
      if (grid.weights[k] == 0.0) continue;  // far tails of the density underflow
      sum += grid.weights[k] * sphereFormFactor(s[i], grid.diameters[k]);
    }
    y[i] = scale * sum;
  }
}

}  // namespace varn
