// A symmetric matrix kept as its lower triangle in row order, with an in-place Cholesky solve.
#pragma once

#include <vector>

#include <gsl/gsl_matrix.h>

class PackedMatrix {
public:
  // Cell of element (r, c), counting from 0; (r, c) and (c, r) share it.
  static int index(int r, int c) { return r >= c ? r * (r + 1) / 2 + c : c * (c + 1) / 2 + r; }

  void resize(int n);
  void zero();
  // Both matrices must have the same order.
  void copyFrom(const PackedMatrix& other);
  int order() const { return n; }
  double& at(int r, int c) { return cells[static_cast<size_t>(index(r, c))]; }
  double at(int r, int c) const { return cells[static_cast<size_t>(index(r, c))]; }
  double* data() { return cells.data(); }

  // Replaces the matrix by its lower factor L (A = L L^T); -1 when a pivot is not strictly
  // positive (the matrix is not positive definite or holds NaN), 0 on success.
  int factorCholesky();
  // Solves L L^T x = b with the factor left by factorCholesky; x replaces b (n values).
  void solveCholesky(double* b) const;
  // Writes every element, both triangles, into an n x n GSL matrix.
  void toFullMatrix(gsl_matrix* out) const;

private:
  int n = 0;
  std::vector<double> cells;
};
