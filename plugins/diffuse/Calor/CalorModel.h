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

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace varn {

// Data spaces of a browser.
constexpr int kSpaceTwoTheta = 0;  // 2theta, in radians as the owner hands it
constexpr int kSpaceQAngstrom = 1; // q = 4 pi sin(theta)/lambda in 1/A
constexpr int kSpaceQNm = 2;       // q in 1/nm
constexpr int kSpaceS = 3;         // s = 2 sin(theta)/lambda in 1/nm

// The unit of the reduced variable: 1/A for the Debye forms (B in A^2), 1/nm for the series
// around a reflection (B in nm^2).
enum class ReducedUnit { PerAngstrom, PerNm };

// Turns the points of one browser into c = sin(theta)/lambda, the same physical value on every
// space. Throws CException for a space code other than 0 to 3.
class ReducedVariable {
 public:
  ReducedVariable(const char* modelName, int space, double wavelengthNm, ReducedUnit unit);
  double operator()(double x) const;
  // The range [xLow, xHigh] of points that can have c in [cLow, cHigh], a little wider than
  // exact; false when there is none to tell (a wavelength that is zero or not finite).
  bool window(double cLow, double cHigh, double& xLow, double& xHigh) const;

 private:
  int space;
  double factor;  // c = factor sin(x/2) on 2theta, factor x elsewhere
};

// What a model reads of its owner, each including the one before: the wavelength (needed on
// 2theta data only), the current phase, the current reflection.
enum class OwnerNeeds { Wavelength, Phase, Reflection };

// Zeroes y, then sets y_i = value(c_i) at each kept point of b. A point whose c is not finite
// (a zero wavelength on 2theta) gets NaN, which the owner's check reports with the point.
template <class PointValue>
void fillPoints(CVectorCOW& y, const CBrowser* b, const ReducedVariable& reduced, PointValue value) {
  y.zero();
  const int n = std::min(b->getNrPoints(), y.getSize());
  if (n <= 0) return;
  double* out = &y[0];
  for (int i = 0; i < n; ++i) {
    const double c = reduced(b->getPoint(i)[0]);
    out[i] = std::isfinite(c) ? value(c) : std::numeric_limits<double>::quiet_NaN();
  }
}

// As fillPoints for a value that is 0 wherever c is outside [cLow, cHigh]: the points outside
// are left at 0 without computing their c.
template <class PointValue>
void fillWindow(CVectorCOW& y, const CBrowser* b, const ReducedVariable& reduced, double cLow,
                double cHigh, PointValue value) {
  double xLow = 0.0, xHigh = 0.0;
  if (!reduced.window(cLow, cHigh, xLow, xHigh)) return fillPoints(y, b, reduced, value);
  y.zero();
  const int n = std::min(b->getNrPoints(), y.getSize());
  if (n <= 0) return;
  double* out = &y[0];
  for (int i = 0; i < n; ++i) {
    const double x = b->getPoint(i)[0];
    if (!(x >= xLow && x <= xHigh)) continue;
    const double c = reduced(x);
    out[i] = std::isfinite(c) ? value(c) : std::numeric_limits<double>::quiet_NaN();
  }
}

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
