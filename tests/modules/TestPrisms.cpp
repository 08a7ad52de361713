// A size-broadening stand-in for tests whose coefficients depend on the reflection: crystallites
// whose size along the reflection's normal is D (1 + e l^2 / (h^2 + k^2 + l^2)), with
// A(L) = exp(-L / size) and no sine part. Not isotropic, so it is evaluated for every
// sub-reflection with the owner's current reflection.
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"
#include "OwnerView.h"

#include <cmath>

namespace {

constexpr int kVersion = 1;

class CTestPrisms final : public varn::IFTestCS {
 public:
  ~CTestPrisms() override { varn::printTrace("CTestPrisms", kVersion); }

  void onInit() override { requireNrParams("TestPrisms", 2, 2); }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override {
    double elongation = 0.0;
    if (const varn::IOwnerView* view = varn::ownerViewOf(owner)) {
      if (const varn::CPeak* peak = view->getCurrentPeak()) {
        const double norm = peak->h * peak->h + peak->k * peak->k + peak->l * peak->l;
        if (norm > 0.0) elongation = peak->l * peak->l / norm;
      }
    }
    const double sizeNm = getParameter(0)->getValue() * (1.0 + getParameter(1)->getValue() * elongation);
    for (int i = 0; i < b->getNrPoints(); ++i) {
      c[i] = sizeNm > 0.0 ? std::exp(-b->getPoint(i)[0] / sizeNm) : 0.0;
      s[i] = 0.0;
    }
  }
};

VARN_FUNCTION_DESC(CTestPrismsDesc, CTestPrisms, "TestPrisms");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestPrismsDesc>)
