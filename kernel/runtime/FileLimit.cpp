// setrlimit behind raiseOpenFileLimit.
#include "runtime/FileLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void raiseOpenFileLimit() {
  rlimit limit{};
  // Nothing is done when the limits cannot be read or the soft limit already equals the hard one.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // The old soft limit is kept only for the message.
  const rlim_t soft = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
    std::printf("Error: the open-file limit stays at %llu (%s)\n", static_cast<unsigned long long>(soft),
                std::strerror(errno));
}
