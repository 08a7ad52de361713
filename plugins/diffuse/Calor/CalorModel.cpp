// The shared part of the Calor value-per-point models.
#include "CalorModel.h"

#include "CException.h"
#include "CParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varn {

namespace {

constexpr double kOneOverFourPi = 0.07957747154594767;
constexpr double kAngstromPerNm = 10.0;

}  // namespace

// c in 1/nm: sin(theta)/lambda on 2theta; q/(4 pi) for q; s/2 for s = 2 sin(theta)/lambda.
// A q in 1/A is 10 times the same q in 1/nm. The 1/A variable is a tenth of the 1/nm one.
ReducedVariable::ReducedVariable(const char* modelName, int space, double wavelengthNm,
                                 ReducedUnit unit)
    : space(space) {
  double perNm = 0.0;
  switch (space) {
    case kSpaceTwoTheta: perNm = 1.0 / wavelengthNm; break;
    case kSpaceQAngstrom: perNm = kAngstromPerNm * kOneOverFourPi; break;
    case kSpaceQNm: perNm = kOneOverFourPi; break;
    case kSpaceS: perNm = 0.5; break;
    default:
      THROW_CEXCEPTION("%s: data space %d is not 2theta (0), q in 1/A (1), q in 1/nm (2) or s (3)",
                       modelName, space);
  }
  factor = unit == ReducedUnit::PerNm ? perNm : perNm / kAngstromPerNm;
}

double ReducedVariable::operator()(double x) const {
  return space == kSpaceTwoTheta ? factor * std::sin(x / 2.0) : factor * x;
}

bool ReducedVariable::window(double cLow, double cHigh, double& xLow, double& xHigh) const {
  if (!std::isfinite(factor) || !(factor > 0.0) || !(cLow <= cHigh)) return false;
  const double low = cLow / factor, high = cHigh / factor;
  if (space == kSpaceTwoTheta) {
    // sin(x/2) rises over the owner's range -pi..pi; near +-1 asin is too steep to bound x
    // tightly, so the window stays open on that side.
    constexpr double kNearOne = 1.0 - 1e-6;
    xLow = low <= -kNearOne ? -INFINITY : 2.0 * std::asin(std::min(low, kNearOne));
    xHigh = high >= kNearOne ? INFINITY : 2.0 * std::asin(std::max(high, -kNearOne));
  } else {
    xLow = low;
    xHigh = high;
  }
  // Rounding of the bounds must never drop a point that is inside: widen them a little; the
  // model's own test decides at the edge.
  constexpr double kMargin = 1e-9;
  xLow -= kMargin * (1.0 + std::fabs(xLow));
  xHigh += kMargin * (1.0 + std::fabs(xHigh));
  return true;
}

void fillNaN(CVectorCOW& y, const CBrowser* b) {
  y.zero();
  const int n = std::min(b->getNrPoints(), y.getSize());
  for (int i = 0; i < n; ++i) y[i] = std::numeric_limits<double>::quiet_NaN();
}

void CCalorY::onInit() { nrParams = getNrParams(); }

void CCalorY::onSetNrPoints(int) {}

int CCalorY::getDataKind() { return 1; }

void CCalorY::getCacheParams(double*& key) { key = nullptr; }

double CCalorY::param(int i) const { return getParameter(i)->getValue(); }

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
  if (needs >= OwnerNeeds::Phase && records.phase == nullptr) {
    THROW_CEXCEPTION("%s: the whole-pattern model has no phase", modelName);
  }
  if (needs == OwnerNeeds::Reflection && records.peak == nullptr) {
    THROW_CEXCEPTION("%s: evaluated outside a reflection; attach it with cycleadd or cyclemul",
                     modelName);
  }
  return records;
}

int checkCount(IParser* parser, std::initializer_list<int> accepted, const char* message) {
  const int n = parser->getNrArgs();
  if (std::find(accepted.begin(), accepted.end(), n) == accepted.end()) {
    return reportError(parser, message);
  }
  return 0;
}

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
