// Grainora models for tests: made from the product module Grainora.so through its descriptor
// and its argument callback, as the kernel makes them, and evaluated on a grid of lengths.
#pragma once

#include "ArgumentStackParser.h"
#include "CBrowser.h"
#include "CVectorCOW.h"
#include "MorlanModelBuilder.h"

#include <string>
#include <vector>

namespace varn::testing {

// The script call Grainora(args...) on parser: the model when the callback accepted the
// arguments (initialised, no reference yet), null after a refused call (the object is gone).
struct GrainoraCall {
  IFunction* model = nullptr;
  test::CallResult result;
};

inline GrainoraCall callGrainora(test::ArgumentStackParser& parser, std::vector<test::Value> args) {
  GrainoraCall call;
  IFunction* model = createFromModuleIn(VARN_PLUGIN_DIR, "Grainora");
  call.result = parser.runModel("Grainora", model, std::move(args));
  if (call.result.failed || call.result.returned != 0) {
    model->addRef();
    model->release();  // discarded as the kernel discards a refused call's object
    return call;
  }
  model->init();
  call.model = model;
  return call;
}

// The lengths 0, step, 2 step, ... (count of them).
inline std::vector<double> lengthGrid(double step, int count) {
  std::vector<double> L(count);
  for (int i = 0; i < count; ++i) L[i] = i * step;
  return L;
}

// C and S of model on the lengths L; fixes the model's point count on its first use.
struct Coefficients {
  std::vector<double> C, S;
};

inline Coefficients evaluateCoefficients(IFunction* model, std::vector<double> L) {
  auto* cs = static_cast<IFunctionCS*>(model);
  const int n = static_cast<int>(L.size());
  if (cs->getNrPointsCalls() == 0) cs->setNrPoints(n);
  CBrowser browser(1, n, L.data(), 7);
  CVectorCOW c(n), s(n);
  for (int i = 0; i < n; ++i) c[i] = s[i] = -99.0;  // every entry must be written
  cs->eval(c, s, &browser);
  Coefficients out;
  const CVectorCOW& cc = c;
  const CVectorCOW& sc = s;
  for (int i = 0; i < n; ++i) {
    out.C.push_back(cc[i]);
    out.S.push_back(sc[i]);
  }
  return out;
}

}  // namespace varn::testing
