// A y model built as its own module, for tests that load models the way the kernel does: y_i = scale * x_i.
#include <cstdio>

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "IParameterManager.h"
#include "VarnExport.h"

namespace {

constexpr int kVersion = 1;
constexpr int kCachedResults = 2;

class CTestCachedY : public IFunctionY {
public:
  ~CTestCachedY() override { std::printf("CTestCachedY v.%i ", kVersion); }

  // Without a scale argument the model makes its own parameter through the manager.
  void onInit() override {
    if (getNrParams() == 0 && paramMgr) {
      CParameter* scale = paramMgr->newParameter("scale");
      scale->forceValue(1.0);
      addParam(scale);
    }
    requireNrParams("TestCachedY", 1, 1);
    cacheSize = kCachedResults;
    nrCacheParam = 1;
  }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override {
    cacheKey = getParameter(0)->getValue();
    key = &cacheKey;
  }
  void compute(CVectorCOW& y, CBrowser* b) override {
    const double scale = getParameter(0)->getValue();
    if (scale < 0) THROW_CEXCEPTION("scale must not be negative, got %g", scale);
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = scale * b->getPoint(i)[0];
  }

private:
  double cacheKey = 0.0;
};

}  // namespace

extern "C" VARN_API IFunction* createTestCachedY() { return new CTestCachedY; }
