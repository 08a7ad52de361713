// The scattering variables of one data point for the small-angle model.
#pragma once

namespace varn {

// Axis kinds of a data set as the importers set them and the whole-pattern model hands them on.
constexpr int kSpaceTwoTheta = 0;   // 2theta, in radians inside models
constexpr int kSpaceQAngstrom = 1;  // q in 1/Angstrom
constexpr int kSpaceQNm = 2;        // q in 1/nm
constexpr int kSpaceS = 3;          // s in 1/nm

// s = 2 sin(theta)/lambda and q = 2 pi s, both in 1/nm.
struct ScatteringVector {
  double s;
  double q;
};

// The vector of abscissa x on an axis of kind space. Only 2theta needs the wavelength.
// Throws CException for an axis kind it does not know.
ScatteringVector scatteringVector(double x, int space, double wavelengthNm);

}  // namespace varn
