// Bounds on what a script may ask of the step size distribution: a kernel serves many sessions,
// so no argument may make one evaluation, or the distribution file, grow without end.
#pragma once

namespace varn {

// Sizes of the grid (end / step). Every Fourier length of every reflection sums over the
// grid: about 0.9 s for 20 reflections on the default 4096 Fourier steps at the bound
// (bench/module_bounds_bench). The distribution file holds one line per size, 0.2 MB here.
constexpr double kMaxGridSizes = 1e4;

// Grid sums of one reflection (Fourier lengths that reach into the grid, times its sizes): the
// whole-pattern model's Fourier steps multiply the work of every grid size, so the grid bound
// alone holds only on the default steps. This is the largest grid on the default 4096 steps.
constexpr double kMaxGridTerms = 4096 * kMaxGridSizes;

}  // namespace varn
