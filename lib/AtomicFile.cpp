// replaceFileAtomically: write a sibling temporary file, then rename it over the target.
#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What mkstemp turns into a fresh name.
std::string tempTemplate(const std::string& path) {
  return path + std::string(kAtomicTempMarker) + std::string(kAtomicTempRandomLength, 'X');
}

}  // namespace

bool isAtomicTempName(std::string_view fileName) {
  const std::size_t suffix = kAtomicTempMarker.size() + kAtomicTempRandomLength;
  if (fileName.size() <= suffix) return false;  // a temporary always follows a target name
  const std::string_view tail = fileName.substr(fileName.size() - suffix);
  if (tail.substr(0, kAtomicTempMarker.size()) != kAtomicTempMarker) return false;
  for (char c : tail.substr(kAtomicTempMarker.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;  // mkstemp's letters and digits
  }
  return true;
}

bool isReplaceableName(std::string_view fileName) {
  return fileName.size() <= kMaxReplaceableNameBytes && !isAtomicTempName(fileName);
}

bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode) {
  std::string temp = tempTemplate(path);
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
  std::string temp = tempTemplate(path);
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
