// FFTW plans of the whole-pattern model. FFTW's planner is not thread-safe and sessions run in
// parallel, so every plan is made and destroyed under one process-wide lock.
#pragma once

#include <fftw3.h>

#include <memory>
#include <mutex>
#include <type_traits>

namespace varn {

// The lock around fftw_plan_* and fftw_destroy_plan for this process.
std::mutex& fftwPlannerMutex();

struct FftPlanDeleter {
  void operator()(fftw_plan plan) const;
};
using FftPlan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, FftPlanDeleter>;

// Real-to-complex plan of length n (n/2 + 1 outputs), estimate flag; null when FFTW refuses.
FftPlan makeForwardPlan(int n, double* in, fftw_complex* out);
// Complex-to-real plan of length n, estimate flag; null when FFTW refuses.
FftPlan makeInversePlan(int n, fftw_complex* in, double* out);

// fftw_malloc'd storage, so that plans see SIMD-aligned arrays.
struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
using FftReals = std::unique_ptr<double[], FftwFree>;
using FftComplexes = std::unique_ptr<fftw_complex[], FftwFree>;
FftReals allocateReals(int n);
FftComplexes allocateComplexes(int n);

}  // namespace varn
