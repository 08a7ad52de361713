// Bounds a script can reach in the interpreter, with the texts that enforce them.
#pragma once

namespace script {

// Expressions, argument lists and inline declarations nested deeper than this end in a script
// error: the one-pass interpreter recurses per level, and a job thread's stack must survive any
// script a client sends. Real scripts nest a handful of levels.
inline constexpr int kMaxNestingDepth = 1000;
inline constexpr const char* kNestedTooDeeplyText = "expression nested too deeply";

}  // namespace script
