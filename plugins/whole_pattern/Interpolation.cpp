// Linear interpolation in a wrapped profile.
#include "Interpolation.h"

#include <algorithm>
#include <cmath>

namespace varn {

namespace {

// |t| on t's side; the node index is made only from a finite ratio inside the grid, so no
// offset (NaN, infinite, huge) can lead to a read outside the 2N nodes.
double readSide(const double* profile, int n, double sStep, double distance, bool negativeSide) {
  const double ratio = distance / sStep;
  if (!(ratio >= 0.0 && ratio < n - 1)) return 0.0;
  const int j = static_cast<int>(ratio) + 1;  // 1 .. N - 1
  const int twoN = 2 * n;
  const double nearer = negativeSide ? profile[(twoN - j + 1) % twoN] : profile[j - 1];
  const double farther = negativeSide ? profile[twoN - j] : profile[j];
  return nearer + (distance - (j - 1) * sStep) * (farther - nearer) / sStep;
}

// The unwrapped reading at distance (in steps) on the side given by direction (+1 or -1),
// centre = the index of offset 0.
inline double readUnwrapped(const double* centre, int n, double steps, int direction) {
  if (!(steps < n - 1)) return 0.0;  // also NaN
  const int j = static_cast<int>(steps);
  const double* nearer = centre + direction * j;
  return *nearer + (steps - j) * (nearer[direction] - *nearer);
}

}  // namespace

double profileAt(const double* profile, int nrSteps, double sStepPerNm, double tPerNm) {
  if (!std::isfinite(tPerNm)) return 0.0;
  return readSide(profile, nrSteps, sStepPerNm, std::fabs(tPerNm), tPerNm < 0.0);
}

double pattersonProfileAt(const double* profile, int nrSteps, double sStepPerNm, double tPerNm,
                          double mirroredPerNm) {
  if (!std::isfinite(tPerNm)) return 0.0;
  const bool negativeSide = tPerNm < 0.0;
  const double direct = readSide(profile, nrSteps, sStepPerNm, std::fabs(tPerNm), negativeSide);
  if (!std::isfinite(mirroredPerNm)) return direct;
  return direct - readSide(profile, nrSteps, sStepPerNm, std::fabs(mirroredPerNm), negativeSide);
}

void unwrapProfile(const double* profile, int nrSteps, double* unwrapped) {
  const int n = nrSteps;
  double* centre = unwrapped + (n - 1);
  for (int m = 0; m < n; ++m) centre[m] = profile[m];
  for (int m = 1; m < n; ++m) centre[-m] = profile[2 * n - m];
}

ProfileSupport profileSupport(const double* unwrapped, int nrSteps, double sStepPerNm, double negligible) {
  const int count = 2 * nrSteps - 1;
  const ProfileSupport whole{-(nrSteps - 1) * sStepPerNm, (nrSteps - 1) * sStepPerNm};
  double largest = 0.0;
  double poison = 0.0;  // becomes NaN when any node is not finite; keeps the loop free of branches
  for (int i = 0; i < count; ++i) {
    largest = std::max(largest, std::fabs(unwrapped[i]));
    poison += unwrapped[i] * 0.0;
  }
  if (poison != 0.0 || largest == 0.0) return whole;  // a broken profile must reach the pattern's check
  const double threshold = negligible * largest;
  int lo = 0, hi = count - 1;
  while (std::fabs(unwrapped[lo]) < threshold) ++lo;
  while (std::fabs(unwrapped[hi]) < threshold) --hi;
  // One node of margin on each side: a reading outside uses two nodes below the threshold.
  const int centre = nrSteps - 1;
  return {(lo - centre - 2) * sStepPerNm, (hi - centre + 2) * sStepPerNm};
}

void readProfile(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint, int first,
                 int last, double sqPerNm, double scale, double* out) {
  const double perStep = 1.0 / sStepPerNm;
  const double* centre = unwrapped + (nrSteps - 1);
  for (int k = first; k < last; ++k) {
    const double t = sPoint[k] - sqPerNm;
    const int direction = t < 0.0 ? -1 : 1;
    out[k] = scale * readUnwrapped(centre, nrSteps, std::fabs(t) * perStep, direction);
  }
}

void readProfileAdding(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint, int first,
                       int last, double sqPerNm, double scale, double factor, double* out, double* sum) {
  const double perStep = 1.0 / sStepPerNm;
  const double* centre = unwrapped + (nrSteps - 1);
  for (int k = first; k < last; ++k) {
    const double t = sPoint[k] - sqPerNm;
    const int direction = t < 0.0 ? -1 : 1;
    const double v = scale * readUnwrapped(centre, nrSteps, std::fabs(t) * perStep, direction);
    out[k] = v;
    sum[k] += factor * v;
  }
}

void readPattersonProfile(const double* unwrapped, int nrSteps, double sStepPerNm, const double* sPoint,
                          int first, int last, double sqPerNm, double scale, double* out) {
  const double perStep = 1.0 / sStepPerNm;
  const double* centre = unwrapped + (nrSteps - 1);
  for (int k = first; k < last; ++k) {
    const double t = sPoint[k] - sqPerNm;
    const int direction = t < 0.0 ? -1 : 1;
    double v = readUnwrapped(centre, nrSteps, std::fabs(t) * perStep, direction);
    const double mirrored = std::fabs(sPoint[k] + sqPerNm) * perStep;
    if (std::isfinite(t) && std::isfinite(mirrored)) v -= readUnwrapped(centre, nrSteps, mirrored, direction);
    out[k] = scale * v;
  }
}

}  // namespace varn
