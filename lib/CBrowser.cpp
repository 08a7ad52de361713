// CBrowser: exclusion lists, the mask they make, and the compacted kept points.
#include "CBrowser.h"

#include <algorithm>

CBrowser::CBrowser() = default;

CBrowser::CBrowser(int dim, int n, double* all, int space) : space(space) { setPoints(dim, n, all); }

CBrowser::~CBrowser() = default;

void CBrowser::setPoints(int newDim, int n, double* all) {
  dim = newDim;
  nrAllPoints = n;
  allPoints = all;
  // Frees an adopted array only when a different array comes in; passing the owned array back
  // keeps it.
  if (ownAllPoints && ownAllPoints.get() != all) ownAllPoints.reset();
  // Once any exclusion exists, the stored exclusion lists are applied again to the new points
  // instead of copying them all.
  if (excludeMask) {
    excludeRegions();
    return;
  }
  nrPoints = n;
  const int count = dim * n;
  // A negative count gives an empty array instead of a bad size.
  points = std::make_unique<double[]>(std::max(count, 0));
  if (all && count > 0) std::copy(all, all + count, points.get());
}

void CBrowser::adoptPoints(int newDim, int n, double* all) {
  // The wrapper holds all before setPoints runs, so it is freed even if setPoints throws.
  std::unique_ptr<double[]> adopted{all};
  setPoints(newDim, n, all);
  ownAllPoints = std::move(adopted);
}

// Collects the indices of the points whose coordinate coord (1-based) passes test, even when none does.
// A coordinate outside the point's dimension matches nothing; a NaN coordinate fails every test.
template <class Test>
void CBrowser::appendExclusion(int coord, Test test) {
  // An empty list is still appended, so there is one list per exclusion call. Points are stored
  // point by point: with dim 2, coordinate 2 of point 3 is at index 1 + 3 * 2 = 7.
  std::vector<int> indices;
  if (allPoints && coord >= 1 && coord <= dim) {
    for (int i = 0; i < nrAllPoints; ++i) {
      if (test(allPoints[(coord - 1) + i * dim])) indices.push_back(i);
    }
  }
  excludedPoints.push_back(std::move(indices));
  excludeRegions();
}

void CBrowser::setExcludedRegion(double a, double b, int coord) {
  appendExclusion(coord, [a, b](double x) { return x >= a && x <= b; });
}

void CBrowser::setMin(double x, int coord) {
  // setMin excludes values at or below x and setMax values at or above it, so setMinMaxX(2, 8)
  // keeps only points with x strictly between 2 and 8.
  appendExclusion(coord, [x](double v) { return v <= x; });
}

void CBrowser::setMax(double x, int coord) {
  appendExclusion(coord, [x](double v) { return v >= x; });
}

void CBrowser::setMinX(double x) { setMin(x, 1); }

void CBrowser::setMaxX(double x) { setMax(x, 1); }

void CBrowser::setMinMaxX(double a, double b) {
  setMin(a, 1);
  setMax(b, 1);
}

void CBrowser::clearExcludedRegions() {
  excludedPoints.clear();
  // Rebuilding with no lists leaves an all-zero mask, which keeps every point.
  excludeRegions();
}

void CBrowser::createExcludeMask() {
  excludeMask = std::make_unique<unsigned char[]>(std::max(nrAllPoints, 0));
}

int CBrowser::countExcludedPoints() const {
  int count = 0;
  for (const auto& list : excludedPoints) count += static_cast<int>(list.size());
  return count;
}

void CBrowser::excludeRegions() {
  if (!excludeMask) createExcludeMask();
  // The mask is set, not summed, so a point in several lists is excluded once. countExcludedPoints
  // sums the list sizes and counts such a point again.
  std::fill(excludeMask.get(), excludeMask.get() + nrAllPoints, 0);
  for (const auto& list : excludedPoints) {
    for (int index : list) excludeMask[index] = 1;
  }
  const int excluded = static_cast<int>(std::count(excludeMask.get(), excludeMask.get() + nrAllPoints, 1));
  nrPoints = nrAllPoints - excluded;

  points = std::make_unique<double[]>(std::max(nrPoints * dim, 0));
  double* out = points.get();
  for (int i = 0; i < nrAllPoints; ++i) {
    if (excludeMask[i]) continue;
    // Copies dim doubles for each kept point, in their original order.
    out = std::copy(allPoints + i * dim, allPoints + (i + 1) * dim, out);
  }
}
