// The minimiser's linear algebra: packed Cholesky, covariance diagonal and damping schedule.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "minimiser/Covariance.h"
#include "minimiser/DampingSchedule.h"
#include "minimiser/PackedMatrix.h"

namespace {

PackedMatrix packed(int n, std::initializer_list<double> lowerRowOrder) {
  PackedMatrix m;
  m.resize(n);
  int i = 0;
  for (double v : lowerRowOrder) m.data()[i++] = v;
  return m;
}

TEST(PackedMatrixCholesky, SolvesSymmetricPositiveSystems) {
  // A = [[4,2,-2],[2,10,2],[-2,2,5]] (lower triangle in row order); x = (1,-1,2) gives
  // b = A x = (-2, -4, 6), worked by hand.
  PackedMatrix a = packed(3, {4, 2, 10, -2, 2, 5});
  ASSERT_EQ(a.factorCholesky(), 0);
  // L = [[2,0,0],[1,3,0],[-1,1,sqrt(3)]] by hand from A.
  EXPECT_DOUBLE_EQ(a.at(0, 0), 2.0);
  EXPECT_DOUBLE_EQ(a.at(1, 0), 1.0);
  EXPECT_DOUBLE_EQ(a.at(1, 1), 3.0);
  EXPECT_DOUBLE_EQ(a.at(2, 0), -1.0);
  EXPECT_DOUBLE_EQ(a.at(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(a.at(2, 2), std::sqrt(3.0));
  double b[3] = {-2, -4, 6};
  a.solveCholesky(b);
  // Round-off of a 3x3 solve on integers of this size stays within a few ulps.
  EXPECT_NEAR(b[0], 1.0, 1e-14);
  EXPECT_NEAR(b[1], -1.0, 1e-14);
  EXPECT_NEAR(b[2], 2.0, 1e-14);
}

TEST(PackedMatrixCholesky, FailsWithoutAPositivePivot) {
  struct Row { const char* name; PackedMatrix m; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Row rows[] = {
    {"singular (duplicated column)", packed(2, {1, 1, 1})},
    {"indefinite", packed(2, {1, 2, 1})},
    {"zero first pivot", packed(2, {0, 0, 1})},
    {"NaN on the diagonal", packed(2, {1, 0, nan})},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.m.factorCholesky(), -1);
  }
}

TEST(PackedMatrixCholesky, FullMatrixHasBothTriangles) {
  PackedMatrix a = packed(2, {1, 2, 3});
  gsl_matrix* full = gsl_matrix_alloc(2, 2);
  a.toFullMatrix(full);
  EXPECT_EQ(gsl_matrix_get(full, 0, 1), 2.0);
  EXPECT_EQ(gsl_matrix_get(full, 1, 0), 2.0);
  EXPECT_EQ(gsl_matrix_get(full, 1, 1), 3.0);
  gsl_matrix_free(full);
}

TEST(CovarianceDiagonal, InvertsTheNormalMatrixOrReportsTheRank) {
  const double nan = std::numeric_limits<double>::quiet_NaN();  // diagonal not checked
  struct Row {
    const char* name;
    PackedMatrix normal;
    int rank;
    double d0, d1;
  };
  Row rows[] = {
    // a + b x at x = 0..4, sigma 1: N = [[5,10],[10,30]], N^-1 = [[0.6,-0.2],[-0.2,0.1]].
    {"straight line", packed(2, {5, 10, 30}), 2, 0.6, 0.1},
    // The same with weights 1e-8 (absolute intensities): N x 1e-16, N^-1 x 1e16.
    {"straight line, tiny weights", packed(2, {5e-16, 10e-16, 30e-16}), 2, 0.6e16, 0.1e16},
    // And with weights 1e8 (large counts): N x 1e16.
    {"straight line, large weights", packed(2, {5e16, 10e16, 30e16}), 2, 0.6e-16, 0.1e-16},
    // Two identical columns of ones at 5 points: N = 5 [[1,1],[1,1]] has one zero singular
    // value; the pseudo-inverse is N / (4 x 25) = 0.05 in every cell.
    {"duplicated column", packed(2, {5, 5, 5}), 1, 0.05, 0.05},
    {"duplicated column, tiny weights", packed(2, {5e-16, 5e-16, 5e-16}), 1, nan, nan},
    // Columns (1, 1) and (1, 1 + 1e-12) on counts of 1e8: correlation 1 - 5e-13, a pair no fit
    // can separate, although the smaller singular value of N is 5e-5.
    {"nearly duplicated column, large weights", packed(2, {1e8, 1e8, 1e8 + 1e-4}), 1, nan, nan},
    // A parameter the model does not read: its diagonal is 0.
    {"zero diagonal", packed(2, {5, 0, 0}), 1, 0.2, 0.0},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CovarianceDiagonal c = invertDiagonal(r.normal);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.rank, r.rank);
    // The SVD of a 2x2 matrix loses at most a few ulps of the largest singular value.
    if (!std::isnan(r.d0)) {
      EXPECT_NEAR(c.diagonal[0], r.d0, 2e-11 * r.d0);
    }
    if (!std::isnan(r.d1)) {
      EXPECT_NEAR(c.diagonal[1], r.d1, 2e-11 * r.d1);
    }
  }
}

TEST(DampingSchedule, FollowsTheScheduleStateByState) {
  // Each row is one event after the previous rows; lambda and lambdaMin are computed by
  // hand from 0.001, the multiplier 0.31622777, the floor 2.5e-6 and the factor 10.
  struct Row { const char* name; int begin; bool reject; double lambda, lambdaMin; bool gaveUp; };
  const double s = DampingSchedule::kShrink;
  const Row rows[] = {
    {"first start", 0, false, 0.001 * s, 1e20, false},
    {"rejection x10", -1, true, 0.01 * s, 1e20, false},
    {"second start", 1, false, 0.01 * s * s, 1e20, false},
    {"third start", 2, false, 0.01 * s * s * s, 1e20, false},
    {"fourth start", 3, false, 0.01 * s * s * s * s, 1e20, false},
    {"fifth start leaves lambdaMin", 4, false, 0.01 * s * s * s * s * s, 1e20, false},
    {"sixth start records lambdaMin", 5, false, 0.01 * s * s * s * s * s * s, 0.01 * s * s * s * s * s, false},
  };
  DampingSchedule d;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool gaveUp = false;
    if (r.begin >= 0) d.beginIteration(r.begin);
    if (r.reject) gaveUp = d.reject();
    EXPECT_DOUBLE_EQ(d.lambda, r.lambda);
    EXPECT_DOUBLE_EQ(d.lambdaMin, r.lambdaMin);
    EXPECT_EQ(gaveUp, r.gaveUp);
  }
}

TEST(DampingSchedule, RejectionLiftsToTheFloorAndGivesUpFarAboveTheMinimum) {
  DampingSchedule d;
  d.lambda = 1e-9;
  d.lambdaMin = 1e-5;
  EXPECT_FALSE(d.reject());
  EXPECT_DOUBLE_EQ(d.lambda, 2.5e-5);  // floor 2.5e-6, then x10
  d.lambda = 0.1;
  EXPECT_FALSE(d.reject());  // 1.0 is not beyond 1e5 x 1e-5
  EXPECT_TRUE(d.reject());   // 10 is
}

}  // namespace
