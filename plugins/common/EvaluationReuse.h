// The request that switches a data model's reuse of earlier results on or off: results are the
// same either way, so the switch exists for checking that and for measuring what reuse saves.
// Sent through IFunctionF::handleReq; a model that does not know it leaves its reply empty.
#pragma once

#include "RequestTag.h"

namespace varn {

struct ReuseRequest {
  char tag[24] = "varn.reuse.1";
  int enabled = 1;
};

// True when request is a reuse request.
inline bool isReuseRequest(const void* request) { return hasRequestTag(request, ReuseRequest{}.tag); }

}  // namespace varn
