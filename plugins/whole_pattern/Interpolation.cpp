// Linear interpolation in a wrapped profile.
#include "Interpolation.h"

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

}  // namespace varn
