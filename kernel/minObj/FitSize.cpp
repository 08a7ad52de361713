// The memory bound of a fit, checked before its matrices are made.
#include "minObj/FitSize.h"

#include "CException.h"
#include "myparser/ScriptLimits.h"

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

}  // namespace

// Negative counts count as zero, and the sum is formed in doubles: 2,000,000 points and 1,000 free
// parameters give (2e9 + 1e6) x 8 = 16,008,000,000 bytes with no integer overflow.
double fitMatrixBytes(int points, int freeParameters) {
  const double n = freeParameters > 0 ? freeParameters : 0;
  const double m = points > 0 ? points : 0;
  return (m * n + n * n) * sizeof(double);
}

void requireFitWithinBound(int points, int freeParameters) {
  const double bytes = fitMatrixBytes(points, freeParameters);
  // A fit needing exactly the bound still passes.
  if (bytes <= static_cast<double>(script::kMaxFitMatrixBytes)) return;
  THROW_CEXCEPTION("the fit is too large: %d points x %d free parameters need %.0f MiB for the Jacobian and the "
                   "normal matrix, above the bound of %.0f MiB; fix parameters or use fewer points",
                   points, freeParameters, bytes / kBytesPerMiB, script::kMaxFitMatrixBytes / kBytesPerMiB);
}
