// What the value-per-point models of the aberrations library share: the cache policies and
// their keys, the space answer, the destructor trace, the owner reads and the argument
// callbacks of both kinds (parameters from the back, or in script order with a count check).
#pragma once

#include "CBrowser.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "ComponentFrame.h"
#include "IFunction.h"
#include "OwnerView.h"
#include "PointFill.h"

#include <cstddef>
#include <vector>

namespace varn::aberrations {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// How a model caches its results (cache size and key length as functions of its parameter
// count n).
enum class CachePolicy {
  none,          // a key of n values, cache off
  allParams,     // size 2n, key n
  exactlyTwo,    // size 4 and key 2 with exactly 2 parameters, otherwise off
  exactlyThree,  // size 6 and key 3 with exactly 3 parameters, otherwise off
  firstTwo,      // size 4, key p0 p1
  first,         // size 2, key p0
  firstThree,    // size 6, key p0 p1 p2
};

// The browser space for which availablebrowser answers true.
constexpr int kNoSpace = -1;

struct ModelTraits {
  const char* className;  // for the destructor trace
  CachePolicy cache;
  int availableSpace;     // kNoSpace: the framework's false for every browser
  ParserFunc callback;    // null: the kernel adds the arguments in script order
  bool keyOnWavelength = false;  // the result depends on the owner's wavelength too
};

class CAberrationModel : public IFunctionY {
 public:
  ~CAberrationModel() override;

  void onInit() override;
  int getDataKind() override;
  void getCacheParams(double*& key) override;
  ParserFunc getFunc() override;
  bool availablebrowser(CBrowser* b) override;

 protected:
  explicit CAberrationModel(const ModelTraits& traits);

  double param(int i) const { return getParameter(i)->getValue(); }
  // Parameter i when the call gave it, otherwise fallback.
  double paramOr(int i, double fallback) const { return i < getNrParams() ? param(i) : fallback; }

  // The owner's view; throws when the model is not attached to a whole-pattern model.
  const IOwnerView& ownerView(const char* scriptName) const;
  // The owner's current wavelength in nm; throws without an owner.
  double ownerWavelength(const char* scriptName) const;

  // The parameter values of the key, then the owner's wavelength for a model keyed on it.
  std::vector<double> cacheKey;

 private:
  ModelTraits traits_;
};

// An argument callback for count parameter arguments: the count, then each argument k with
// argMessages[k-1], first argument first; then the parameters from the back, so that parameter
// 0 is the last argument.
int parametersFromBack(IParser* parser, int count, const char* countMessage,
                       const char* const* argMessages);

template <std::size_t N>
int parametersFromBack(IParser* parser, const char* countMessage, const char* const (&argMessages)[N]) {
  return parametersFromBack(parser, static_cast<int>(N), countMessage, argMessages);
}

// No upper bound on the argument count.
constexpr int kAnyCount = -1;

// An argument callback that keeps the script order (parameter i is argument i+1) and refuses a
// count outside [minCount, maxCount] with countMessage; a text where a parameter belongs gets
// the message the kernel gives the classes without a callback.
int parametersInScriptOrder(IParser* parser, int minCount, int maxCount, const char* countMessage);

}  // namespace varn::aberrations
