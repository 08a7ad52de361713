// "Stairgrain": size broadening with the lognormal size distribution taken on a grid of sizes
// D = step, 2 step, ... up to an end value; cylinders and prisms in closed form or by
// integration.
#pragma once

#include "ComponentFrame.h"
#include "StairgrainBounds.h"

#include <cstdio>
#include <string>
#include <vector>

namespace varn {

constexpr int kStairgrainVersion = 7;

// How many sizes the grid D = step, 2 step, ... up to end holds; step > 0.
double gridSizeCount(double step, double end);

// The grid sizes D = step, 2 step, ... while D <= end; step > 0, end >= step and at most
// kMaxGridSizes sizes, which the callers check.
std::vector<double> sizeGrid(double step, double end);

class CStairgrain final : public IFTestCS {
 public:
  ~CStairgrain() override;

  void onInit() override { enableCache(0); }
  int getDataKind() override { return 1; }
  ParserFunc getFunc() override { return &takeArguments; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override;

  // Writes the number density on the size grid as "D density" lines after a "0 0" line
  // (lognormal and gamma; the file is empty for the other laws), the whole file at once.
  // false when it cannot be written; an earlier file of that name is then unchanged.
  bool saveDistribution(const char* name) const;

  // Stairgrain(shape, distribution, mean, variance, step, end [, ratio or output [, output]])
  static int takeArguments(IParser* parser);

  int domainCode = 0;
  int distributionCode = 0;
  double ext = 0.0;
  double H[4] = {1.0, 0.0, 0.0, 0.0};
  std::string outName;  // mapped into the session's out folder; empty for none

 private:
  void computeCylinderH(CVectorCOW& c, int n, CBrowser* b);
  void computeCylinder(CVectorCOW& c, int n, CBrowser* b);
  void computeOnGrid(CVectorCOW& c, int n, CBrowser* b);

  // |mean|, |variance|, |step|, |end| as last taken: the distribution file is written from
  // these when the model goes, after its parameters may have gone.
  double lastValues[4] = {};
};

}  // namespace varn
