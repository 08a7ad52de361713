// Grids, buffers and plans of the whole-pattern model.
#include "FourierGrid.h"

#include "CException.h"
#include "MorlanBounds.h"

#include <cmath>
#include <cstdio>

namespace varn {

namespace {

void requireAllocated(const void* p, const char* what, int count) {
  if (p == nullptr) THROW_CEXCEPTION("cannot allocate %d values for the %s", count, what);
}

}  // namespace

FourierGrid::FourierGrid(int nrSteps, double sMaxValue)
    : n(nrSteps), sMaxPerNm(sMaxValue) {
  // The sizes are checked before any allocation, so a bad nrSteps or smax throws without touching
  // FFTW.
  if (nrSteps < kMinFTSteps || nrSteps > kMaxFTSteps) {
    THROW_CEXCEPTION("nr of Fourier transform steps must be between %d and %d, got %d", kMinFTSteps,
                     kMaxFTSteps, nrSteps);
  }
  if (!std::isfinite(sMaxValue) || sMaxValue <= 0.0) {
    THROW_CEXCEPTION("smax must be positive, got %g", sMaxValue);
  }
  // Lstep = 1/(2 smax): with smax = 5 per nm, Lstep is 0.1 nm.
  lStepNm = 1.0 / (2.0 * sMaxPerNm);
  // n - 1 intervals, so node n - 1 lands exactly on smax.
  sStepPerNm = sMaxPerNm / (n - 1);
  lNodes.resize(n);
  sNodes.resize(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    lNodes[i] = i * lStepNm;
    sNodes[i] = i * sStepPerNm;
    // Negative offsets fill from the end, in FFT wrap order: with n = 4, sNodes is 0, D, 2D, 3D,
    // -4D, -3D, -2D, -D.
    sNodes[2 * n - 1 - i] = -(i + 1) * sStepPerNm;
  }
  // A real-to-complex transform of length 2n yields n + 1 complex outputs, hence n + 1 here.
  for (FftComplexes* buffer : {&phaseTransform, &emissionTransform, &profileTransform, &convolveTransform}) {
    *buffer = allocateComplexes(n + 1);
    requireAllocated(buffer->get(), "Fourier transforms", n + 1);
  }
  for (FftReals* buffer : {&convolveInput, &profileOutput}) {
    *buffer = allocateReals(2 * n);
    requireAllocated(buffer->get(), "reflection profiles", 2 * n);
  }
  // The plans are bound to these exact arrays, so forward() and inverse() only work while the
  // buffers stay in place.
  forwardPlan = makeForwardPlan(2 * n, convolveInput.get(), convolveTransform.get());
  inversePlan = makeInversePlan(2 * n, profileTransform.get(), profileOutput.get());
  if (!forwardPlan || !inversePlan) THROW_CEXCEPTION("FFTW cannot plan transforms of length %d", 2 * n);
}

void FourierGrid::printSteps() const {
  // LMax is the last length node, (n - 1) Lstep.
  std::printf("Lstep: %lf LMax: %lf SStep %lf SMax %lf\n", lStepNm, (n - 1) * lStepNm, sStepPerNm,
              sMaxPerNm);
}

}  // namespace varn
