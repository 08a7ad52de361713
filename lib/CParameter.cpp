// CParameter: guarded moves inside limits, and defining expressions evaluated with fparser.
#include "CParameter.h"

#include <fparser.hh>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Relative step of the numerical derivative in evalerror; absolute when the variable is 0.
constexpr double kEsdStep = 0.001;

// fparser rejects an empty trailing name; the script interpreter may leave a comma after the last one.
std::string withoutTrailingComma(const char* varNames) {
  std::string names = varNames ? varNames : "";
  if (!names.empty() && names.back() == ',') names.pop_back();
  return names;
}

}  // namespace

CParameter::CParameter(const char* name) : name(name ? name : "") {}

CParameter::~CParameter() = default;

void CParameter::setName(const char* newName) { name = newName ? newName : ""; }

double CParameter::getValue() { return isReference() ? eval() : data.value; }

void CParameter::setValue(double x) {
  if (flags & kFixedBit) return;
  const double lower = data.min != -kUnset ? data.min : data.hardwareMin;
  if (lower != -kUnset && x < lower) x = lower + (data.value - lower) / 2;
  const double upper = data.max != kUnset ? data.max : data.hardwareMax;
  if (upper != kUnset && x > upper) x = upper - (upper - data.value) / 2;
  data.value = x;
}

void CParameter::setMin(double x) {
  data.min = std::max(x, data.hardwareMin);
  if (data.min > data.value) data.value = data.min;
}

void CParameter::setMax(double x) {
  data.max = std::min(x, data.hardwareMax);
  if (data.value > data.max) data.value = data.max;
}

void CParameter::setMinMax(double a, double b) {
  setMin(a);
  setMax(b);
}

void CParameter::setHardwareMin(double x) {
  data.hardwareMin = x;
  if (x > data.value) data.value = x;
}

void CParameter::setHardwareMax(double x) {
  data.hardwareMax = x;
  if (data.value > x) data.value = x;
}

void CParameter::setHardwareMinMax(double a, double b) {
  setHardwareMin(a);
  setHardwareMax(b);
}

void CParameter::setRef(const char* expr, const char* varNames, double* values, int offset, CParameter** params,
                        int n, double* fallback) {
  refValues.reset(values);
  refParams.reset(params);
  refExpr = expr ? expr : "";
  refVars = varNames ? varNames : "";
  flags |= kFixedBit | kReferenceBit;
  refOffset = offset;
  nrRefs = n;

  parser = std::make_unique<FunctionParser>();
  if (parser->Parse(refExpr, withoutTrailingComma(varNames)) >= 0) {
    parser.reset();  // keeps the fallback for ever
    refValue = fallback ? *fallback : 0.0;
    return;
  }
  refValue = evaluateExpression();
}

double CParameter::evaluateExpression() {
  if (!parser) return refValue;
  const double result = parser->Eval(refValues.get());
  // fparser answers 0 for 1/0, log(0) or sqrt(-1) and flags it; such a value is undefined, not zero.
  if (parser->EvalError() != 0) return std::numeric_limits<double>::quiet_NaN();
  return result;
}

double CParameter::currentValueOf(int i) {
  CParameter* p = refParams[i];
  return p->isReference() ? p->eval() : p->data.value;
}

double CParameter::eval() {
  if (nrRefs <= 0) return refValue;
  bool changed = false;
  for (int i = 0; i < nrRefs; ++i) {
    const double v = currentValueOf(i);
    double& slot = refValues[refOffset + i];
    // Exact comparison is the rule here; a NaN always counts as a change.
    if (v != slot) {
      slot = v;
      changed = true;
    }
  }
  if (changed) refValue = evaluateExpression();
  return refValue;
}

double CParameter::evalerror() {
  double sumOfSquares = 0.0;
  for (int i = 0; i < nrRefs; ++i) {
    const double errorI = refParams[i]->data.error;
    if (errorI == kUnset) {
      data.error = kUnset;
      return kUnset;
    }
    if (!parser) continue;  // a constant value carries no esd
    for (int k = 0; k < nrRefs; ++k) refValues[refOffset + k] = currentValueOf(k);
    double* values = refValues.get();
    const double f0 = evaluateExpression();
    const double x = values[refOffset + i];
    const double h = x == 0.0 ? kEsdStep : kEsdStep * x;
    values[refOffset + i] = x + h;
    const double f1 = evaluateExpression();
    const double term = errorI * (f0 - f1) / h;
    sumOfSquares += term * term;
  }
  data.error = std::sqrt(sumOfSquares);
  return data.error;
}
