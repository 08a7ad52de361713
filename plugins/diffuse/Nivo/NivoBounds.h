// Bounds on what a script may ask of the small-angle model: a kernel serves many sessions, so
// no argument may make one evaluation run for minutes or allocate without end. Measured on a
// pattern of 13,001 points (bench/module_bounds_bench).
#pragma once

#include <cfloat>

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

// The finest precision (absolute and relative tolerance) a script may ask: GSL's adaptive rules
// refuse a relative tolerance below 50 double epsilons, and a finer absolute one only spends
// evaluations on rounding noise. Negative values reach GSL, which refuses them.
constexpr double kMinPrecision = 50 * DBL_EPSILON;

// Integrand calls of one orientation-averaged evaluation over all its points: a fine precision
// costs calls without end, so these bound the work. The cube's inner integrand runs about 20
// million a second, the cylinder's (a Bessel function) about 5.6 million: either bound is
// reached in about 1.5 s (Release). The cube's leaves 10 nm cubes at the default precision on
// 13,001 points (26 million calls) computing.
constexpr double kMaxCubeEvaluations = 3e7;
constexpr double kMaxCylinderEvaluations = 8e6;

}  // namespace varn
