// isPlainName: the single gate for outside names before they become paths.
#include "runtime/PlainName.h"

#include "AtomicFile.h"

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte is unsigned, so bytes from 0x80 up (such as UTF-8 letters) pass; 0x00 to 0x1f and
    // DEL are refused.
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> pathInside(std::string_view folder, std::string_view name) {
  if (!isPlainName(name)) {
    return std::nullopt;
  }
  std::string path(folder);
  // An empty folder gives the bare name, and a folder already ending in '/' gets no second one:
  // "a/" and "b" give "a/b".
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

bool isWritableName(std::string_view name) {
  // isReplaceableName adds the length limit and the temporary-name form on top of the plainness
  // test.
  return isPlainName(name) && isReplaceableName(name);
}

std::optional<std::string> fileInside(std::string_view folder, std::string_view name) {
  if (!isWritableName(name)) {
    return std::nullopt;
  }
  return pathInside(folder, name);
}
