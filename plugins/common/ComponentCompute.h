// What a Fourier-coefficient component reads before it computes: how many coefficients to
// write, and the owner's current phase and reflection, which exist only while the owner
// computes.
#pragma once

#include "WholePatternRecords.h"

class CBrowser;
class CVectorCOW;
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

}  // namespace varn
