// The reduced variable of the Debye-Waller factors, with this library's message for an axis
// kind that has none.
#include "ThermalFactor.h"

#include "CException.h"

namespace varn::aberrations {

ReducedVariable thermalReducedVariable(int space, double lambdaNm, const char* scriptName, ReducedUnit unit) {
  if (!hasReducedVariable(space)) {
    THROW_CEXCEPTION("%s: no sin(theta)/lambda for points of axis kind %d (2theta, q or s expected)",
                     scriptName, space);
  }
  return ReducedVariable(space, lambdaNm, unit);
}

}  // namespace varn::aberrations
