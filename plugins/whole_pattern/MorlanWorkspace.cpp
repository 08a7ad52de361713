// Building the work storage of the whole-pattern model.
#include "MorlanWorkspace.h"

#include <algorithm>
#include <vector>

namespace varn {

CAbscissaBrowser::CAbscissaBrowser(int n) {
  std::vector<double> zeros(n);
  setPoints(1, n, zeros.data());  // allocates the n kept points once
  setPoints(nullptr);             // no all-point array outlives the constructor
}

void CAbscissaBrowser::assign(const double* x, int newSpace) {
  std::copy(x, x + nrPoints, points.get());
  space = newSpace;
}

MorlanWorkspace::MorlanWorkspace(int nrFTSteps, double sMaxPerNm, int nrDataPoints)
    : grid(nrFTSteps, sMaxPerNm),
      nrPoints(nrDataPoints),
      lengths(1, nrFTSteps, grid.lGrid(), kSpaceFourierLength),
      offsets(1, nrFTSteps, grid.sGrid(), kSpaceReciprocal),
      cosines(nrFTSteps),
      sines(nrFTSteps),
      yTemp(nrDataPoints),
      unshifted(nrDataPoints),
      x(nrDataPoints),
      sPoint(nrDataPoints),
      peakAtPoints(nrDataPoints),
      contribution(nrDataPoints),
      peakSum(nrDataPoints),
      cycleAcc(nrDataPoints),
      cycleTotal(nrDataPoints),
      pattern(nrDataPoints),
      unwrapped(2 * static_cast<std::size_t>(nrFTSteps) - 1) {}

}  // namespace varn
