// What the benchmarks share: the median wall time of repeated calls.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Median wall time of one call, in milliseconds.
inline double medianMs(int repeats, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const Clock::time_point start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
  return times[repeats / 2];
}

// The processor time this thread has used, in milliseconds: on a machine shared with other
// work it counts only this thread's own work, where wall time counts the waits as well.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Median processor times of several calls measured in turns (one of each per round), so that
// a change of the machine's load during the run affects them alike and their ratios stay fair.
inline std::vector<double> interleavedMediansMs(int rounds, const std::vector<std::function<void()>>& calls) {
  std::vector<std::vector<double>> times(calls.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t c = 0; c < calls.size(); ++c) {
      const double start = threadCpuMs();
      calls[c]();
      times[c].push_back(threadCpuMs() - start);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& t : times) {
    std::nth_element(t.begin(), t.begin() + rounds / 2, t.end());
    medians.push_back(t[rounds / 2]);
  }
  return medians;
}

}  // namespace bench
