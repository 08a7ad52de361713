// Meshgrain: C(L) = I(L)/Norm with I the integral over D > ext L of w(D) times the common volume
// H[0] D^3 + H[1] L D^2 + H[2] L^2 D + H[3] L^3, w linear between the points and zero outside
// them, and Norm the integral of w(D) D^3.
#include "CMeshgrain.h"

#include "CException.h"
#include "CParameter.h"
#include "PointDistributionArguments.h"

#include <cmath>
#include <string>

namespace varn {
namespace {

constexpr int kVersion = 2;

}  // namespace

CMeshgrain::CMeshgrain() : CPointDistributionModel("CMeshgrain", "Meshgrain", kVersion) {}

CMeshgrain::~CMeshgrain() = default;

void CMeshgrain::onInit() {
  createWeights([&](int k) { return baseName + std::to_string(k + 1); });
}

ParserFunc CMeshgrain::getFunc() { return &meshgrainArguments; }

void CMeshgrain::smooth() { smoothWeights(sizes, weights); }

void CMeshgrain::prepareWeights() {
  norm = volumeNorm(sizes, weights);
  const double area = trapezoidArea(sizes, weights);
  if (!std::isfinite(area) || area <= 0.0) {
    THROW_CEXCEPTION("Meshgrain: the area of the distribution is %g: give at least one point a positive "
                     "weight", area);
  }
  // The coefficients do not depend on the scale of the weights, so only the stored values
  // change. A fixed weight cannot be rescaled: rescaling the others would change the shape of the
  // distribution, so a distribution with a fixed point keeps its scale.
  for (int k = 0; k < getNrParams(); ++k) {
    if (getParameter(k)->isFixed()) return;
  }
  for (size_t k = 0; k < weights.size(); ++k) getParameter(static_cast<int>(k))->setValue(weights[k] / area);
}

double CMeshgrain::coefficient(double L) const {
  const double a = ext * L;
  const int n = static_cast<int>(sizes.size());
  int j = 0;
  while (j < n && !(a < sizes[j])) ++j;
  if (j == n) return 0.0;
  // Below the first size the weight is zero: the integral starts at D_0 there.
  double from = sizes[0];
  double weightFrom = weights[0];
  if (j > 0) {
    from = a;
    weightFrom = weights[j - 1] + (a - sizes[j - 1]) * (weights[j] - weights[j - 1]) / (sizes[j] - sizes[j - 1]);
  }
  const double L2 = L * L;
  auto segment = [&](double Da, double Db, double wa, double wb) {
    return H[0] * linearWeightMoment(3, Da, Db, wa, wb) + H[1] * L * linearWeightMoment(2, Da, Db, wa, wb) +
           H[2] * L2 * linearWeightMoment(1, Da, Db, wa, wb) + H[3] * L2 * L * linearWeightMoment(0, Da, Db, wa, wb);
  };
  double integral = segment(from, sizes[j], weightFrom, weights[j]);
  for (int k = j + 1; k < n; ++k) integral += segment(sizes[k - 1], sizes[k], weights[k - 1], weights[k]);
  return integral / norm;
}

int meshgrainArguments(IParser* parser) {
  const ArgumentLayout layout{"Meshgrain", "CMeshgrain", 2, true};
  return readPointDistributionArguments(parser, layout);
}

}  // namespace varn
