// The shared part of the aberrations models: cache policies, owner reads, argument callbacks.
#include "AberrationModel.h"

#include "CException.h"
#include "IParser.h"

namespace varn::aberrations {

namespace {

// Passed to printTrace in the destructor, together with the class name.
constexpr int kVersion = 1;
// The kernel's text for an argument that is not a parameter, kept for the classes whose
// arguments come in script order.
constexpr const char* kNotAParameter = "arg is not a parameter!";
// The kernel always runs a callback with its new object; a call without one takes nothing.
constexpr const char* kNoModel = "no model object to take the arguments";

// size is the number of cache entries; keyLength is how many leading parameters form the key.
struct CacheShape {
  int size;
  int keyLength;
};

CacheShape shapeOf(CachePolicy policy, int n) {
  // With n=3, allParams gives {6, 3}; exactlyTwo gives {0, 0} because it needs exactly 2
  // parameters.
  switch (policy) {
    case CachePolicy::none: return {0, n};
    case CachePolicy::allParams: return {2 * n, n};
    case CachePolicy::exactlyTwo: return n == 2 ? CacheShape{4, 2} : CacheShape{0, 0};
    case CachePolicy::exactlyThree: return n == 3 ? CacheShape{6, 3} : CacheShape{0, 0};
    case CachePolicy::firstTwo: return {4, 2};
    case CachePolicy::first: return {2, 1};
    case CachePolicy::firstThree: return {6, 3};
  }
  // Reached only for a value outside the enumerators; the cache is off.
  return {0, 0};
}

}  // namespace

CAberrationModel::CAberrationModel(const ModelTraits& traits) : traits_(traits) {}

CAberrationModel::~CAberrationModel() { printTrace(traits_.className, kVersion); }

void CAberrationModel::onInit() {
  CacheShape shape = shapeOf(traits_.cache, getNrParams());
  // A key never reads past the parameters the call gave.
  if (shape.keyLength > getNrParams()) shape = {0, 0};
  // The wavelength slot exists only while the cache is on: firstTwo with 3 parameters and
  // keyOnWavelength gives a key of 3 and 4 entries.
  const int keyLength = shape.keyLength + (traits_.keyOnWavelength && shape.size > 0 ? 1 : 0);
  cacheKey.assign(keyLength, 0.0);
  setNrCacheParam(keyLength);
  enableCache(shape.size);
}

int CAberrationModel::getDataKind() { return 1; }

void CAberrationModel::getCacheParams(double*& key) {
  // When keyed on wavelength, the last slot is held back for it and the rest come from the
  // parameters.
  const int fromParams = traits_.keyOnWavelength && !cacheKey.empty()
                             ? static_cast<int>(cacheKey.size()) - 1
                             : static_cast<int>(cacheKey.size());
  for (int i = 0; i < fromParams; ++i) cacheKey[i] = param(i);
  if (fromParams < static_cast<int>(cacheKey.size())) cacheKey[fromParams] = getCurrentWavelength(owner);
  // key points into cacheKey, which stays the same size until onInit runs again.
  key = cacheKey.data();
}

ParserFunc CAberrationModel::getFunc() { return traits_.callback; }

bool CAberrationModel::availablebrowser(CBrowser* b) {
  // kNoSpace keeps the framework's answer; otherwise a browser must be present and in the matching
  // space.
  if (traits_.availableSpace == kNoSpace) return IFunctionY::availablebrowser(b);
  return b != nullptr && b->getSpace() == traits_.availableSpace;
}

const IOwnerView& CAberrationModel::ownerView(const char* scriptName) const {
  const IOwnerView* view = ownerViewOf(owner);
  if (view == nullptr) {
    THROW_CEXCEPTION("%s: reads the whole-pattern model it is attached to, but it is not attached to one",
                     scriptName);
  }
  return *view;
}

double CAberrationModel::ownerWavelength(const char* scriptName) const {
  return ownerView(scriptName).getCurrentWavelength();
}

int parametersFromBack(IParser* parser, int count, const char* countMessage,
                       const char* const* argMessages) {
  // The count must be exact, and it is checked before any argument.
  if (parser->getNrArgs() != count) return reportError(parser, countMessage);
  for (int k = 0; k < count; ++k) {
    // The first argument that fails the check stops the callback with 1.
    if (checkParameter(k, parser, argMessages[k])) return 1;
  }
  IFunction* model = parser->getNewFunction();
  if (model == nullptr) return reportError(parser, kNoModel);
  takeParametersFromBack(parser, model, count);
  // 0 means nothing was pushed, which tells the kernel that the arguments were taken.
  return 0;
}

int parametersInScriptOrder(IParser* parser, int minCount, int maxCount, const char* countMessage) {
  const int n = parser->getNrArgs();
  // kAnyCount removes only the upper bound; the lower bound still applies.
  if (n < minCount || (maxCount != kAnyCount && n > maxCount)) return reportError(parser, countMessage);
  for (int k = 0; k < n; ++k) {
    if (checkParameter(k, parser, kNotAParameter)) return 1;
  }
  IFunction* model = parser->getNewFunction();
  if (model == nullptr) return reportError(parser, kNoModel);
  while (parser->getNrArgs() > 0) model->addParam(parser->getParameter(0));
  return 0;
}

}  // namespace varn::aberrations
