// The one test for names that come from outside (users, sessions, data and output files).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when name is a single path component that stays inside the folder it is joined to:
// not empty, not "." or "..", and free of '/', '\\' and control characters.
bool isPlainName(std::string_view name);

// folder + "/" + name when name is plain; nothing otherwise. Every place that maps an outside
// name onto the storage tree goes through this (or isPlainName).
std::optional<std::string> pathInside(std::string_view folder, std::string_view name);

// True when name is plain and can also be a file the kernel writes and replaces: at most
// kMaxReplaceableNameBytes bytes (the atomic writer's temporary sibling must still be a file
// name), and not of the form of that temporary, which the kernel removes as a leftover. Every
// data and output file name from outside goes through this (or fileInside).
bool isWritableName(std::string_view name);

// pathInside for a file name: folder + "/" + name when isWritableName(name).
std::optional<std::string> fileInside(std::string_view folder, std::string_view name);
