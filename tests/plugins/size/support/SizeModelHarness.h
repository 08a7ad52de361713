// Runs a size model as the whole-pattern model does: its argument callback on an argument
// stack, then compute for one reflection of a real CMorlan owner on a grid of Fourier lengths.
#pragma once

#include "../../support/ArgumentStackParser.h"

#include "CBrowser.h"
#include "CMorlan.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "ComponentFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varn::test {

// More than any grid of these tests: each compute writes as many coefficients as its grid has.
constexpr int kHarnessPoints = 1 << 16;

class SizeModelHarness {
 public:
  SizeModelHarness() : owner(*new CMorlan) {
    owner.init();
    owner.addRef();
    auto phase = std::make_unique<CPhase>();
    phase->a = phase->b = phase->c = param("a", 0.4);
    owner.phases.push_back(std::move(phase));
    owner.currentPhase = owner.phases.back().get();
  }
  ~SizeModelHarness() {
    for (IFunction* m : models) m->release();
    owner.release();  // the last reference deletes it
  }
  SizeModelHarness(const SizeModelHarness&) = delete;
  SizeModelHarness& operator=(const SizeModelHarness&) = delete;

  // A named free parameter with a start value.
  CParameter* param(const char* name, double value) {
    params.push_back(std::make_unique<CParameter>(name));
    params.back()->forceValue(value);
    return params.back().get();
  }

  // Runs Model's callback under name; on success the model is kept, initialised and sized,
  // and made is set to it.
  template <class Model>
  CallResult make(const std::string& name, std::vector<Value> arguments, Model*& made) {
    auto* model = new Model;
    model->addRef();
    CallResult result = parser.runModel(name, model, std::move(arguments));
    made = nullptr;
    if (result.failed || result.returned != 0) {
      model->release();
      return result;
    }
    model->init();
    model->setNrPoints(kHarnessPoints);
    model->owner = &owner;
    models.push_back(model);
    made = model;
    return result;
  }

  // Model's callback refuses arguments with message (the text after "calling name: ") and
  // leaves no model.
  template <class Model>
  void expectRefused(const std::string& name, std::vector<Value> arguments, const std::string& message) {
    Model* model = nullptr;
    const CallResult result = make(name, std::move(arguments), model);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, "calling " + name + ": " + message);
    EXPECT_EQ(model, nullptr);
  }

  // The hexagonal cell for cylinderH: a and c in nm.
  void hexagonalCell(double aNm, double cNm) {
    CPhase& phase = *owner.currentPhase;
    phase.a = phase.b = param("a", aNm);
    phase.c = param("c", cNm);
  }

  // C at the lengths for reflection (h, k, l); expects S to be zero everywhere.
  std::vector<double> cosines(IFTestCS* model, double h, double k, double l, std::vector<double> lengths) {
    CPeak peak;
    peak.h = h;
    peak.k = k;
    peak.l = l;
    owner.currentPeak = &peak;
    const int n = static_cast<int>(lengths.size());
    CBrowser browser(1, n, lengths.data(), 0);
    CVectorCOW c(n), s(n);
    for (int i = 0; i < n; ++i) s[i] = 1.0;  // must be overwritten
    model->eval(c, s, &browser);
    owner.currentPeak = nullptr;
    std::vector<double> out(n);
    const CVectorCOW& cc = c;
    const CVectorCOW& ss = s;
    for (int i = 0; i < n; ++i) {
      out[i] = cc[i];
      EXPECT_EQ(ss[i], 0.0) << "sine coefficient at L = " << lengths[i];
    }
    return out;
  }

  ArgumentStackParser parser;
  CMorlan& owner;

 private:
  std::vector<std::unique_ptr<CParameter>> params;
  std::vector<IFunction*> models;
};

// first, first + step, ... up to last.
inline std::vector<double> lengthGrid(double first, double last, double step) {
  std::vector<double> grid;
  for (int i = 0; first + i * step <= last + 1e-12; ++i) grid.push_back(first + i * step);
  return grid;
}

}  // namespace varn::test
