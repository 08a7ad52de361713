// Simulated measurements for refinement tests: a calculated pattern with Gaussian counting
// noise of a fixed seed, as the "x y sigma" lines of an .xye file.
#pragma once

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace varn::testing {

// sigma = sqrt(max(y, 1)); x with two decimals, y and sigma with six.
inline std::string noisyPatternText(const std::vector<double>& x, const std::vector<double>& y, unsigned long seed) {
  struct RngFree {
    void operator()(gsl_rng* r) const { gsl_rng_free(r); }
  };
  std::unique_ptr<gsl_rng, RngFree> rng{gsl_rng_alloc(gsl_rng_mt19937)};
  gsl_rng_set(rng.get(), seed);
  std::string text;
  char line[128];
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const double sigma = std::sqrt(std::max(y[i], 1.0));
    std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", x[i], y[i] + gsl_ran_gaussian(rng.get(), sigma), sigma);
    text += line;
  }
  return text;
}

}  // namespace varn::testing
