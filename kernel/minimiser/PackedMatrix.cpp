// Packed symmetric matrix: Cholesky factorisation column by column and the two substitutions.
#include "minimiser/PackedMatrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

void PackedMatrix::resize(int order) {
  // Asking for the current order keeps the cells as they are. Any other order clears every cell to
  // zero; order n needs n(n+1)/2 cells, so order 3 gives 6.
  if (order == n) return;
  n = order;
  cells.assign(static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2, 0.0);
}

void PackedMatrix::zero() { std::fill(cells.begin(), cells.end(), 0.0); }

void PackedMatrix::copyFrom(const PackedMatrix& other) {
  assert(other.n == n);
  cells = other.cells;
}

// Works one column at a time, in place. Entry (r, j) with r ≥ j subtracts the products of rows r
// and j over columns 0..j-1, which are already final, and the column is then divided by the square
// root of its diagonal. Example [[4,2],[2,5]]: column 0 becomes 2,1; then 5−1·1=4 gives L =
// [[2,0],[1,2]].
int PackedMatrix::factorCholesky() {
  for (int j = 0; j < n; ++j) {
    for (int r = j; r < n; ++r) {
      double sum = at(r, j);
      for (int k = 0; k < j; ++k) sum -= at(r, k) * at(j, k);
      at(r, j) = sum;
    }
    const double d = at(j, j);
    // On −1 the cells hold a partly factored matrix and the original values are gone.
    if (!(d > 0.0)) return -1;  // also catches NaN
    const double s = std::sqrt(d);
    for (int r = j; r < n; ++r) at(r, j) /= s;
  }
  return 0;
}

// Needs a factor from a successful factorCholesky. The backward pass reads column i of L through
// at(k, i), which is row i of L^T.
void PackedMatrix::solveCholesky(double* b) const {
  for (int i = 0; i < n; ++i) {  // L y = b
    double sum = b[i];
    for (int k = 0; k < i; ++k) sum -= at(i, k) * b[k];
    b[i] = sum / at(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {  // L^T x = y
    double sum = b[i];
    for (int k = i + 1; k < n; ++k) sum -= at(k, i) * b[k];
    b[i] = sum / at(i, i);
  }
}

void PackedMatrix::toFullMatrix(gsl_matrix* out) const {
  assert(out->size1 == static_cast<size_t>(n) && out->size2 == static_cast<size_t>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) gsl_matrix_set(out, static_cast<size_t>(r), static_cast<size_t>(c), at(r, c));
}
