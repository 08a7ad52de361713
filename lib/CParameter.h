// One refinable quantity of a model: value, limits, esd, fixed flag and an optional defining expression.
#pragma once

#include <memory>
#include <string>

#include "VarnExport.h"

class FunctionParser;

// Marks a limit or step as not set (+kUnset max side, -kUnset min side) and an esd as undefined (+kUnset).
// The largest single-precision float, held as a double.
inline constexpr double kUnset = 3.4028234663852886e38;

// The value record of a parameter, fields in this order.
struct ParameterValues {
  double value = 0.0;
  double step = kUnset;
  double error = 0.0;
  double max = kUnset;
  double min = -kUnset;
  double hardwareMax = kUnset;
  double hardwareMin = -kUnset;
};

// A parameter lives at one address for its whole life: everything that knows it holds its address.
class VARN_API CParameter {
public:
  static constexpr int kFixedBit = 1;      // flags bit 0: not refined
  static constexpr int kReferenceBit = 4;  // flags bit 2: value defined by an expression

  explicit CParameter(const char* name);
  ~CParameter();
  CParameter(const CParameter&) = delete;
  CParameter& operator=(const CParameter&) = delete;

  const char* getName() const { return name.c_str(); }
  void setName(const char* newName);

  // A reference parameter evaluates its expression; a plain one returns its value.
  double getValue();
  // The guarded move used by the minimiser: halfway towards a limit it would cross; ignored when fixed.
  void setValue(double x);
  void forceValue(double x) { data.value = x; }
  void setV(double x) { data.value = x; }

  void setMin(double x);
  void setMax(double x);
  void setMinMax(double a, double b);
  void setHardwareMin(double x);
  void setHardwareMax(double x);
  void setHardwareMinMax(double a, double b);
  double getMin() const { return data.min; }
  double getMax() const { return data.max; }
  double getHardwareMin() const { return data.hardwareMin; }
  double getHardwareMax() const { return data.hardwareMax; }
  double getStep() const { return data.step; }
  void setStep(double x) { data.step = x; }
  void setErr(double x) { data.error = x; }
  double getErr() const { return data.error; }

  void setFixed() { flags |= kFixedBit; }
  int isFixed() const { return (flags & kFixedBit) ? 1 : 0; }
  int isNotFixed() const { return (flags & kFixedBit) ? 0 : 1; }
  int isReference() const { return flags & kReferenceBit; }
  int isNotReference() const { return (flags & kReferenceBit) ? 0 : 1; }

  // Makes this parameter a reference. Takes ownership of values (new[] of offset + n doubles, the first
  // offset filled by the caller) and params (new[] of n pointers; the parameters stay the caller's).
  // An expression that does not parse leaves the value at *fallback for ever.
  void setRef(const char* expr, const char* varNames, double* values, int offset, CParameter** params, int n,
              double* fallback);
  const char* getRef() const { return refExpr.c_str(); }

  // Propagates the esds of the referenced parameters, stores the result as this error and returns it.
  double evalerror();

  // Bit 0 fixed, bit 2 reference; the kernel and plug-ins set bit 0 directly as well.
  int flags = 0;

protected:
  // The value of the expression, re-evaluated only when a referenced value changed.
  double eval();

private:
  double evaluateExpression();
  double currentValueOf(int i);

  std::string name;
  ParameterValues data;
  int refOffset = 0;
  int nrRefs = 0;
  std::unique_ptr<FunctionParser> parser;
  std::string refVars;
  std::string refExpr;
  std::unique_ptr<CParameter*[]> refParams;
  std::unique_ptr<double[]> refValues;
  double refValue = 0.0;
};
