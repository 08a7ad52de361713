// Whole-file replacement that never leaves a half-written file behind: the kernel and every
// module that writes a user's file use it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "VarnExport.h"

// Replaces path with text: a temporary file in the same folder, written, flushed to disk and
// given mode, then renamed over path. False on any failure; path is then unchanged.
VARN_API bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode);

// The same for a writer that opens a path itself (a module's save): write gets the path of a
// fresh sibling temporary file, and its result says whether everything was written. The file
// is renamed over path only then, so path keeps its old content when the writer fails.
VARN_API bool replaceFileThrough(const std::string& path,
                                const std::function<bool(const std::string& tempPath)>& write, unsigned mode);
