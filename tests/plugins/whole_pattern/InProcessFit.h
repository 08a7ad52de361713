// A refinement run in this process by the kernel's own fit objects and minimiser: a pattern
// handed over through the importer interface, a model bound to it, and a host that keeps the
// reports to itself and notes when each iteration begins and when the run's iterations end.
#pragma once

#include "CData.h"
#include "IFunction.h"
#include "IImporter.h"
#include "minObj/CMinObj.h"
#include "minObj/CMinObjList.h"
#include "minimiser/CMinimiser.h"
#include "minimiser/IMinimiserHost.h"
#include "minimiser/MinObjListProblem.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace varn::testing {

class PatternImporter : public IImporter {
 public:
  // space: what x holds (kSpaceTwoTheta for 2theta in degrees, ...), as an importer reads it
  // from the load's space text.
  PatternImporter(std::vector<double> x, std::vector<double> y, std::vector<double> sigma, int space)
      : x(std::move(x)), y(std::move(y)), sigma(std::move(sigma)), space(space) {}
  int load(const char*, const char*, const char*, double, CData** out) override {
    const int n = static_cast<int>(x.size());
    auto data = std::make_unique<CData>();
    data->setPoints(1, n, x.data());  // the importer keeps the points
    data->setSpace(space);            // without it the models would read x as some other axis
    auto values = std::make_unique<double[]>(n);
    auto weights = std::make_unique<double[]>(n);
    for (int i = 0; i < n; ++i) {
      values[i] = y[i];
      weights[i] = sigma[i];
    }
    data->setValues(values.release());
    data->setWeights(weights.release());
    *out = data.release();
    return 0;
  }
  int save(const char*, CData*) override { return 0; }

 private:
  std::vector<double> x, y, sigma;
  int space;
};

// Keeps nothing of the reports but calls onIteration at every iteration's start and onRunEnd
// when a run's iterations are over (before its end-of-run work: esds and statistics).
class SilentHost : public IMinimiserHost {
 public:
  std::function<void()> onIteration;
  std::function<void()> onRunEnd;
  int sendText(const char* format, ...) override {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::strstr(text, "ITERATION") != nullptr && onIteration) onIteration();
    if (std::strstr(text, "ENDITER") != nullptr && onRunEnd) onRunEnd();
    return 0;
  }
  void sendParameters() override {}
  std::unique_ptr<SessionMessage> popMessage() override { return nullptr; }
  void answerMessage(SessionMessage&) override {}
};

// The list owns every parameter made through it: build the model with it as the manager.
struct InProcessFit {
  CMinObjList list;
  CMinObj* object = nullptr;
  MinObjListProblem problem{&list};
  CMinimiser minimiser{&problem};
  SilentHost host;

  // Binds model to the pattern (x on the given space), fixes every parameter but those in free,
  // and initialises.
  void start(IFunction* model, std::vector<double> x, std::vector<double> y, std::vector<double> sigma, int space,
             const std::vector<CParameter*>& free) {
    for (int i = 0; i < list.getNrParameters(); ++i) {
      CParameter* p = list.getParameter(i);
      bool isFree = false;
      for (CParameter* q : free) isFree |= q == p;
      if (!isFree) p->setFixed();
    }
    auto fitObject = std::make_unique<CMinObj>();
    fitObject->load(std::make_unique<PatternImporter>(std::move(x), std::move(y), std::move(sigma), space),
                    "memory", "", "");
    fitObject->bind(model);
    object = fitObject.get();
    list.addObject(std::move(fitObject));
    list.countFree();
    minimiser.init();
  }
  int run(int count) { return minimiser.run(count, &host); }
};

}  // namespace varn::testing
