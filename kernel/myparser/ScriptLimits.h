// Bounds a script can reach in the interpreter and the fit, with the texts that enforce them.
#pragma once

#include <cstdint>

namespace script {

// Expressions, argument lists and inline declarations nested deeper than this end in a script
// error: the one-pass interpreter recurses per level, and a job thread's stack must survive any
// script a client sends. Real scripts nest a handful of levels.
inline constexpr int kMaxNestingDepth = 1000;
inline constexpr const char* kNestedTooDeeplyText = "expression nested too deeply";

// The Jacobian (points x free parameters) and the normal matrices (free parameters squared) of
// a fit, in doubles, may take at most this much: beyond it one job would push the other users'
// jobs out of a shared machine's memory. A job above it is refused before they are made.
inline constexpr std::uint64_t kMaxFitMatrixBytes = std::uint64_t{1} << 30;

}  // namespace script
