// sin(theta)/lambda at a point, for the Debye-Waller factors, on each axis kind the
// whole-pattern model hands its components.
#pragma once

#include "ReducedVariable.h"

namespace varn::aberrations {

// The reduced variable in unit; lambdaNm is read only for 2theta points. Throws naming
// scriptName for an axis kind without a sin(theta)/lambda.
ReducedVariable thermalReducedVariable(int space, double lambdaNm, const char* scriptName, ReducedUnit unit);

}  // namespace varn::aberrations
