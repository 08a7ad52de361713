// Size broadening by a distribution whose weight is linear between given points, each point's
// weight refined: the common volume is integrated exactly over that weight.
#pragma once

#include "PointDistributionModel.h"

class IParser;

namespace varn {

class CMeshgrain final : public CPointDistributionModel {
 public:
  CMeshgrain();
  ~CMeshgrain() override;

  void onInit() override;
  ParserFunc getFunc() override;

 protected:
  void smooth() override;
  // Sets the norm and rescales the weight parameters to unit trapezoid area (unless one is fixed).
  void prepareWeights() override;
  double coefficient(double L) const override;
};

// The argument callback of "Meshgrain"(shape, baseName, inputFile [, outputFile [, smoothing]]).
int meshgrainArguments(IParser* parser);

}  // namespace varn
