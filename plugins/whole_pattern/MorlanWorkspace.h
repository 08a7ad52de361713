// The work storage of one whole-pattern model's evaluations, built when the fit fixes the
// point count: the Fourier grids and transforms, the browsers over them, the vectors that
// components return their results in, and the per-point arrays of the pattern.
#pragma once

#include "CBrowser.h"
#include "CVectorCOW.h"
#include "FourierGrid.h"

#include <vector>

namespace varn {

// Axis kinds of the browsers over the model's own grids.
constexpr int kSpaceFourierLength = 7;
constexpr int kSpaceReciprocal = 3;

struct MorlanWorkspace {
  MorlanWorkspace(int nrFTSteps, double sMaxPerNm, int nrDataPoints);

  FourierGrid grid;
  int nrPoints;                   // f, the data set's kept points
  CBrowser lengths;               // over the N lengths, space 7
  CBrowser offsets;               // over the first N offsets, space 3
  CVectorCOW cosines, sines;      // N: coefficients returned by coefficient models
  CVectorCOW yTemp;               // f: values returned by y models
  std::vector<double> x;          // f: abscissae, radians for 2theta data, after the shifts
  std::vector<double> sPoint;     // f: s of every point, 1/nm
  std::vector<double> peakAtPoints, contribution, peakSum, cycleAcc, cycleTotal;  // f each
};

}  // namespace varn
