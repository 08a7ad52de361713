// FFTW plans made and destroyed under one process-wide lock.
#include "FftwPlans.h"

namespace varn {

// A function-local static, so the single mutex exists on first use, whichever thread or plan
// reaches it first, and is shared by every plan call below.
std::mutex& fftwPlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Destruction takes the same lock as planning, because fftw_destroy_plan works on the same planner
// state that fftw_plan_* changes.
void FftPlanDeleter::operator()(fftw_plan plan) const {
  std::lock_guard<std::mutex> lock(fftwPlannerMutex());
  fftw_destroy_plan(plan);
}

FftPlan makeForwardPlan(int n, double* in, fftw_complex* out) {
  std::lock_guard<std::mutex> lock(fftwPlannerMutex());
  return FftPlan(fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE));
}

FftPlan makeInversePlan(int n, fftw_complex* in, double* out) {
  std::lock_guard<std::mutex> lock(fftwPlannerMutex());
  return FftPlan(fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE));
}

FftReals allocateReals(int n) {
  // The byte count is formed in size_t, so a large n does not overflow int arithmetic; a null
  // result is returned as is, for the caller to check.
  return FftReals(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(n))));
}

FftComplexes allocateComplexes(int n) {
  return FftComplexes(
      static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(n))));
}

}  // namespace varn
