// Requests sent through IFunctionF::handleReq begin with a tag text that names them.
#pragma once

#include <cstddef>

namespace varn {

// True when request begins with tag and its terminating zero; compared byte by byte, stopping
// at the first difference, so a shorter foreign request is never read past its own end.
inline bool hasRequestTag(const void* request, const char* tag) {
  if (request == nullptr) return false;
  const char* given = static_cast<const char*>(request);
  for (std::size_t i = 0;; ++i) {
    if (given[i] != tag[i]) return false;
    if (tag[i] == '\0') return true;
  }
}

}  // namespace varn
