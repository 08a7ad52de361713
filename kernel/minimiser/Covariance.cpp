// Covariance diagonal through gsl_linalg_SV_decomp and gsl_linalg_SV_solve.
#include "minimiser/Covariance.h"

#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_vector.h>

namespace {
struct MatrixDeleter { void operator()(gsl_matrix* m) const { gsl_matrix_free(m); } };
struct VectorDeleter { void operator()(gsl_vector* v) const { gsl_vector_free(v); } };
using GslMatrix = std::unique_ptr<gsl_matrix, MatrixDeleter>;
using GslVector = std::unique_ptr<gsl_vector, VectorDeleter>;

// The rank of the normal matrix scaled to unit diagonal (the correlation form), which does not
// change with the weights or the parameters' units. A parameter whose diagonal is 0 (or not a
// number) has no correlation row: it stays zero and counts as lost. The GSL status.
int correlationRank(const PackedMatrix& normal, gsl_matrix* work, gsl_matrix* v, gsl_vector* s,
                    gsl_vector* scratch, int& rank) {
  const int n = normal.order();
  std::vector<double> scale(static_cast<size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    const double d = normal.at(k, k);
    if (d > 0.0) scale[static_cast<size_t>(k)] = 1.0 / std::sqrt(d);
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double scaled = normal.at(r, c) * scale[static_cast<size_t>(r)] * scale[static_cast<size_t>(c)];
      gsl_matrix_set(work, static_cast<size_t>(r), static_cast<size_t>(c), scaled);
    }
  }
  const int status = gsl_linalg_SV_decomp(work, v, s, scratch);
  rank = 0;
  if (status != GSL_SUCCESS) return status;
  for (int k = 0; k < n; ++k)
    if (gsl_vector_get(s, static_cast<size_t>(k)) >= kRankThreshold) ++rank;
  return GSL_SUCCESS;
}
}  // namespace

CovarianceDiagonal invertDiagonal(const PackedMatrix& normal) {
  CovarianceDiagonal result;
  const size_t n = static_cast<size_t>(normal.order());
  result.diagonal.assign(n, std::numeric_limits<double>::quiet_NaN());
  if (n == 0) return result;

  GslMatrix u{gsl_matrix_alloc(n, n)};
  GslMatrix v{gsl_matrix_alloc(n, n)};
  GslVector s{gsl_vector_alloc(n)};
  GslVector work{gsl_vector_alloc(n)};
  GslVector b{gsl_vector_alloc(n)};
  GslVector x{gsl_vector_alloc(n)};
  if (!u || !v || !s || !work || !b || !x) {
    result.status = GSL_ENOMEM;
    return result;
  }
  // The rank first, in u and v as scratch; the esds below come from the unscaled matrix.
  result.status = correlationRank(normal, u.get(), v.get(), s.get(), work.get(), result.rank);
  if (result.status != GSL_SUCCESS) return result;
  normal.toFullMatrix(u.get());
  result.status = gsl_linalg_SV_decomp(u.get(), v.get(), s.get(), work.get());
  if (result.status != GSL_SUCCESS) return result;

  for (size_t k = 0; k < n; ++k) {
    gsl_vector_set_basis(b.get(), k);
    result.status = gsl_linalg_SV_solve(u.get(), v.get(), s.get(), b.get(), x.get());
    if (result.status != GSL_SUCCESS) return result;
    result.diagonal[k] = gsl_vector_get(x.get(), k);
  }
  return result;
}
