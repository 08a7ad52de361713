// Test-only model: a polynomial y = sum p_k x^k over its parameters, bindable to a data set.
// Without an argument callback the kernel adds the call's arguments as its parameters in order.
#include "IClassDesc.h"
#include "IFunction.h"
#include "PolyCurve.h"

namespace {

class TestPoly : public IFunctionF {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override { polyCurve(*this, 0, y, b); }
};

class TestPolyDesc : public IFunctionDesc {
public:
  void* create() override { return static_cast<IFunction*>(new TestPoly()); }
  const char* getName() override { return "TestPoly"; }
};

}  // namespace

extern "C" {
VARN_API int getClassNumber() { return 1; }
VARN_API IClassDesc* getClassDesc(int i) { return i == 0 ? new TestPolyDesc() : nullptr; }
}
