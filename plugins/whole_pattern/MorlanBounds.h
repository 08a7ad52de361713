// Bounds on what a script may ask of the whole-pattern model.
#pragma once

namespace varn {

// Fourier steps: at least two nodes (the s step divides by N - 1); at most 2^20, which keeps
// the work storage (about 100 bytes per step) near 100 MB.
constexpr int kMinFTSteps = 2;
constexpr int kMaxFTSteps = 1 << 20;

// Atom type texts keep at most this many characters.
constexpr int kAtomTypeLength = 5;

}  // namespace varn
