// Small models of each kind for attaching to the whole-pattern model in tests.
#pragma once

#include "ComponentFrame.h"
#include "IFunction.h"

#include <cmath>

namespace varn::test {

class YComponent : public IFunctionY {
 public:
  explicit YComponent(int dataKind = 1) : dataKind_(dataKind) {}
  void onInit() override {}
  int getDataKind() override { return dataKind_; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW&, CBrowser*) override {}

 private:
  int dataKind_;
};

class FourierComponent : public IFTestCS {
 public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW&, CVectorCOW&, CBrowser*) override {}
};

// A coefficient model without the owner link: nothing may be written past its end.
class PlainCoefficientModel : public IFunctionCS {
 public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW&, CVectorCOW&, CBrowser*) override {}
};

class ValueComponent : public IFunctionV {
 public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(double& v, CBrowser*) override { v = 0.0; }
};

}  // namespace varn::test

#include "CBrowser.h"
#include "OwnerView.h"

#include <string>
#include <vector>

namespace varn::test {

// What a component saw of its owner at one evaluation.
struct OwnerSight {
  const CPhase* phase;
  bool hasPeak;
  double h, k, l;
  int mergedCount;
};

// A y model that records its owner's current phase and reflection and returns a constant.
class RecordingY : public IFunctionY {
 public:
  explicit RecordingY(double value = 0.0) : value_(value) {}
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    if (const IOwnerView* view = ownerViewOf(owner)) {
      const CPeak* peak = view->getCurrentPeak();
      seen.push_back({view->getCurrentPhase(), peak != nullptr, peak ? peak->h : 0,
                      peak ? peak->k : 0, peak ? peak->l : 0, peak ? peak->mergedCount : 0});
    }
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = value_;
  }
  std::vector<OwnerSight> seen;

 private:
  double value_;
};

// Coefficients exp(-L/size) (a Lorentzian in s), optionally asking for split reflections.
class ExponentialCoefficients : public IFTestCS {
 public:
  explicit ExponentialCoefficients(double sizeNm, bool split = false) : sizeNm_(sizeNm) {
    setNeedSplitting(split);
  }
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override {
    for (int i = 0; i < b->getNrPoints(); ++i) {
      c[i] = std::exp(-b->getPoint(i)[0] / sizeNm_);
      s[i] = 0.0;
    }
  }

 private:
  double sizeNm_;
};

// A profile in s for convolve: a box of half-width halfWidth around 0 (S at +s, C at -s).
class BoxProfile : public IFTestCS {
 public:
  explicit BoxProfile(double halfWidth) : halfWidth_(halfWidth) {}
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override {
    for (int i = 0; i < b->getNrPoints(); ++i) {
      const double v = b->getPoint(i)[0] <= halfWidth_ ? 1.0 : 0.0;
      c[i] = v;
      s[i] = v;
    }
  }

 private:
  double halfWidth_;
};

// A y model of one constant value (a reflection multiplier in tests; the shift stand-in is
// the TestShift module).
class ConstantY : public IFunctionY {
 public:
  explicit ConstantY(double value) : value_(value) {}
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = value_;
  }

 private:
  double value_;
};

}  // namespace varn::test
