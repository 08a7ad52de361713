// Path helpers: splitting on both separators, a link-safe recursive delete, whole-file reads.
#include "runtime/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Index of the last '/' or '\\', or npos.
std::string::size_type lastSeparator(std::string_view path) {
  // Both separators count, so "a\\b/c" splits at the '/' and "a/b\\c" at the backslash.
  return path.find_last_of("/\\");
}

// One entry of removeTree: removed, or false.
bool removeEntry(const fs::path& path) {
#ifdef VARN_TEST_SEAMS
  // With the seam built in, an entry with that file name is reported as not deleted and is left in
  // place.
  if (const char* refused = std::getenv(kRefuseRemoveVariable); refused && path.filename() == refused) {
    return false;
  }
#endif
  std::error_code ec;
  // fs::remove returns false when nothing was there, so an entry that vanished also counts as a
  // failure.
  return fs::remove(path, ec) && !ec;
}

}  // namespace

std::string getFileName(const char* path) {
  if (!path) {
    return {};
  }
  std::string_view p(path);
  const auto sep = lastSeparator(p);
  // A path ending in a separator, such as "dir/", has an empty file name.
  return std::string(sep == std::string_view::npos ? p : p.substr(sep + 1));
}

std::string getDirectory(const char* path) {
  if (!path) {
    return {};
  }
  std::string_view p(path);
  const auto sep = lastSeparator(p);
  if (sep == std::string_view::npos) {
    return {};
  }
  // A separator at the very start is kept as the root, so "/c" gives "/" and not "".
  if (sep == 0) {
    return std::string(p.substr(0, 1));
  }
  return std::string(p.substr(0, sep));
}

char* fileExtension(char* name) {
  if (!name) {
    return nullptr;
  }
  char* base = name;
  // base moves past every separator, so only the last component is searched: "./sessions/data" has
  // no extension, "a.tar.gz" gives "gz".
  for (char* c = name; *c; ++c) {
    if (*c == '/' || *c == '\\') {
      base = c + 1;
    }
  }
  char* dot = std::strrchr(base, '.');
  return dot ? dot + 1 : nullptr;
}

const char* fileExtension(const char* name) {
  // The char* overload only reads the text, so this one shares its code.
  return fileExtension(const_cast<char*>(name));
}

bool removeTree(const char* path) {
  if (!path) {
    return true;
  }
  const fs::path root(path);
  std::error_code ec;
  // symlink_status: a link to a folder is not the folder, so it is never walked into.
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    return true;
  }
  std::vector<fs::directory_entry> entries;
  // All entries are collected and sorted first, so failures happen in byte order of names, not in
  // directory order.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  // A listing error counts as a failure before anything in this folder is deleted.
  if (ec) {
    return true;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename().native() < b.path().filename().native();
            });
  for (const fs::directory_entry& entry : entries) {
    // is_directory follows links, so the is_symlink test sends a link to a folder to removeEntry,
    // which deletes the link alone.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      // A failure deeper down ends the whole walk at once.
      if (removeTree(entry.path().c_str())) {
        return true;
      }
    } else if (!removeEntry(entry.path())) {
      return true;
    }
  }
  // The folder itself goes last, once it is empty; the result is inverted to the failure-is-true
  // convention.
  return !removeEntry(root);
}

std::optional<std::string> readFile(const char* path) {
  if (!path) {
    return std::nullopt;
  }
  std::error_code ec;
  // A folder is refused before it is opened as a stream.
  if (fs::is_directory(path, ec)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end sets eof and fail bits, which are normal here; only bad() marks a read error.
  if (in.bad()) {
    return std::nullopt;
  }
  return text;
}

bool hasLinkBelow(const std::string& root, const std::string& path) {
  // Both paths are normalized lexically, so "root/a/../b" compares as "root/b"; links are not
  // resolved here.
  const fs::path base = fs::path(root).lexically_normal();
  const fs::path target = fs::path(path).lexically_normal();
  auto b = base.begin();
  auto t = target.begin();
  // A root ending in a separator has an empty last element, which stops the walk: "/srv/data/" and
  // "/srv/data/u/f" share "/srv/data", leaving "u" and "f" to check.
  for (; b != base.end() && !b->empty(); ++b, ++t) {
    if (t == target.end() || *b != *t) {
      return true;  // not below root
    }
  }
  fs::path walked = base;
  for (; t != target.end(); ++t) {
    if (t->empty() || *t == "." || *t == "..") {
      return true;  // nothing from outside may climb
    }
    walked /= *t;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(walked, ec);
    // Once one component is missing, none below it can exist, so the rest need no check.
    if (status.type() == fs::file_type::not_found) {
      return false;  // what does not exist yet is made by the kernel itself
    }
    // Any other failure to read a component's status is treated like a link.
    if (ec || fs::is_symlink(status)) {
      return true;
    }
  }
  return false;
}
