// Temporary files that the atomic file writer leaves when the kernel is killed mid-write.
#pragma once

#include <string>

// Removes, in folder and in its "init" and "out" folders, every regular file whose name has the
// form of the atomic writer's temporary sibling (names of that form are refused from outside,
// so none is a user's). Links are left alone. Returns the number of files removed.
int removeWriterLeftovers(const std::string& folder);

// Removes the temporary siblings of one file the kernel replaces (its account or settings
// file): regular files beside it named after it in the writer's form, and nothing else. Returns
// the number of files removed.
int removeWriterLeftoversOf(const std::string& filePath);
