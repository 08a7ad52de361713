// Fit objects: residuals, forward-difference derivatives, normal equations, sums and output files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CData.h"
#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "IImporter.h"
#include "ImportProblem.h"
#include "minObj/CMinObj.h"
#include "minObj/CMinObjList.h"
#include "ScratchFolder.h"

namespace {

// A pattern handed to the fit object through the importer interface, as a data plug-in would.
struct Pattern {
  std::vector<double> x, y, sigma;
};

class PatternImporter : public IImporter {
public:
  explicit PatternImporter(Pattern p, int saveResult = 0) : pattern(std::move(p)), saveResult(saveResult) {}
  int load(const char*, const char*, const char*, double, CData** out) override {
    if (pattern.x.empty()) return 1;
    int n = static_cast<int>(pattern.x.size());
    points = pattern.x;  // the importer keeps the points; the data set only points at them
    auto* data = new CData();
    data->setPoints(1, n, points.data());
    auto values = std::make_unique<double[]>(n);
    auto weights = std::make_unique<double[]>(n);
    for (int i = 0; i < n; ++i) {
      values[i] = pattern.y[i];
      weights[i] = pattern.sigma[i];
    }
    data->setValues(values.release());
    data->setWeights(weights.release());
    *out = data;
    return 0;
  }
  int save(const char* path, CData*) override {
    if (saveResult == 0) std::ofstream(path) << "saved\n";
    return saveResult;
  }

private:
  Pattern pattern;
  int saveResult;
  std::vector<double> points;
};

// y = sum p_k x^k over the model's parameters; records the parameter values of every evaluation.
class Poly : public IFunctionF {
public:
  void onInit() override {}
  int getDataKind() override { return 1; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& y, CBrowser* b) override {
    std::vector<double> values;
    for (int k = 0; k < getNrParams(); ++k) values.push_back(getParameter(k)->getValue());
    seen.push_back(values);
    if (throwAtCall > 0 && static_cast<int>(seen.size()) == throwAtCall)
      throw CException("poly.cpp", 1, "cannot compute at p0 = %g", values[0]);
    for (int i = 0; i < b->getNrPoints(); ++i) {
      double x = b->getPoint(i)[0], sum = 0.0, power = 1.0;
      for (double c : values) {
        sum += c * power;
        power *= x;
      }
      y[i] = sum;
    }
  }
  std::vector<std::vector<double>> seen;
  int throwAtCall = 0;  // the evaluation (counted from 1) that throws; 0 for none
};

// A list with one fit object bound to a polynomial whose coefficients are new free parameters.
struct PolyFit {
  CMinObjList list;
  Poly* model = nullptr;
  CMinObj* object = nullptr;

  PolyFit(const Pattern& pattern, const std::vector<double>& coefficients) {
    model = new Poly();
    for (double c : coefficients) list.newParameter("p")->forceValue(c);
    for (auto& p : list.parameters) model->addParam(p.get());
    model->init();
    object = addObject(pattern, model);
  }
  CMinObj* addObject(const Pattern& pattern, IFunction* m) {
    auto o = std::make_unique<CMinObj>();
    o->load(std::make_unique<PatternImporter>(pattern), "/nowhere/d.xye", "tth", nullptr);
    EXPECT_EQ(o->bind(m), 0);
    CMinObj* raw = o.get();
    list.addObject(std::move(o));
    return raw;
  }
};

// x = 0..4, y = 1 3 4 8 9, sigma 1: the least-squares line is a = 0.8, b = 2.1
// (numpy.polyfit([0,1,2,3,4], [1,3,4,8,9], 1) gives [2.1, 0.8]).
const Pattern kLine{{0, 1, 2, 3, 4}, {1, 3, 4, 8, 9}, {1, 1, 1, 1, 1}};

TEST(MinObjNormalEquations, LineAtItsLeastSquaresSolution) {
  PolyFit fit(kLine, {0.8, 2.1});
  fit.list.countFree();
  fit.list.prepare();
  std::vector<double> normal(3, 0.0), gradient(2, 0.0);
  fit.list.accumulate(normal.data(), gradient.data());
  // J = [1, x_i] for a linear model: J^T J = [[5, 10], [10, 30]]; the forward difference of a
  // linear model is exact up to rounding of the 0.1 % displacement.
  const double tol = 1e-7;
  EXPECT_NEAR(normal[0], 5, tol);
  EXPECT_NEAR(normal[1], 10, tol);
  EXPECT_NEAR(normal[2], 30, tol);
  EXPECT_NEAR(gradient[0], 0, tol);
  EXPECT_NEAR(gradient[1], 0, tol);
}

TEST(MinObjNormalEquations, TwoObjectsAddTheirContributions) {
  // Each model uses its own parameter; the other parameter gives zero rows.
  CMinObjList list;
  CParameter* a = list.newParameter("a");
  CParameter* b = list.newParameter("b");
  a->forceValue(1.0);
  b->forceValue(2.0);
  auto* m1 = new Poly();
  m1->addParam(a);
  m1->init();
  auto* m2 = new Poly();
  m2->addParam(b);
  m2->init();
  for (IFunction* m : {static_cast<IFunction*>(m1), static_cast<IFunction*>(m2)}) {
    auto o = std::make_unique<CMinObj>();
    o->load(std::make_unique<PatternImporter>(Pattern{{0, 1, 2}, {0, 0, 0}, {1, 2, 0}}), "/x/d.xy", "tth",
            nullptr);
    ASSERT_EQ(o->bind(m), 0);
    list.addObject(std::move(o));
  }
  list.countFree();
  list.prepare();
  std::vector<double> normal(3, 0.0), gradient(2, 0.0);
  list.accumulate(normal.data(), gradient.data());
  // Per object: derivative 1/sigma at the points with sigma 1 and 2, nothing at sigma 0:
  // normal 1 + 1/4 on its own diagonal; residual value/sigma gives gradient value * 1.25.
  EXPECT_NEAR(normal[0], 1.25, 1e-9);
  EXPECT_NEAR(normal[1], 0.0, 1e-12);
  EXPECT_NEAR(normal[2], 1.25, 1e-9);
  EXPECT_NEAR(gradient[0], 1.0 * 1.25, 1e-9);
  EXPECT_NEAR(gradient[1], 2.0 * 1.25, 1e-9);
}

// The displacement actually made, and the derivative it gives for y = p (dy/dp = 1 everywhere).
TEST(MinObjJacobian, StepRuleAndLimits) {
  struct Row {
    const char* name;
    double value, ownStep, max, objectStep, evaluatedAt;
  };
  const Row rows[] = {
      {"value 0: absolute default step", 0.0, kUnset, kUnset, 0.001, 0.001},
      {"value 2: relative step", 2.0, kUnset, kUnset, 0.001, 2.002},
      {"value 1e-8: below the threshold the step is absolute", 1e-8, kUnset, kUnset, 0.001, 1e-8 + 0.001},
      {"own step wins", 2.0, 0.01, kUnset, 0.001, 2.02},
      {"own step 0 falls back to the object's step", 2.0, 0.0, kUnset, 0.01, 2.02},
      {"object step 0 falls back to the default", 2.0, kUnset, kUnset, 0.0, 2.002},
      {"limit halves the move", 2.0, kUnset, 2.001, 0.001, 2.0005},
      {"on the limit: differenced towards the inside", 2.0, kUnset, 2.0, 0.001, 1.998},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PolyFit fit(Pattern{{1, 2}, {0, 0}, {1, 1}}, {r.value});
    CParameter* p = fit.list.getParameter(0);
    p->setStep(r.ownStep);
    if (r.max != kUnset) p->setMax(r.max);
    fit.object->setStep(r.objectStep);
    fit.list.countFree();
    fit.list.prepare();
    std::vector<double> normal(1, 0.0), gradient(1, 0.0);
    fit.model->seen.clear();
    fit.list.accumulate(normal.data(), gradient.data());
    ASSERT_EQ(fit.model->seen.size(), 2u);  // residuals, then the displaced evaluation
    EXPECT_DOUBLE_EQ(fit.model->seen[1][0], r.evaluatedAt);
    EXPECT_DOUBLE_EQ(p->getValue(), r.value);  // restored exactly
    // Two points with derivative 1 and sigma 1: the normal matrix is 2 whatever the step.
    EXPECT_NEAR(normal[0], 2.0, 1e-6);
  }
}

TEST(MinObjJacobian, AModelThatThrowsAtADerivativePointLeavesTheValueAndANaNRow) {
  PolyFit fit(kLine, {0.8, 2.1});
  fit.list.countFree();
  fit.list.prepare();
  fit.model->throwAtCall = 2;  // the residuals compute, the first displaced point throws
  std::vector<double> normal(3, 0.0), gradient(2, 0.0);
  fit.list.accumulate(normal.data(), gradient.data());
  EXPECT_EQ(fit.list.getParameter(0)->getValue(), 0.8);  // restored exactly
  EXPECT_EQ(fit.list.getParameter(1)->getValue(), 2.1);
  EXPECT_TRUE(std::isnan(normal[0]));  // no derivative for p0: the damped solve must fail
  EXPECT_NEAR(normal[2], 30, 1e-7);    // p1's derivative is untouched
}

TEST(MinObjNormalEquations, AbandonIsAskedBeforeEveryEvaluationAndLeavesEveryValue) {
  // Two objects on one quadratic: per object the residuals and three displaced points, eight
  // evaluations in all. Abandoning at each check in turn must stop before any further
  // evaluation, with every parameter back at its value; never abandoning asks eight times.
  const std::vector<double> start{0.5, 1.5, -0.25};
  constexpr int kEvaluations = 8;
  for (int abandonAt = 1; abandonAt <= kEvaluations + 1; ++abandonAt) {
    SCOPED_TRACE(abandonAt <= kEvaluations ? "abandoned at check " + std::to_string(abandonAt) : "never abandoned");
    PolyFit fit(kLine, start);
    fit.addObject(kLine, fit.model);
    fit.list.countFree();
    fit.list.prepare();
    std::vector<size_t> evaluationsAtCheck;
    const AbandonCheck abandon = [&] {
      evaluationsAtCheck.push_back(fit.model->seen.size());
      return static_cast<int>(evaluationsAtCheck.size()) == abandonAt;
    };
    std::vector<double> normal(6, 0.0), gradient(3, 0.0);
    const bool complete = fit.list.accumulate(normal.data(), gradient.data(), abandon);
    EXPECT_EQ(complete, abandonAt > kEvaluations);
    ASSERT_EQ(evaluationsAtCheck.size(), static_cast<size_t>(std::min(abandonAt, kEvaluations)));
    for (size_t k = 0; k < evaluationsAtCheck.size(); ++k) EXPECT_EQ(evaluationsAtCheck[k], k) << k;
    EXPECT_EQ(fit.model->seen.size(), static_cast<size_t>(std::min(abandonAt - 1, kEvaluations)));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fit.list.getParameter(k)->getValue(), start[static_cast<size_t>(k)]) << k;
  }
}

TEST(MinObjLastCurve, ServesOnlyTheCurveTheModelJustCalculatedAtTheSameValues) {
  // Each row evaluates through the fit object and counts what reached the model.
  struct Row {
    const char* name;
    std::function<void(PolyFit&, CMinObj*)> steps;
    size_t evaluations;
  };
  const Row rows[] = {
      {"the same values twice", [](PolyFit&, CMinObj* o) { o->wss(); o->wss(); }, 1},
      {"a value changed", [](PolyFit& f, CMinObj* o) {
         o->wss();
         f.list.getParameter(0)->forceValue(1.5);
         o->wss();
       }, 2},
      {"back to values calculated before the last", [](PolyFit& f, CMinObj* o) {
         o->wss();
         f.list.getParameter(0)->forceValue(1.5);
         o->wss();
         f.list.getParameter(0)->forceValue(1.0);
         o->wss();
       }, 3},
      {"a zero of the other sign", [](PolyFit& f, CMinObj* o) {
         f.list.getParameter(1)->forceValue(0.0);
         o->wss();
         f.list.getParameter(1)->forceValue(-0.0);
         o->wss();
       }, 2},
      {"derivatives evaluated the model in between", [](PolyFit& f, CMinObj* o) {
         f.list.countFree();
         f.list.prepare();
         std::vector<double> normal(3, 0.0), gradient(2, 0.0);
         f.list.accumulate(normal.data(), gradient.data());  // residuals, then two steps
         o->wss();
       }, 4},
      {"another object evaluated the model in between", [](PolyFit& f, CMinObj* o) {
         CMinObj* other = f.addObject(kLine, f.model);
         o->wss();
         other->wss();
         o->wss();
       }, 3},
      {"reuse off", [](PolyFit& f, CMinObj* o) {
         f.list.setReuse(false);
         o->wss();
         o->wss();
       }, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PolyFit fit(kLine, {1.0, 2.0});
    fit.model->seen.clear();
    r.steps(fit, fit.object);
    EXPECT_EQ(fit.model->seen.size(), r.evaluations);
  }
  // A served curve is the calculated one: y = 1 + 2x against 1 3 4 8 9 with sigma 1, Mighell
  // weighting: (0^2 + 0^2 + 1^2 + 1^2 + 0^2) / 2.
  PolyFit fit(kLine, {1.0, 2.0});
  EXPECT_DOUBLE_EQ(fit.object->wss(), 1.0);
  EXPECT_DOUBLE_EQ(fit.object->wss(), 1.0);
}

TEST(MinObjSums, TermsWithAndWithoutMighell) {
  struct Row {
    const char* name;
    double y, sigma, ycalc;
    bool mighell;
    double expected;
  };
  const Row rows[] = {
      {"Mighell: (5-4)^2 / (2^2 + 1)", 4, 2, 5, true, 0.2},
      {"plain: ((5-4)/2)^2", 4, 2, 5, false, 0.25},
      {"Mighell, sigma 0: the squared difference", 4, 0, 7, true, 9},
      {"plain, sigma 0: skipped", 4, 0, 7, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PolyFit fit(Pattern{{1}, {r.y}, {r.sigma}}, {r.ycalc});
    fit.object->setMighell(r.mighell);
    fit.list.prepare();
    EXPECT_DOUBLE_EQ(fit.list.evalWss(), r.expected);
    fit.list.evalAll();
    EXPECT_DOUBLE_EQ(fit.list.getWss(), r.expected);
    EXPECT_DOUBLE_EQ(fit.list.getSs(), (r.ycalc - r.y) * (r.ycalc - r.y));
    EXPECT_DOUBLE_EQ(fit.list.getWsq(), r.sigma != 0 ? (r.y / r.sigma) * (r.y / r.sigma) : 0.0);
  }
}

TEST(MinObjCounts, ExclusionsBeforePrepareChangeTheStatistics) {
  PolyFit fit(kLine, {0.8, 2.1});
  EXPECT_EQ(fit.list.getNobs(), 5);
  fit.object->excludeRange(3.5, 10);    // drops x = 4
  fit.object->getData()->setMinX(0.5);  // drops x = 0
  fit.list.countFree();
  fit.list.prepare();
  EXPECT_EQ(fit.list.getNobs(), 3);
  EXPECT_EQ(fit.list.getMaxPoints(), 3);
  EXPECT_EQ(fit.list.getNfit(), 2);
  EXPECT_DOUBLE_EQ(fit.list.getTotalWeight(), 3 + 4 + 8);
  fit.list.evalAll();
  EXPECT_DOUBLE_EQ(fit.list.getWsq(), 9 + 16 + 64);  // kept points only, sigma 1
  // Residuals at x = 1, 2, 3: 2.9-3, 5-4, 7.1-8 -> 0.01 + 1 + 0.81, Mighell halves sigma^2 + 1 = 2.
  EXPECT_NEAR(fit.list.evalWss(), (0.01 + 1 + 0.81) / 2, 1e-12);
}

TEST(MinObjCounts, FixedAndReferenceParametersAreNotFree) {
  CMinObjList list;
  list.newParameter("free");
  list.newParameter("fixed")->setFixed();
  list.newParameter("ref")->flags |= 5;
  list.countFree();
  EXPECT_EQ(list.getNfit(), 1);
}

TEST(MinObjBinding, RefusesModelsItCannotFit) {
  CMinObj object;
  object.load(std::make_unique<PatternImporter>(kLine), "/x/d.xy", "tth", nullptr);
  struct Component : IFunctionY {
    void onInit() override {}
    int getDataKind() override { return 1; }
    void getCacheParams(double*& key) override { key = nullptr; }
    void compute(CVectorCOW&, CBrowser*) override {}
  };
  struct OtherKind : Poly {
    int getDataKind() override { return 2; }
  };
  Component component;
  OtherKind otherKind;
  EXPECT_EQ(object.bind(&component), -1);
  EXPECT_EQ(object.bind(&otherKind), -2);
  EXPECT_EQ(component.getRefCount(), 0);
  EXPECT_EQ(otherKind.getRefCount(), 0);
}

TEST(MinObjBinding, OneModelOnDataSetsOfDifferentSizesIsRefused) {
  PolyFit fit(kLine, {1.0});
  fit.addObject(Pattern{{0, 1}, {0, 0}, {1, 1}}, fit.model);
  EXPECT_EQ(fit.list.conflictingPointCount(fit.model, 2), 5);
  EXPECT_THROW(fit.list.prepare(), CException);
}

TEST(MinObjLoad, ImporterFailureIsAnException) {
  CMinObj object;
  try {
    object.load(std::make_unique<PatternImporter>(Pattern{}), "/s/missing.xy", "tth", nullptr);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.getMessage(), "Error while loading file /s/missing.xy");
  }
}

TEST(MinObjLoad, TheImportersReasonIsJoinedToTheMessage) {
  // An importer that says why, as the text importer does.
  struct Explaining : PatternImporter {
    Explaining() : PatternImporter(Pattern{}) {}
    int load(const char*, const char*, const char*, double, CData**) override {
      setImportProblem("line 3: expected two numbers x, y");
      return 3;
    }
  };
  struct Row { const char* name; std::function<std::unique_ptr<IImporter>()> make; const char* stale; const char* message; };
  const Row rows[] = {
      {"with a reason", [] { return std::make_unique<Explaining>(); }, "",
       "Error while loading file /s/bad.xy: line 3: expected two numbers x, y"},
      {"an earlier call's reason is not this one's", [] { return std::make_unique<PatternImporter>(Pattern{}); },
       "left by another load", "Error while loading file /s/bad.xy"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setImportProblem(r.stale);
    CMinObj object;
    try {
      object.load(r.make(), "/s/bad.xy", "tth", nullptr);
      FAIL() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), r.message);
      EXPECT_EQ(e.getFile(), "minObj");
    }
    EXPECT_EQ(takeImportProblem(), "");  // taken
  }
}

class MinObjOutput : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "out");
  }
  ScratchFolder scratch{"varn_minobj"};
  const std::filesystem::path dir = scratch.path();
};

TEST_F(MinObjOutput, FitLinesAndSwitches) {
  // One point x = 20, y = 100 and a model at 90 after a first point contributing 25: the running
  // sum of (y - yfit)^2 is 25, then 125.
  CMinObjList list;
  CParameter* c = list.newParameter("c");
  auto* model = new Poly();
  model->addParam(c);
  model->init();
  auto object = std::make_unique<CMinObj>();
  object->load(std::make_unique<PatternImporter>(Pattern{{10, 20}, {95, 100}, {1, 1}}),
               (dir / "d.xye").string().c_str(), "tth", nullptr);
  ASSERT_EQ(object->bind(model), 0);
  CMinObj* raw = object.get();
  list.addObject(std::move(object));
  c->forceValue(90);
  list.prepare();
  list.writeOutput();
  std::ifstream in(dir / "out" / "out_d.xye.fit");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "1.000000e+01\t9.500000e+01\t9.000000e+01\t5.000000e+00\t2.500000e+01\n"
            "2.000000e+01\t1.000000e+02\t9.000000e+01\t1.000000e+01\t1.250000e+02\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "out_d.xye"));

  std::filesystem::remove_all(dir / "out");
  std::filesystem::create_directories(dir / "out");
  raw->setFileFit(false);
  raw->setFileOut(false);
  list.writeOutput();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(MinObjOutput, SaveFailureIsAnExceptionAndUnwritableFitIsNot) {
  CMinObjList list;
  auto* model = new Poly();
  model->init();
  auto object = std::make_unique<CMinObj>();
  object->load(std::make_unique<PatternImporter>(kLine, 1), (dir / "d.xy").string().c_str(), "tth", nullptr);
  ASSERT_EQ(object->bind(model), 0);
  CMinObj* raw = object.get();
  list.addObject(std::move(object));
  list.prepare();
  std::string outPath = (dir / "out" / "out_d.xy").string();
  try {
    list.writeOutput();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.getMessage(), "Error while saving " + outPath);
  }
  raw->setFileOut(false);
  std::filesystem::remove_all(dir / "out");  // the .fit file cannot be created: console line only
  EXPECT_NO_THROW(list.writeOutput());
}

}  // namespace
