// CParameter: the guarded move, the clamping setters, and defining expressions with esd propagation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CParameter.h"

namespace {

// Makes ref a reference to the parameters in refs through expr; the arrays are handed over as new[] blocks.
void makeReference(CParameter& ref, const char* expr, const char* varNames, std::initializer_list<double> constants,
                   std::initializer_list<CParameter*> refs, double fallback) {
  const int offset = static_cast<int>(constants.size());
  const int n = static_cast<int>(refs.size());
  auto values = std::make_unique<double[]>(offset + n);
  std::copy(constants.begin(), constants.end(), values.get());
  auto params = std::make_unique<CParameter*[]>(n);
  std::copy(refs.begin(), refs.end(), params.get());
  ref.setRef(expr, varNames, values.release(), offset, params.release(), n, &fallback);
}

}  // namespace

TEST(ParameterSetValue, StaysInsideLimits) {
  struct Row {
    const char* name;
    double min, max, hardwareMin, hardwareMax, start, request, expected;
  };
  const double U = kUnset;
  // Expected values from the halfway rule: bound + (value - bound) / 2, using the value before the move.
  const Row rows[] = {
      {"below min moves halfway", 0, U, -U, U, 1, -3, 0.5},
      {"below hardware min moves halfway when min unset", -U, U, 0, U, 1, -3, 0.5},
      {"no limits takes the request", -U, U, -U, U, 1, -3, -3},
      {"above max moves halfway", -U, 10, -U, U, 8, 20, 9},
      {"above hardware max moves halfway when max unset", -U, U, -U, 10, 8, 20, 9},
      {"inside the limits is taken as it is", 0, 10, -U, U, 5, 7, 7},
      {"exactly on the bound is inside", 0, 10, -U, U, 5, 10, 10},
      {"min set: hardware min plays no part", 0, U, -2, U, 1, -1, 0.5},
      {"max set: hardware max plays no part", -U, 10, -U, 20, 8, 15, 9},
      {"NaN passes both tests", 0, 10, -U, U, 5, std::nan(""), NAN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CParameter p("p");
    p.forceValue(r.start);
    p.setHardwareMinMax(r.hardwareMin, r.hardwareMax);
    // setMin(-kUnset) would copy the hardware min into min, so unset limits are left alone.
    if (r.min != -U) p.setMin(r.min);
    if (r.max != U) p.setMax(r.max);
    p.setValue(r.request);
    if (std::isnan(r.expected)) {
      EXPECT_TRUE(std::isnan(p.getValue()));
    } else {
      EXPECT_DOUBLE_EQ(p.getValue(), r.expected);
    }
  }
}

TEST(ParameterSetValue, FixedIgnoresMovesButNotClamps) {
  CParameter p("p");
  p.forceValue(2);
  p.setFixed();
  p.setValue(7);
  EXPECT_EQ(p.getValue(), 2);
  p.setMin(5);  // the setters clamp also a fixed parameter
  EXPECT_EQ(p.getValue(), 5);
}

TEST(ParameterLimits, ClampingSetters) {
  struct Row {
    const char* name;
    void (*apply)(CParameter&);
    double value, min, max;
  };
  const double U = kUnset;
  const Row rows[] = {
      {"setMin lifts to the hardware min", [](CParameter& p) { p.setHardwareMin(10); p.forceValue(2); p.setMin(5); },
       10, 10, U},
      {"setMax lowers to the hardware max", [](CParameter& p) { p.setHardwareMax(3); p.forceValue(9); p.setMax(5); },
       3, -U, 3},
      {"setHardwareMin leaves min", [](CParameter& p) { p.forceValue(1); p.setMin(0); p.setHardwareMin(3); }, 3, 0, U},
      {"setHardwareMax leaves max", [](CParameter& p) { p.forceValue(9); p.setMax(10); p.setHardwareMax(4); }, 4, -U,
       10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CParameter p("p");
    r.apply(p);
    EXPECT_EQ(p.getValue(), r.value);
    EXPECT_EQ(p.getMin(), r.min);
    EXPECT_EQ(p.getMax(), r.max);
  }
}

TEST(ParameterLimits, SetValueBoundsByMinNotByLaterHardwareMin) {
  CParameter p("p");
  p.forceValue(1);
  p.setMin(0);
  p.setHardwareMin(3);  // lifts the value to 3 but leaves min at 0
  p.setValue(-1);
  EXPECT_DOUBLE_EQ(p.getValue(), 1.5);  // 0 + (3 - 0) / 2
}

TEST(ParameterReference, ValueAndEsd) {
  struct Row {
    const char* name;
    const char* expr;
    double a, errA, value, esd;
    double esdTolerance;
  };
  // d(2a)/da = 2, so esd = 2 * 0.1; the step 0.001 (absolute at a = 0) is exact for a linear expression,
  // up to rounding of a + h.
  const Row rows[] = {
      {"twice a at 5", "2*a", 5, 0.1, 10, 0.2, 1e-9},
      {"twice a at 0", "2*a", 0, 0.1, 0, 0.2, 1e-9},
      // d(a^2)/da = 2a = 6; the forward difference adds a*h = 0.003 relative to 6: esd 0.1 * 6.003.
      {"square, forward difference", "a^2", 3, 0.1, 9, 0.6003, 1e-9},
      {"unset esd propagates", "2*a", 5, kUnset, 10, kUnset, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CParameter a("a");
    a.forceValue(r.a);
    a.setErr(r.errA);
    CParameter ref("ref");
    makeReference(ref, r.expr, "a", {}, {&a}, -1);
    EXPECT_TRUE(ref.isReference());
    EXPECT_TRUE(ref.isFixed());
    EXPECT_DOUBLE_EQ(ref.getValue(), r.value);
    EXPECT_NEAR(ref.evalerror(), r.esd, r.esdTolerance);
    EXPECT_NEAR(ref.getErr(), r.esd, r.esdTolerance);
    // evalerror leaves a stepped slot behind; the value must still be the expression's.
    EXPECT_DOUBLE_EQ(ref.getValue(), r.value);
  }
}

TEST(ParameterReference, FollowsItsParametersAndConstants) {
  CParameter a("a");
  a.forceValue(2);
  CParameter b("b");
  makeReference(b, "k*a", "k,a", {3}, {&a}, -1);  // k is a script variable frozen at declaration
  CParameter c("c");
  makeReference(c, "b+1", "b", {}, {&b}, -1);  // a reference to a reference
  EXPECT_DOUBLE_EQ(c.getValue(), 7);
  a.setValue(4);
  EXPECT_DOUBLE_EQ(b.getValue(), 12);
  EXPECT_DOUBLE_EQ(c.getValue(), 13);
  EXPECT_STREQ(b.getRef(), "k*a");
}

TEST(ParameterReference, ConstantExpressionKeepsItsValue) {
  CParameter x("x");
  makeReference(x, "k*2", "k,", {4}, {}, -1);  // trailing comma in the variable list is allowed
  EXPECT_DOUBLE_EQ(x.getValue(), 8);
  x.forceValue(100);  // the reference's value is its expression's, not the value field
  EXPECT_DOUBLE_EQ(x.getValue(), 8);
  EXPECT_EQ(x.evalerror(), 0.0);
}

TEST(ParameterReference, UnparsableExpressionKeepsFallback) {
  const char* broken[] = {"2*a+", "2*q", "sin(", "a b"};
  for (const char* expr : broken) {
    SCOPED_TRACE(expr);
    CParameter a("a");
    a.forceValue(5);
    a.setErr(0.1);
    CParameter ref("ref");
    makeReference(ref, expr, "a", {}, {&a}, 7.5);
    EXPECT_EQ(ref.getValue(), 7.5);
    a.setValue(100);
    EXPECT_EQ(ref.getValue(), 7.5);
    EXPECT_EQ(ref.evalerror(), 0.0);
  }
}

TEST(ParameterReference, EvaluationErrorsGiveNaN) {
  struct Row {
    const char* name;
    const char* expr;
    double bad, good, goodValue;
  };
  // fparser returns 0.0 and raises EvalError for these; the value is undefined, not zero.
  const Row rows[] = {
      {"division by zero", "1/a", 0, 4, 0.25},
      {"log of zero", "log(a)", 0, 1, 0},
      {"sqrt of a negative number", "sqrt(a)", -1, 4, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CParameter a("a");
    a.forceValue(r.bad);
    a.setErr(0.1);
    CParameter ref("ref");
    makeReference(ref, r.expr, "a", {}, {&a}, -1);
    EXPECT_TRUE(std::isnan(ref.getValue())) << "at setRef";
    a.forceValue(r.good);
    EXPECT_DOUBLE_EQ(ref.getValue(), r.goodValue);
    a.forceValue(r.bad);
    EXPECT_TRUE(std::isnan(ref.getValue())) << "after a move";
    EXPECT_TRUE(std::isnan(ref.evalerror()));
  }
}
