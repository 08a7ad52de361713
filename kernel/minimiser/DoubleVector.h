// A vector of doubles sized once per fit; indices count the free parameters from 0.
#pragma once

#include <algorithm>
#include <vector>

class DoubleVector {
public:
  // A new length drops the old contents; the same length keeps them.
  void resize(int n) {
    if (n != size()) cells.assign(static_cast<size_t>(n), 0.0);
  }
  void zero() { std::fill(cells.begin(), cells.end(), 0.0); }
  int size() const { return static_cast<int>(cells.size()); }
  double& operator[](int i) { return cells[static_cast<size_t>(i)]; }
  double operator[](int i) const { return cells[static_cast<size_t>(i)]; }
  double* data() { return cells.data(); }
  const double* data() const { return cells.data(); }

private:
  std::vector<double> cells;
};
