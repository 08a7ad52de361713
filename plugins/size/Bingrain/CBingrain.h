// Size broadening by a distribution given point by point, each point's weight refined: the
// coefficients are the discrete volume-weighted mean of the common volume over the points.
#pragma once

#include "PointDistributionModel.h"

class IParser;

namespace varn {

class CBingrain final : public CPointDistributionModel {
 public:
  CBingrain();
  ~CBingrain() override;

  void onInit() override;
  ParserFunc getFunc() override;

 protected:
  void smooth() override;
  void prepareWeights() override;
  double coefficient(double L) const override;
};

// The argument callback of "Bingrain"(shape, inputFile [, outputFile [, smoothing]]).
int bingrainArguments(IParser* parser);

}  // namespace varn
