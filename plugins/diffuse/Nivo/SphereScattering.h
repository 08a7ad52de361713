// Small-angle scattering of spheres: the form factor and the sum over a size distribution.
#pragma once

#include <vector>

namespace varn {

// Phi(s, D) = (3 j1(z)/z)^2 with z = pi s D: the squared form factor of a sphere of diameter D,
// 1 at s = 0. Throws CException when GSL cannot evaluate j1.
double sphereFormFactor(double s, double diameter);

// Diameters and their weights, the weights summing to 1.
struct SizeGrid {
  std::vector<double> diameters;
  std::vector<double> weights;
};

// Number of sizes Delta D, 2 Delta D, ... up to and including Dmax.
double sizeStepCount(double deltaD, double dMax);

// The lognormal (1) or gamma (3) density of distributionShape on the sizes of sizeStepCount,
// normalised by its sum. Throws CException when the sum is zero or not finite.
SizeGrid distributedSizes(int distributionShape, double mean, double variance, double deltaD, double dMax);

// y_i = scale * sum over the grid of weight * Phi(s_i, D).
void sumSpheres(const SizeGrid& grid, double scale, const std::vector<double>& s, std::vector<double>& y);

}  // namespace varn
