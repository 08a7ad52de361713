// Bounds on what a script may ask of the small-angle model: a kernel serves many sessions, so
// no argument may make one evaluation run for minutes or allocate without end. Measured on a
// pattern of 13,001 points (bench/module_bounds_bench).
#pragma once

namespace varn {

// Size steps of a sphere sum (Dmax / Delta D): one form factor per step and point, about 1.1 s
// for 13,001 points at the bound.
constexpr double kMaxSizeSteps = 2000;

// Levels of the oscillatory table and intervals of the outer workspace (nrsteps). Beyond about
// 60 levels a bisection of pi/2 is below double resolution; the bound leaves ample room.
constexpr double kMaxIntegrationSteps = 1000;

// Intervals of the inner adaptive integral of the cube.
constexpr int kInnerIntervals = 1000;

// The precision used when the script gives 0.
constexpr double kDefaultPrecision = 0.0001;

}  // namespace varn
