// Profile (ini) files with the Windows rules: sections and keys compared without letter case,
// values trimmed, every other line kept when one value changes.
#pragma once

#include <string>
#include <string_view>

namespace Stovar {

// The value of key in section, trimmed of blanks and of one pair of enclosing quotes. False
// when the file cannot be read or holds no such key (the first matching line counts).
bool readProfileString(const std::string& path, std::string_view section, std::string_view key,
                       std::string& value);

// Sets key in section to value, keeping every other line and the file's line ends; adds the
// key at the end of its section, the section at the end of the file, or the file itself. The
// new file replaces the old one atomically (a temporary file renamed over it). False when it
// cannot be written or when the entry could not be read back as written (a line end in any
// part, '=' in the key, ']' in the section, blanks around the value).
bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace Stovar
