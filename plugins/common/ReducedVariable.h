// The axis kinds of the points a whole-pattern model hands its components, and the reduced
// variable c = sin(theta)/lambda of a point on each of them.
#pragma once

namespace varn {

// Axis kinds (CBrowser space codes).
constexpr int kSpaceTwoTheta = 0;   // 2theta, in radians as the owner hands it
constexpr int kSpaceQAngstrom = 1;  // q = 4 pi sin(theta)/lambda in 1/A
constexpr int kSpaceQNm = 2;        // q in 1/nm
constexpr int kSpaceS = 3;          // s = 2 sin(theta)/lambda in 1/nm

// True for the axis kinds that have a sin(theta)/lambda.
bool hasReducedVariable(int space);

// The unit of c: 1/A where B is in A^2, 1/nm where B is in nm^2.
enum class ReducedUnit { PerAngstrom, PerNm };

// Turns a point's value on one axis kind into c = sin(theta)/lambda, the same physical value
// whatever the axis.
class ReducedVariable {
 public:
  // space must pass hasReducedVariable (callers report their own message first); wavelengthNm
  // is read on 2theta only.
  ReducedVariable(int space, double wavelengthNm, ReducedUnit unit);
  double operator()(double x) const;
  // The range [xLow, xHigh] of points that can have c in [cLow, cHigh], a little wider than
  // exact; false when there is none to tell (a wavelength that is zero or not finite).
  bool window(double cLow, double cHigh, double& xLow, double& xHigh) const;

 private:
  int space_;
  double factor_;  // c = factor sin(x/2) on 2theta, factor x elsewhere
};

}  // namespace varn
