// The shared part of the Calor value-per-point models.
#include "CalorModel.h"

#include "CException.h"
#include "CParameter.h"

#include <algorithm>
#include <limits>

namespace varn {

// The space is checked before the ReducedVariable is built, so the exception names the calling
// model and the constructor only ever sees codes that hasReducedVariable accepts.
ReducedVariable reducedVariableOf(const char* modelName, int space, double wavelengthNm, ReducedUnit unit) {
  if (!hasReducedVariable(space)) {
    THROW_CEXCEPTION("%s: data space %d is not 2theta (0), q in 1/A (1), q in 1/nm (2) or s (3)", modelName,
                     space);
  }
  return ReducedVariable(space, wavelengthNm, unit);
}

// The lambda ignores its argument, so each point that fillEachPoint visits gets NaN.
void fillNaN(CVectorCOW& y, const CBrowser* b) {
  fillEachPoint(y, b, [](double) { return std::numeric_limits<double>::quiet_NaN(); });
}

// The argument count is stored once so that compute can tell the forms of a model apart;
// CDebyeFullCalor takes a count of 5 as its weight form.
void CCalorY::onInit() { nrParams = getNrParams(); }

void CCalorY::onSetNrPoints(int) {}

int CCalorY::getDataKind() { return 1; }

void CCalorY::getCacheParams(double*& key) { key = nullptr; }

double CCalorY::param(int i) const { return getParameter(i)->getValue(); }

// Without an owner view, a model that needs only the wavelength still runs on data other than
// 2theta and gets the default records: wavelength 0, no phase and no reflection.
OwnerRecords readOwner(IFunctionF* owner, const char* modelName, OwnerNeeds needs, int space) {
  OwnerRecords records;
  const IOwnerView* view = ownerViewOf(owner);
  if (view == nullptr) {
    if (needs == OwnerNeeds::Wavelength && space != kSpaceTwoTheta) return records;
    THROW_CEXCEPTION("%s: reads the wavelength, phase and reflection of the whole-pattern model "
                     "it is attached to, and has none", modelName);
  }
  records.wavelengthNm = view->getCurrentWavelength();
  records.phase = view->getCurrentPhase();
  records.peak = view->getCurrentPeak();
  // The >= relies on the enum order Wavelength, Phase, Reflection, so needing a reflection also
  // requires a phase.
  if (needs >= OwnerNeeds::Phase && records.phase == nullptr) {
    THROW_CEXCEPTION("%s: the whole-pattern model has no phase", modelName);
  }
  if (needs == OwnerNeeds::Reflection && records.peak == nullptr) {
    THROW_CEXCEPTION("%s: evaluated outside a reflection; attach it with cycleadd or cyclemul",
                     modelName);
  }
  return records;
}

// For a count not in accepted, this returns whatever reportError returns for message.
int checkCount(IParser* parser, std::initializer_list<int> accepted, const char* message) {
  const int n = parser->getNrArgs();
  if (std::find(accepted.begin(), accepted.end(), n) == accepted.end()) {
    return reportError(parser, message);
  }
  return 0;
}

// Argument i is checked against the i-th message, first to last; arguments past the end of the
// list are not checked here, and the first failure ends the loop.
int checkParameters(IParser* parser, std::initializer_list<const char*> messages) {
  int i = 0;
  for (const char* message : messages) {
    if (checkParameter(i++, parser, message)) return 1;
  }
  return 0;
}

IFunction* newModel(IParser* parser, const char* missingLine) {
  IFunction* model = parser->getNewFunction();
  // The kernel always provides one; without it the call fails instead of ending the process.
  if (model == nullptr) reportError(parser, missingLine);
  return model;
}

}  // namespace varn
