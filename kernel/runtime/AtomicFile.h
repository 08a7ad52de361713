// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <string>
#include <string_view>

// Replaces path with text: a temporary file in the same folder, written, flushed to disk and
// given mode, then renamed over path. False on any failure; path is then unchanged.
bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode);
