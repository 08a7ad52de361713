// Whole-file replacement that never leaves a half-written file behind: the kernel and every
// module that writes a user's file use it.
#pragma once

#include <string>
#include <string_view>

#include "VarnExport.h"

// Replaces path with text: a temporary file in the same folder, written, flushed to disk and
// given mode, then renamed over path. False on any failure; path is then unchanged.
VARN_API bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode);
