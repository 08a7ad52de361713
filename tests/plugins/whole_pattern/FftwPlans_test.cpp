// FFTW plans made and destroyed from parallel sessions.
#include "FftwPlans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace varn;

TEST(FftwPlans, ParallelPlanningIsSerialised) {
  // FFTW's planner keeps global state; without the lock parallel planning corrupts it.
  constexpr int kThreads = 6, kRounds = 40, kLength = 64;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &good] {
      for (int round = 0; round < kRounds; ++round) {
        FftReals in = allocateReals(kLength), back = allocateReals(kLength);
        FftComplexes out = allocateComplexes(kLength / 2 + 1);
        FftPlan forward = makeForwardPlan(kLength, in.get(), out.get());
        FftPlan inverse = makeInversePlan(kLength, out.get(), back.get());
        if (!forward || !inverse) continue;
        for (int i = 0; i < kLength; ++i) in[i] = std::sin(0.1 * i * (t + 1));
        fftw_execute(forward.get());
        fftw_execute(inverse.get());
        // An unnormalised round trip multiplies by the length.
        bool same = true;
        for (int i = 0; i < kLength; ++i) same &= std::fabs(back[i] / kLength - in[i]) < 1e-12;
        good[t] += same;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kRounds);
}
