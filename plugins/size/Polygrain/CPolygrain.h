// "Polygrain": size broadening by several populations (groups) of crystallites, each with its
// own polyhedral shape, size distribution and number fraction.
#pragma once

#include "ComponentFrame.h"

#include <vector>

namespace varn {

constexpr int kPolygrainVersion = 2;

// The third moment of a group's size distribution (the mean of D^3); |M| and |V| are used.
// Throws CException for a law without one (generalised gamma, gamma or york with V = 0).
double thirdMoment(int distribution, double M, double V);

class CPolygrain final : public IFTestCS {
 public:
  ~CPolygrain() override;

  void onInit() override { enableCache(0); }
  int getDataKind() override { return 1; }
  ParserFunc getFunc() override { return &takeArguments; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override;

  // Polygrain(shape1, distribution1, mean1, variance1, fraction1, shape2, ...)
  static int takeArguments(IParser* parser);

  // Group j's codes; its parameters are 3j fraction, 3j + 1 mean, 3j + 2 variance. Group 0 is
  // the last group of the script.
  std::vector<int> domainCodes;
  std::vector<int> distributionCodes;
  double ext = 0.0;  // of the group being computed
  double H[4] = {1.0, 0.0, 0.0, 0.0};
  int groupCount = 0;
};

}  // namespace varn
