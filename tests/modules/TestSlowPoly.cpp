// Test-only model: TestSlowPoly(delayMs, p0, p1, ...) = sum p_k x^k, sleeping delayMs
// milliseconds per evaluation, so that a fit lasts long enough for requests to meet it mid-run.
// A negative delay throws a std::runtime_error, a failure that is not the kernel's own.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "CParameter.h"
#include "IClassDesc.h"
#include "IFunction.h"
#include "PolyCurve.h"

namespace {

class TestSlowPoly : public IFunctionF {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    if (getNrParams() > 0) {
      const double delayMs = getParameter(0)->getValue();
      if (delayMs < 0) throw std::runtime_error("TestSlowPoly: negative delay");
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));
    }
    polyCurve(*this, 1, y, b);  // parameter 0 is the delay
  }
};

class TestSlowPolyDesc : public IFunctionDesc {
public:
  void* create() override { return static_cast<IFunction*>(new TestSlowPoly()); }
  const char* getName() override { return "TestSlowPoly"; }
};

}  // namespace

extern "C" {
VARN_API int getClassNumber() { return 1; }
VARN_API IClassDesc* getClassDesc(int i) { return i == 0 ? new TestSlowPolyDesc() : nullptr; }
}
