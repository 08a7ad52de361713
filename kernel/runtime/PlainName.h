// The one test for names that come from outside (users, sessions, data and output files).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when name is a single path component that stays inside the folder it is joined to:
// not empty, not "." or "..", and free of '/', '\\' and control characters. It must also be a
// file the kernel can write and replace (at most kMaxReplaceableNameBytes bytes), and must not
// look like the temporary sibling of a replacement, which the kernel removes as a leftover.
bool isPlainName(std::string_view name);

// folder + "/" + name when name is plain; nothing otherwise. Every place that maps an outside
// name onto the storage tree goes through this (or isPlainName).
std::optional<std::string> pathInside(std::string_view folder, std::string_view name);
