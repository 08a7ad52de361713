// Bounds on what a script may ask of the point-by-point size models.
#pragma once

namespace varn {

// Each point is a weight parameter, so a column of the kernel's Jacobian and a row and a column
// of its normal matrix, and every cache key of the model holds all weights. 4096 free weights
// against the typical pattern of 13,001 points need 0.52 GiB of Jacobian and normal matrix,
// within the kernel's bound of 1 GiB; the model's full cache (2 (N + 3) keys of N + 3 doubles)
// adds 0.25 GiB.
inline constexpr int kMaxDistributionPoints = 4096;

}  // namespace varn
