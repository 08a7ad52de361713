// Output files of the models, written through the kernel's atomic file replacement.
#include "OutputFiles.h"

#include "AtomicFile.h"

namespace varn {

namespace {

constexpr unsigned kOutputFileMode = 0644;

}  // namespace

bool writeOutputFile(const std::string& path, std::string_view text) {
  return replaceFileAtomically(path, text, kOutputFileMode);
}

}  // namespace varn
