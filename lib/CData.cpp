// CData: observed values and weights kept in step with the browser's exclusions.
#include "CData.h"

#include <algorithm>

namespace {

// A null source stays null in the copy, so an absent array stays absent.
std::unique_ptr<double[]> copyOf(const double* from, int n) {
  if (!from) return nullptr;
  auto to = std::make_unique<double[]>(std::max(n, 0));
  std::copy(from, from + std::max(n, 0), to.get());
  return to;
}

}  // namespace

CData::CData() = default;

// The mask is copied but not the exclusion lists, so a later exclusion on the copy is rebuilt from
// its own lists only. Values and allValues stay null, and space keeps its default.
CData::CData(CData& src) : CBrowser() {
  dim = src.dim;
  nrPoints = src.nrPoints;
  nrAllPoints = src.nrAllPoints;
  ownAllPoints = copyOf(src.allPoints, nrAllPoints * dim);
  allPoints = ownAllPoints.get();
  points = copyOf(src.points.get(), nrPoints * dim);
  if (src.excludeMask) {
    excludeMask = std::make_unique<unsigned char[]>(std::max(nrAllPoints, 0));
    std::copy(src.excludeMask.get(), src.excludeMask.get() + nrAllPoints, excludeMask.get());
  }
  weights = copyOf(src.weights.get(), nrPoints);
  allWeights = copyOf(src.allWeights.get(), nrAllPoints);
  totalWeight = src.totalWeight;
}

// Every array here is the data set's own, also after getVectorY handed out the kept values for writing.
CData::~CData() = default;

void CData::setValues(double* kept) {
  values.reset(kept);
  if (!allValues) allValues = std::make_unique<double[]>(std::max(nrAllPoints, 0));
  // With a mask, kept is spread back into the all-point layout. For mask 0,1,0 and kept {5,7},
  // allValues becomes {5,0,7}.
  if (excludeMask) {
    const double* next = kept;
    for (int i = 0; i < nrAllPoints; ++i) allValues[i] = excludeMask[i] ? 0.0 : *next++;
    return;
  }
  // Without a mask, kept must hold all nrAllPoints values. A zero mask is created so that later
  // exclusions can filter them.
  createExcludeMask();
  std::copy(kept, kept + nrAllPoints, allValues.get());
}

void CData::setWeights(double* kept) {
  weights.reset(kept);
  if (!allWeights) allWeights = std::make_unique<double[]>(std::max(nrAllPoints, 0));
  if (excludeMask) {
    const double* next = kept;
    for (int i = 0; i < nrAllPoints; ++i) {
      // Excluded entries keep their earlier all-point weight. That is 0.0 when allWeights was just
      // allocated.
      if (!excludeMask[i]) allWeights[i] = *next++;
    }
    return;
  }
  createExcludeMask();
  std::copy(kept, kept + nrAllPoints, allWeights.get());
}

double* CData::getVectorY() {
  // This only marks the values as handed out; the destructor still frees them.
  externalValues = true;
  return values.get();
}

double CData::getTotalWeight() {
  // Bit 0 caches the sum, so later changes to the values or exclusions do not alter it. It sums
  // values, not weights, and gives 0 when there are none.
  if (!(flags & 1)) computeTotalWeight();
  return totalWeight;
}

void CData::computeTotalWeight() {
  totalWeight = 0.0;
  for (int i = 0; i < nrPoints && values; ++i) totalWeight += values[i];
  flags |= 1;
}

void CData::excludeRegions() {
  CBrowser::excludeRegions();
  // The base call always leaves a mask, so excludeMask is valid here.
  if (allValues) {
    values = std::make_unique<double[]>(std::max(nrPoints, 0));
    for (int i = 0, k = 0; i < nrAllPoints; ++i) {
      if (!excludeMask[i]) values[k++] = allValues[i];
    }
  }
  if (allWeights) {
    weights = std::make_unique<double[]>(std::max(nrPoints, 0));
    for (int i = 0, k = 0; i < nrAllPoints; ++i) {
      if (!excludeMask[i]) weights[k++] = allWeights[i];
    }
  }
}
