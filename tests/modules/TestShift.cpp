// A peak-shift stand-in for tests: a constant shift of the 2theta axis, given in degrees and
// returned in radians (the whole-pattern model works in radians).
#include "CBrowser.h"
#include "CParameter.h"
#include "ComponentFrame.h"

namespace {

constexpr int kVersion = 1;
constexpr double kDegToRad = 0.017453292519943295;

class CTestShift final : public IFunctionY {
 public:
  ~CTestShift() override { varn::printTrace("CTestShift", kVersion); }

  void onInit() override { requireNrParams("TestShift", 1, 1); }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& y, CBrowser* b) override {
    const double shiftRad = getParameter(0)->getValue() * kDegToRad;
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = shiftRad;
  }
};

VARN_FUNCTION_DESC(CTestShiftDesc, CTestShift, "TestShift");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestShiftDesc>)
