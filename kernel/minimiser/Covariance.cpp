// Covariance diagonal through gsl_linalg_SV_decomp and gsl_linalg_SV_solve.
#include "minimiser/Covariance.h"

#include <limits>
#include <memory>
#include <type_traits>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_vector.h>

namespace {
struct MatrixDeleter { void operator()(gsl_matrix* m) const { gsl_matrix_free(m); } };
struct VectorDeleter { void operator()(gsl_vector* v) const { gsl_vector_free(v); } };
using GslMatrix = std::unique_ptr<gsl_matrix, MatrixDeleter>;
using GslVector = std::unique_ptr<gsl_vector, VectorDeleter>;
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
  normal.toFullMatrix(u.get());
  result.status = gsl_linalg_SV_decomp(u.get(), v.get(), s.get(), work.get());
  if (result.status != GSL_SUCCESS) return result;

  for (size_t k = 0; k < n; ++k)
    if (gsl_vector_get(s.get(), k) >= kRankThreshold) ++result.rank;

  for (size_t k = 0; k < n; ++k) {
    gsl_vector_set_basis(b.get(), k);
    result.status = gsl_linalg_SV_solve(u.get(), v.get(), s.get(), b.get(), x.get());
    if (result.status != GSL_SUCCESS) return result;
    result.diagonal[k] = gsl_vector_get(x.get(), k);
  }
  return result;
}
