// Diagonal of the pseudo-inverse of the normal matrix, by singular value decomposition.
#pragma once

#include <vector>

#include "minimiser/PackedMatrix.h"

// Singular values of the normal matrix scaled to unit diagonal below this bound count as lost
// rank.
inline constexpr double kRankThreshold = 1e-5;

struct CovarianceDiagonal {
  int status = 0;  // 0, or the GSL error code that stopped the decomposition or a solve
  int rank = 0;    // singular values >= kRankThreshold of the unit-diagonal form
  std::vector<double> diagonal;  // element k of the solve for the unit vector e_k
};

// One SVD, then one solve per unit vector; GSL's solve skips singular values that are
// exactly zero, so a rank-deficient matrix still gives finite (pseudo-inverse) entries.
CovarianceDiagonal invertDiagonal(const PackedMatrix& normal);
