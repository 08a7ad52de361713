// Whole-file replacement that never leaves a half-written file behind: the kernel and every
// module that writes a user's file use it.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "VarnExport.h"

// The temporary sibling of a replacement is named path + kAtomicTempMarker + six characters
// that mkstemp picks. Outside names of that form are refused (the kernel's name check), so a
// file named so in a session folder is a leftover of a writer that was killed, never a user's.
inline constexpr std::string_view kAtomicTempMarker = ".varn-tmp-";
inline constexpr std::size_t kAtomicTempRandomLength = 6;

// The longest file name that can be replaced: its temporary sibling must still be a file name.
inline constexpr std::size_t kMaxReplaceableNameBytes =
    NAME_MAX - kAtomicTempMarker.size() - kAtomicTempRandomLength;

// True when fileName (one path component) has the form of a replacement's temporary sibling.
VARN_API bool isAtomicTempName(std::string_view fileName);

// True when a file of this name can be written through the replacement: at most
// kMaxReplaceableNameBytes and not of its temporary sibling's form. Every check of an outside
// file name asks this.
VARN_API bool isReplaceableName(std::string_view fileName);

// Replaces path with text: a temporary file in the same folder, written, flushed to disk and
// given mode, then renamed over path. False on any failure; path is then unchanged.
VARN_API bool replaceFileAtomically(const std::string& path, std::string_view text, unsigned mode);

// The same for a writer that opens a path itself (a module's save): write gets the path of a
// fresh sibling temporary file, and its result says whether everything was written. The file
// is renamed over path only then, so path keeps its old content when the writer fails.
VARN_API bool replaceFileThrough(const std::string& path,
                                const std::function<bool(const std::string& tempPath)>& write, unsigned mode);
