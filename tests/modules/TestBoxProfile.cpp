// A convolve stand-in for tests: a box of height A and half-width W (1/nm) in s around the
// reflection, returned as its two halves (S at +s, C at -s). A = 0 gives a profile that sums
// to zero.
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"

#include <cmath>

namespace {

constexpr int kVersion = 1;

class CTestBoxProfile final : public varn::IFTestCS {
 public:
  ~CTestBoxProfile() override { varn::printTrace("CTestBoxProfile", kVersion); }

  void onInit() override { requireNrParams("TestBoxProfile", 2, 2); }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override {
    const double height = getParameter(0)->getValue();
    const double halfWidth = getParameter(1)->getValue();
    for (int i = 0; i < b->getNrPoints(); ++i) {
      const double value = std::fabs(b->getPoint(i)[0]) <= halfWidth ? height : 0.0;
      c[i] = value;
      s[i] = value;
    }
  }
};

VARN_FUNCTION_DESC(CTestBoxProfileDesc, CTestBoxProfile, "TestBoxProfile");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestBoxProfileDesc>)
