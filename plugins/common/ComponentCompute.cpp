// Reading the owner from a component's compute.
#include "ComponentCompute.h"

#include "CBrowser.h"
#include "CException.h"
#include "CVectorCOW.h"
#include "IFunction.h"
#include "OwnerView.h"

#include <algorithm>

namespace varn {

// Tells a Fourier-coefficient component how many coefficients to write, and hands it the owner's
// current reflection or phase. Both getters go through requireView, so a missing owner view throws
// before the peak or phase is read. A null peak, phase or cell length throws a CException naming
// the model, and never returns null.
int coefficientCount(const IFunction& model, const CBrowser* b, const CVectorCOW& c, const CVectorCOW& s) {
  // The smallest of the four sizes, clamped at 0. For example, sizes 500, 300, 400 and 400 give
  // 300, and a negative size gives 0.
  return std::max(0, std::min({model.getNrPoints(), b->getNrPoints(), c.getSize(), s.getSize()}));
}

namespace {

const IOwnerView& requireView(IFunctionF* owner, const char* modelName) {
  const IOwnerView* view = ownerViewOf(owner);
  if (view == nullptr) {
    THROW_CEXCEPTION("%s: no whole-pattern model to read the reflection from (attach it with convolveFourier)",
                     modelName);
  }
  return *view;
}

}  // namespace

const CPeak& requireCurrentPeak(IFunctionF* owner, const char* modelName) {
  const CPeak* peak = requireView(owner, modelName).getCurrentPeak();
  if (peak == nullptr) THROW_CEXCEPTION("%s: computed outside a reflection of the whole-pattern model", modelName);
  return *peak;
}

const CPhase& requireCurrentPhase(IFunctionF* owner, const char* modelName) {
  const CPhase* phase = requireView(owner, modelName).getCurrentPhase();
  // A phase lacking either cell length counts as no phase, because callers read a and c through
  // it.
  if (phase == nullptr || phase->a == nullptr || phase->c == nullptr) {
    THROW_CEXCEPTION("%s: computed outside a phase of the whole-pattern model", modelName);
  }
  return *phase;
}

}  // namespace varn
