// Elapsed-time formatting: hours, minutes, seconds and milliseconds of a clock difference.
#include "runtime/Elapsed.h"

#include <chrono>
#include <cstdio>

namespace {
// Every unit is in milliseconds: a minute is 60000 and an hour 3600000, the divisors that
// formatElapsed splits a difference by.
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr std::uint64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::uint64_t kMsPerHour = 60 * kMsPerMinute;
}  // namespace

std::uint64_t clockMs() {
  using namespace std::chrono;
  // steady_clock never goes back when the wall clock is set, but its epoch is unspecified, so only
  // the difference of two readings means anything.
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string formatElapsed(std::uint64_t earlierMs, std::uint64_t laterMs, const char* label) {
  const std::uint64_t d = laterMs - earlierMs;  // unsigned: a wrapped clock still differences right
  const std::uint64_t hours = d / kMsPerHour;
  const std::uint64_t minutes = (d % kMsPerHour) / kMsPerMinute;
  // Example: d = 3723456 gives 1 hour, 123456 left, 2 minutes, rest 3456, so 3 seconds and 456 ms:
  // "1:02:03:456".
  const std::uint64_t rest = (d % kMsPerHour) % kMsPerMinute;
  char line[256];
  // Hours are not padded, a null label leaves nothing before the colon, and a label too long for
  // the buffer is cut.
  std::snprintf(line, sizeof line, "%s: %llu:%02llu:%02llu:%03llu", label ? label : "",
                static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
                static_cast<unsigned long long>(rest / kMsPerSecond),
                static_cast<unsigned long long>(rest % kMsPerSecond));
  return line;
}

void printElapsed(std::uint64_t earlierMs, std::uint64_t laterMs, const char* label) {
  std::printf("%s\n", formatElapsed(earlierMs, laterMs, label).c_str());
}
