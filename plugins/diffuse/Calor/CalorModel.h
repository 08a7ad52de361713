// What the value-per-point models of the Calor library share: the stored argument count and
// element symbol, the reduced variable c = sin(theta)/lambda of a point on every data space,
// the owner's records they read, and the argument checks of their callbacks.
#pragma once

#include "CBrowser.h"
#include "CVectorCOW.h"
#include "ComponentFrame.h"
#include "ElementTable.h"
#include "IFunction.h"
#include "OwnerView.h"
#include "PointFill.h"

#include <initializer_list>

namespace varn {

// The reduced variable of a model's points; throws CException naming the model for a space
// code other than 0 to 3.
ReducedVariable reducedVariableOf(const char* modelName, int space, double wavelengthNm, ReducedUnit unit);

// What a model reads of its owner, each including the one before: the wavelength (needed on
// 2theta data only), the current phase, the current reflection.
enum class OwnerNeeds { Wavelength, Phase, Reflection };

// NaN at every kept point: what a model gives when its per-reflection factors are not finite
// (a size or cell of 0), so that the owner's check ends the run at the first point.
void fillNaN(CVectorCOW& y, const CBrowser* b);

// The owner's records a model reads during one evaluation.
struct OwnerRecords {
  double wavelengthNm = 0.0;
  const CPhase* phase = nullptr;
  const CPeak* peak = nullptr;
};

// The records of owner for a model on data of the given space; throws CException naming the
// model when what it needs is missing (no owner, no phase yet, or no reflection being computed).
OwnerRecords readOwner(IFunctionF* owner, const char* modelName, OwnerNeeds needs, int space);

// The value-per-point Calor models: argument count and element symbol, no cache, data kind 1.
class CCalorY : public IFunctionY {
 public:
  void onInit() override;
  void onSetNrPoints(int n) override;
  int getDataKind() override;
  void getCacheParams(double*& key) override;

  char atomSymbol[kAtomSymbolSize] = {};
  int nrParams = 0;

 protected:
  // Value of parameter i, as the callback numbered them (0 = last script argument).
  double param(int i) const;
  OwnerRecords readOwner(const char* modelName, OwnerNeeds needs, int space) const {
    return varn::readOwner(owner, modelName, needs, space);
  }
};

// Argument checks of a callback: the count first, then each argument that must be a parameter
// or a number, first argument first; reports the message of the first failure. Returns 1 after
// a report, 0 when all pass.
int checkCount(IParser* parser, std::initializer_list<int> accepted, const char* message);
int checkParameters(IParser* parser, std::initializer_list<const char*> messages);

// The callback's new object; when there is none, reports missingLine and returns null.
IFunction* newModel(IParser* parser, const char* missingLine);

}  // namespace varn
