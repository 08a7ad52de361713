// sin(theta)/lambda at a point, for the Debye-Waller factors, from the point's value on each
// axis kind the whole-pattern model hands its components.
#pragma once

#include "AxisKinds.h"

namespace varn::aberrations {

constexpr double kAngstromsPerNm = 10.0;

class ReducedVariable {
 public:
  // lambdaNm is read only for 2theta points. Throws for an axis kind without a
  // sin(theta)/lambda.
  ReducedVariable(int space, double lambdaNm, const char* scriptName);

  // sin(theta)/lambda in 1/nm at the point value x.
  double perNm(double x) const;

 private:
  int space_;
  double lambdaNm_;
};

}  // namespace varn::aberrations
