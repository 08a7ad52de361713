// The request that switches a data model's reuse of earlier results on or off: results are the
// same either way, so the switch exists for checking that and for measuring what reuse saves.
// Sent through IFunctionF::handleReq; a model that does not know it leaves its reply empty.
#pragma once

#include <cstddef>

namespace varn {

struct ReuseRequest {
  char tag[24] = "varn.reuse.1";
  int enabled = 1;
};

// True when request is a reuse request (compared byte by byte up to the tag's end, so a
// shorter foreign request is never read past its own end).
inline bool isReuseRequest(const void* request) {
  if (request == nullptr) return false;
  const ReuseRequest expected;
  const char* given = static_cast<const char*>(request);
  for (std::size_t i = 0;; ++i) {
    if (given[i] != expected.tag[i]) return false;
    if (expected.tag[i] == '\0') return true;
  }
}

}  // namespace varn
