// What a fit's Jacobian and normal matrices take, and the refusal of a fit above the bound.
#pragma once

// Bytes of the Jacobian (points x free parameters) and the normal matrices (free parameters
// squared) in doubles; a double, since two int counts overflow 64 bits there.
double fitMatrixBytes(int points, int freeParameters);

// Throws CException naming both counts when fitMatrixBytes exceeds script::kMaxFitMatrixBytes.
void requireFitWithinBound(int points, int freeParameters);
