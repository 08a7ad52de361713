// Small models of each kind for attaching to the whole-pattern model in tests.
#pragma once

#include "ComponentFrame.h"
#include "IFunction.h"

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
