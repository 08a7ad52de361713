// Output files that models write into the session's out folder: whole files only, so a reader
// never sees a half-written one.
#pragma once

#include <string>
#include <string_view>

namespace varn {

// Replaces the file at path with text (a sibling temporary renamed over it, mode 0644).
// False on any failure; the file at path is then unchanged.
bool writeOutputFile(const std::string& path, std::string_view text);

}  // namespace varn
