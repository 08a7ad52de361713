// A straight line a + b x that fails from a given evaluation on: parameter 0 is that count,
// 1 and 2 are a and b. For jobs that must keep what they refined when a model fails later.
#include <string>

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentFrame.h"

namespace {

class CTestFailAfter final : public IFunctionF {
 public:
  void onInit() override { requireNrParams("TestFailAfter", 3, 3); }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }

  void compute(CVectorCOW& y, CBrowser* b) override {
    if (++evaluations > getParameter(0)->getValue())
      THROW_CEXCEPTION("TestFailAfter: evaluation %d fails", evaluations);
    const double a = getParameter(1)->getValue();
    const double slope = getParameter(2)->getValue();
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = a + slope * b->getPoint(i)[0];
  }

 private:
  int evaluations = 0;
};

VARN_FUNCTION_DESC(CTestFailAfterDesc, CTestFailAfter, "TestFailAfter");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTestFailAfterDesc>)
