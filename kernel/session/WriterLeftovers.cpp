// The leftovers of the atomic writer in a session folder, removed when the session is opened.
#include "session/WriterLeftovers.h"

#include <cstdio>
#include <filesystem>

#include "AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// The folders of a session that the kernel writes files into.
const char* const kWrittenFolders[] = {"", "init", "out"};

int removeIn(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;  // a link is never followed
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code statEc;
    if (!fs::is_regular_file(fs::symlink_status(path, statEc))) continue;
    if (!isAtomicTempName(path.filename().string())) continue;
    std::error_code removeEc;
    if (fs::remove(path, removeEc)) {
      std::printf("Removed the leftover temporary file %s\n", path.string().c_str());
      ++removed;
    }
  }
  return removed;
}

}  // namespace

int removeWriterLeftovers(const std::string& folder) {
  int removed = 0;
  for (const char* sub : kWrittenFolders) removed += removeIn(*sub ? fs::path(folder) / sub : fs::path(folder));
  return removed;
}
