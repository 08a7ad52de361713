// What a Fourier-coefficient component reads before it computes: how many coefficients to
// write, and the owner's current phase and reflection, which exist only while the owner
// computes.
#pragma once

#include "CBrowser.h"
#include "CVectorCOW.h"
#include "WholePatternRecords.h"

#include <limits>

class IFunction;
class IFunctionF;

namespace varn {

// The number of coefficients to write: the model's point count, bounded by the browser and
// both vectors.
int coefficientCount(const IFunction& model, const CBrowser* b, const CVectorCOW& c, const CVectorCOW& s);

// The owner's current reflection; throws CException naming modelName when there is no owner
// (the model was not attached with convolveFourier) or no reflection is being computed.
const CPeak& requireCurrentPeak(IFunctionF* owner, const char* modelName);

// The owner's current phase with its cell lengths a and c; throws as above.
const CPhase& requireCurrentPhase(IFunctionF* owner, const char* modelName);

// Writes the series c[i] = coefficient(L_i) for the browser's lengths in order, 1 at L = 0. The
// series ends at the first value for which ends(value, previous value) holds (the previous
// value of the first is +infinity): that value and all after it become 0.
template <class Coefficient, class Ends>
void fillSeries(CVectorCOW& c, int n, const CBrowser* b, Coefficient coefficient, Ends ends) {
  double previous = std::numeric_limits<double>::infinity();
  int i = 0;
  for (; i < n; ++i) {
    const double lengthL = b->getPoint(i)[0];
    const double value = lengthL == 0.0 ? 1.0 : coefficient(lengthL);
    if (lengthL != 0.0 && ends(value, previous)) break;
    c[i] = previous = value;
  }
  for (; i < n; ++i) c[i] = 0.0;
}

}  // namespace varn
