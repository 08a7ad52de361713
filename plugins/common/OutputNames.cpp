// Output file names given by scripts.
#include "OutputNames.h"

#include "AtomicFile.h"
#include "CException.h"
#include "IParser.h"

#include <cstring>
#include <memory>

namespace varn {

namespace {

// A name the out folder can be recovered from: the mapping puts it last.
constexpr const char* kProbeName = "probe.dat";

}  // namespace

bool isPlainFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // isReplaceableName applies the length bound and the temporary-file form.
  if (!isReplaceableName(name)) return false;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
  // Any "..", even inside a name such as "a..b", is refused.
  if (std::strstr(name, "..") != nullptr) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    // Bytes below 0x20 and DEL are refused; the unsigned char cast keeps bytes of 0x80 and above,
    // as in UTF-8 names, accepted.
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return false;
  }
  return true;
}

std::optional<std::string> mapOutputName(IParser* parser, const char* name) {
  if (parser == nullptr || !isPlainFileName(name)) return std::nullopt;
  // The mapped name is released with delete[] once it has been copied.
  std::unique_ptr<char[]> mapped{parser->makeName(name)};
  // A null or empty mapping counts as a refusal.
  if (!mapped || mapped[0] == '\0') return std::nullopt;
  return std::string(mapped.get());
}

std::optional<std::string> mapInputName(IParser* parser, const char* name) {
  if (parser == nullptr || !isPlainFileName(name)) return std::nullopt;
  std::unique_ptr<char[]> mapped;
  try {
    // Only CException is caught here; any other exception passes on to the caller.
    mapped.reset(parser->makeInputName(name));
  } catch (const CException&) {
    return std::nullopt;  // the interpreter could not have the file
  }
  if (!mapped || mapped[0] == '\0') return std::nullopt;
  return std::string(mapped.get());
}

std::string outputFolder(IParser* parser) {
  // Example: when "probe.dat" maps to "/s/out/probe.dat", cutting its 9 characters leaves
  // "/s/out/", and the trailing '/' is then stripped, giving "/s/out".
  const std::optional<std::string> probe = mapOutputName(parser, kProbeName);
  if (!probe) return {};
  const std::string& path = *probe;
  const std::size_t nameLength = std::strlen(kProbeName);
  // A path no longer than the probe name, such as the name mapped unchanged, has no folder in
  // front of it.
  if (path.size() <= nameLength) return {};
  std::string folder = path.substr(0, path.size() - nameLength);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

std::string joinOutputPath(const std::string& folder, const std::string& fileName) {
  // No separator is added or removed here; a folder from outputFolder never ends in one.
  if (folder.empty()) return fileName;
  return folder + "/" + fileName;
}

}  // namespace varn
