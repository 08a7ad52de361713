// Building the work storage of the whole-pattern model.
#include "MorlanWorkspace.h"

namespace varn {

MorlanWorkspace::MorlanWorkspace(int nrFTSteps, double sMaxPerNm, int nrDataPoints)
    : grid(nrFTSteps, sMaxPerNm),
      nrPoints(nrDataPoints),
      lengths(1, nrFTSteps, grid.lGrid(), kSpaceFourierLength),
      offsets(1, nrFTSteps, grid.sGrid(), kSpaceReciprocal),
      cosines(nrFTSteps),
      sines(nrFTSteps),
      yTemp(nrDataPoints),
      x(nrDataPoints),
      sPoint(nrDataPoints),
      peakAtPoints(nrDataPoints),
      contribution(nrDataPoints),
      peakSum(nrDataPoints),
      cycleAcc(nrDataPoints),
      cycleTotal(nrDataPoints) {}

}  // namespace varn
