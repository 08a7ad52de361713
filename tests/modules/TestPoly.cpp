// Test-only model: a polynomial y = sum p_k x^k over its parameters, bindable to a data set.
// Without an argument callback the kernel adds the call's arguments as its parameters in order.
#include "CBrowser.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "IClassDesc.h"
#include "IFunction.h"

namespace {

class TestPoly : public IFunctionF {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    int n = b->getNrPoints();
    for (int i = 0; i < n; ++i) {
      double x = b->getPoint(i)[0];
      double sum = 0.0;
      double power = 1.0;
      for (int k = 0; k < getNrParams(); ++k) {
        sum += getParameter(k)->getValue() * power;
        power *= x;
      }
      y[i] = sum;
    }
  }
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
