// The leftovers of the atomic writer: in a session folder when the session is opened, beside the
// kernel's own files at start-up.
#include "runtime/WriterLeftovers.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// The folders of a session that the kernel writes files into.
const char* const kWrittenFolders[] = {"", "init", "out"};

// Removes the regular files of folder whose names isLeftover accepts; links are never followed.
int removeIn(const fs::path& folder, const std::function<bool(std::string_view)>& isLeftover) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code statEc;
    if (!fs::is_regular_file(fs::symlink_status(path, statEc))) continue;
    if (!isLeftover(path.filename().string())) continue;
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
  for (const char* sub : kWrittenFolders)
    removed += removeIn(*sub ? fs::path(folder) / sub : fs::path(folder), isAtomicTempName);
  return removed;
}

int removeWriterLeftoversOf(const std::string& filePath) {
  const fs::path path(filePath);
  const std::string target = path.filename().string();
  if (target.empty()) return 0;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The writer's temporary is the target's name, the marker and six characters: nothing more.
  const std::size_t leftoverSize = target.size() + kAtomicTempMarker.size() + kAtomicTempRandomLength;
  return removeIn(folder, [&target, leftoverSize](std::string_view name) {
    return name.size() == leftoverSize && name.substr(0, target.size()) == target && isAtomicTempName(name);
  });
}
