// Bingrain: C(L) = sum over the points with D_k > ext L of w_k D_k^3 V(L/D_k), divided by
// sum_k w_k D_k^3, where V is the shape's relative common volume (V(0) = 1). So C(0) = 1 and C
// falls to 0 at the largest size. The shape's volume factor K^3 cancels.
#include "CBingrain.h"

#include "PointDistributionArguments.h"

#include <cstdio>

namespace varn {
namespace {

constexpr int kVersion = 2;

}  // namespace

CBingrain::CBingrain() : CPointDistributionModel("CBingrain", "Bingrain", kVersion) {}

CBingrain::~CBingrain() = default;

void CBingrain::onInit() {
  createWeights([&](int k) {
    char index[16];
    std::snprintf(index, sizeof index, "%d", k);
    return ":dis:" + inputName + ":" + index;
  });
}

ParserFunc CBingrain::getFunc() { return &bingrainArguments; }

void CBingrain::smooth() {
  smoothVolumeWeights(sizes, weights);
  smoothWeights(sizes, weights);
  smoothVolumeWeights(sizes, weights);
}

void CBingrain::prepareWeights() {
  norm = 0.0;
  for (size_t k = 0; k < sizes.size(); ++k) norm += weights[k] * sizes[k] * sizes[k] * sizes[k];
}

double CBingrain::coefficient(double L) const {
  double sum = 0.0;
  for (size_t k = 0; k < sizes.size(); ++k) {
    const double D = sizes[k];
    if (!(ext * L < D)) continue;
    const double x = L / D;
    sum += weights[k] * D * D * D * (H[0] + x * (H[1] + x * (H[2] + x * H[3])));
  }
  return sum / norm;
}

int bingrainArguments(IParser* parser) {
  const ArgumentLayout layout{"Bingrain", "CBingrain", 2, false};
  return readPointDistributionArguments(parser, layout);
}

}  // namespace varn
