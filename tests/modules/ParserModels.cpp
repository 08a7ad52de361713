// Test-only models for the interpreter's plug-in calls: ArgModel reads its arguments through
// an argument callback (a label, then parameters taken from the back); PlainModel has none,
// so the kernel adds the call's arguments as its parameters.
#include <cstdio>
#include <memory>
#include <string>

#include "CBrowser.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "IClassDesc.h"
#include "IFunction.h"
#include "IParser.h"

namespace {

// y = the sum of the parameters' values at every point.
class SumModel : public IFunctionY {
public:
  explicit SumModel(const char* name) : name(name) {}
  void onInit() override { std::printf("%s init\n", name); }
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    double sum = 0.0;
    for (int k = 0; k < getNrParams(); ++k) sum += getParameter(k)->getValue();
    for (int i = 0; i < b->getNrPoints(); ++i) y[i] = sum;
  }

private:
  const char* name;
};

int fail(IParser* p, const std::string& message) {
  p->setError()->pushString(message.c_str());
  return 1;
}

// Count and kinds first, first argument first; then parameters from the back, so parameter 0
// is the last argument of the call.
int argModelArguments(IParser* p) {
  IFunction* self = p->getNewFunction();
  const int n = p->getNrArgs();
  if (n < 2) return fail(p, "ArgModel: expected a label and at least one parameter");
  if (!p->isString(0)) return fail(p, "ArgModel: the first argument must be a label");
  for (int i = 1; i < n; ++i) {
    if (!p->isParameter(i, false)) return fail(p, "ArgModel: argument " + std::to_string(i + 1) + " is not a parameter");
  }
  std::unique_ptr<char[]> label{p->getString(0)};
  self->setOutFile(label.get());
  while (p->getNrArgs() > 0) self->addParam(p->getParameter(p->getNrArgs() - 1));
  return 0;
}

class ArgModel : public SumModel {
public:
  ArgModel() : SumModel("ArgModel") {}
  ParserFunc getFunc() override { return argModelArguments; }
};

class PlainModel : public SumModel {
public:
  PlainModel() : SumModel("PlainModel") {}
};

template <class Model>
class Desc : public IFunctionDesc {
public:
  explicit Desc(const char* name) : name(name) {}
  void* create() override { return static_cast<IFunction*>(new Model()); }
  const char* getName() override { return name; }

private:
  const char* name;
};

}  // namespace

extern "C" {
VARN_API int getClassNumber() { return 2; }
VARN_API IClassDesc* getClassDesc(int i) {
  if (i == 0) return new Desc<ArgModel>("ArgModel");
  if (i == 1) return new Desc<PlainModel>("PlainModel");
  return nullptr;
}
}
