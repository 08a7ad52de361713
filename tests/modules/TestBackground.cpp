// A background stand-in for tests: the polynomial p0 + p1 x + p2 x^2 + ... in the abscissa the
// whole-pattern model hands over (radians for 2theta data), one parameter per coefficient.
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"

#include <vector>

namespace {

constexpr int kVersion = 1;

class CTestBackground final : public IFunctionY {
 public:
  ~CTestBackground() override { varn::printTrace("CTestBackground", kVersion); }

  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& y, CBrowser* b) override {
    std::vector<double> coefficients;
    for (int p = 0; p < getNrParams(); ++p) coefficients.push_back(getParameter(p)->getValue());
    for (int i = 0; i < b->getNrPoints(); ++i) {
      const double x = b->getPoint(i)[0];
      double sum = 0.0;
      for (int p = getNrParams() - 1; p >= 0; --p) sum = sum * x + coefficients[p];
      y[i] = sum;
    }
  }
};

VARN_FUNCTION_DESC(CTestBackgroundDesc, CTestBackground, "TestBackground");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestBackgroundDesc>)
