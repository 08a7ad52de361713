// replaceFileAtomically: write a sibling temporary file, then rename it over the target.
#include "AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // created 0600: nobody else can read it meanwhile
  if (fd < 0) {
    return false;
  }
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    ok = n > 0;
    if (ok) {
      done += static_cast<std::size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
  }
  return ok;
}

bool replaceFileThrough(const std::string& path, const std::function<bool(const std::string& tempPath)>& write,
                        unsigned mode) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // a name nobody else holds, created 0600
  if (fd < 0) {
    return false;
  }
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  ::close(fd);
  ok = ok && write(temp);
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
  }
  return ok;
}
