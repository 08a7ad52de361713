// The Fourier-length grid and the reciprocal-offset grid of the whole-pattern model, the
// transform buffers between them and the two plans, made once and executed per reflection.
#pragma once

#include "FftwPlans.h"

#include <vector>

namespace varn {

class FourierGrid {
 public:
  // N = nrSteps Fourier steps (at least 2) over offsets up to sMaxPerNm. Throws CException
  // when the sizes are impossible or FFTW cannot allocate or plan.
  FourierGrid(int nrSteps, double sMaxPerNm);

  int size() const { return n; }
  double lStep() const { return lStepNm; }        // 1/(2 sMax)
  double sStep() const { return sStepPerNm; }     // sMax/(N - 1): the last node is sMax itself
  double sMax() const { return sMaxPerNm; }
  double* lGrid() { return lNodes.data(); }       // N lengths i Lstep
  double* sGrid() { return sNodes.data(); }       // 2N offsets: +i D, then -(i+1) D from the end

  // N + 1 complex values each.
  fftw_complex* phaseFT() { return phaseTransform.get(); }
  fftw_complex* emission() { return emissionTransform.get(); }
  fftw_complex* profileFT() { return profileTransform.get(); }
  fftw_complex* convolveFT() { return convolveTransform.get(); }
  // 2N real values each.
  double* convolveIn() { return convolveInput.get(); }
  double* profile() { return profileOutput.get(); }

  // convolveIn -> convolveFT (real to complex, length 2N, unnormalised).
  void forward() { fftw_execute(forwardPlan.get()); }
  // profileFT -> profile (complex to real, length 2N, unnormalised).
  void inverse() { fftw_execute(inversePlan.get()); }

  // The console line "Lstep: ... LMax: ... SStep ... SMax ...".
  void printSteps() const;

 private:
  int n;
  double sMaxPerNm;
  double lStepNm;
  double sStepPerNm;
  std::vector<double> lNodes;
  std::vector<double> sNodes;
  FftComplexes phaseTransform, emissionTransform, profileTransform, convolveTransform;
  FftReals convolveInput, profileOutput;
  FftPlan forwardPlan, inversePlan;
};

}  // namespace varn
