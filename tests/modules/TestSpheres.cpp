// A size-broadening stand-in for tests: Fourier coefficients of spheres of diameter D (nm),
// A(L) = 1 - 1.5 x + 0.5 x^3 with x = L/D for L < D, else 0; no sine part. Isotropic, so the
// whole-pattern model evaluates it once per phase. D <= 0 gives all-zero coefficients.
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"

namespace {

constexpr int kVersion = 1;

class CTestSpheres final : public varn::IFTestCS {
 public:
  CTestSpheres() { isotropic = true; }
  ~CTestSpheres() override { varn::printTrace("CTestSpheres", kVersion); }

  void onInit() override {
    requireNrParams("TestSpheres", 1, 1);
    isotropic = true;
  }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override {
    const double diameterNm = getParameter(0)->getValue();
    for (int i = 0; i < b->getNrPoints(); ++i) {
      const double x = diameterNm > 0.0 ? b->getPoint(i)[0] / diameterNm : 1.0;
      c[i] = x < 1.0 ? 1.0 - 1.5 * x + 0.5 * x * x * x : 0.0;
      s[i] = 0.0;
    }
  }
};

VARN_FUNCTION_DESC(CTestSpheresDesc, CTestSpheres, "TestSpheres");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestSpheresDesc>)
