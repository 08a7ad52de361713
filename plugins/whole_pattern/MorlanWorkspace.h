// The work storage of one whole-pattern model's evaluations, built when the fit fixes the
// point count: the Fourier grids and transforms, the browsers over them, the vectors that
// components return their results in, and the per-point arrays of the pattern.
#pragma once

#include "CBrowser.h"
#include "CVectorCOW.h"
#include "FourierGrid.h"
#include "ReuseStore.h"

#include <vector>

namespace varn {

// Axis kinds of the browsers over the model's own grids.
constexpr int kSpaceFourierLength = 7;
constexpr int kSpaceReciprocal = 3;

// A browser whose points are overwritten in place at every evaluation, so that the abscissae
// handed to y and value models need no allocation per evaluation.
class CAbscissaBrowser : public CBrowser {
 public:
  explicit CAbscissaBrowser(int n);
  // The n points become a copy of x, with the axis kind space.
  void assign(const double* x, int space);
};

struct MorlanWorkspace {
  MorlanWorkspace(int nrFTSteps, double sMaxPerNm, int nrDataPoints);

  FourierGrid grid;
  int nrPoints;                   // f, the data set's kept points
  CBrowser lengths;               // over the N lengths, space 7
  CBrowser offsets;               // over the first N offsets, space 3
  CVectorCOW cosines, sines;      // N: coefficients returned by coefficient models
  CVectorCOW yTemp;               // f: values returned by y models
  CAbscissaBrowser unshifted;     // f: the abscissae before the shifts, for y and value models
  std::vector<double> x;          // f: abscissae, radians for 2theta data, after the shifts
  std::vector<double> sPoint;     // f: s of every point, 1/nm
  std::vector<double> peakAtPoints, contribution, peakSum, cycleAcc, cycleTotal, pattern;  // f each
  std::vector<double> unwrapped;  // 2N - 1: a profile laid out by offset, when it is not stored
  bool sAscending = false;        // sPoint grows with k: a reflection's points form one range
  ReuseStore store;
};

}  // namespace varn
