// Meshgrain: its arguments, its weight parameters, its coefficients against a quadrature of the
// volume-weighted common volume, and the unit area of its weights after every computation.
#include "CMeshgrain.h"
#include "PointDistribution.h"
#include "PointDistributionHarness.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>

namespace varn {
namespace {

using Harness = test::PointModelHarness<CMeshgrain>;

TEST(Meshgrain, RefusesBadCallsWithTheirMessages) {
  Harness h;
  // Each line after the count holds a size, a weight and a flag. five.txt is a valid five-point
  // input, so each row fails only on its own defect; one.txt has a single point.
  h.file("five.txt", "5\n1 1 1\n2 1 1\n3 1 1\n4 1 1\n5 1 1\n");
  h.file("one.txt", "1\n1 1 1\n");
  const std::string five = h.path("five.txt").string();
  const std::string shape = "sphere";
  struct Row {
    const char* name;
    std::vector<test::Value> args;
    const char* message;
  };
  // The rows cover the argument count, the type of arguments 2 to 5, a base name starting with a
  // digit, and a single point, which gives no area.
  const Row rows[] = {
      {"two arguments", {shape, five}, "calling call: Meshgrain: 3, 4 or 5 arguments expected"},
      {"base name not a string", {shape, 1.0, five}, "calling call: Meshgrain arg 2: string (parameter base name)"},
      {"input not a string", {shape, std::string("w"), 1.0}, "calling call: Meshgrain arg 3: string (distribution input file)"},
      {"output not a string", {shape, std::string("w"), five, 1.0},
       "calling call: Meshgrain arg 4: string (distribution output file)"},
      {"smoothing not a string", {shape, std::string("w"), five, five, 1.0},
       "calling call: Meshgrain arg 5: distribution smoothing"},
      {"a base name the script cannot read back", {shape, std::string("1w"), five},
       "calling call: Meshgrain arg 2: the parameter base name must be"},
      {"one point has no area", {shape, std::string("w"), h.path("one.txt").string()},
       "calling call: Meshgrain needs at least 2 distribution points"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const test::CallResult result = h.call(row.args);
    EXPECT_TRUE(result.failed);
    // Each row must fail, and its message must begin with the row's text: rfind with position 0
    // returns 0 only for a prefix match, so anything the message adds after those words is
    // allowed.
    EXPECT_EQ(result.message.rfind(row.message, 0), 0u) << result.message;
  }
}

TEST(Meshgrain, NamesItsWeightsAfterTheBaseAndSmoothsOnAnyFifthArgument) {
  Harness h;
  h.file("d.txt", "5\n10 1 1\n20 3 1\n30 2 1\n40 4 0\n50 1 1\n");
  ASSERT_FALSE(h.call({std::string("sphere"), std::string("w"), h.path("d.txt").string(), h.path("o.txt").string(),
                       std::string("no")})
                   .failed);
  ASSERT_EQ(h.model->getNrParams(), 5);
  // The parameters are named after the base with a 1-based index: w1 to w5.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(std::string(h.model->getParameter(k)->getName()), "w" + std::to_string(k + 1));
  EXPECT_EQ(h.model->getParameter(3)->isFixed(), 1);
  // The weights are read only after a coefficient computation, here at L = 0 and 5, because that
  // is what smoothing and the unit area act on.
  h.coefficients({0, 5});
  // Smoothed to 1, 3, 3, 4, 1; the fixed fourth weight keeps the scale.
  EXPECT_EQ(h.weights(), (std::vector<double>{1, 3, 3, 4, 1}));

  // These are the same points with every weight free. Unlike the fixed case above, the smoothed
  // weights are then divided by their area.
  h.file("free.txt", "5\n10 1 1\n20 3 1\n30 2 1\n40 4 1\n50 1 1\n");
  ASSERT_FALSE(h.call({std::string("sphere"), std::string("w"), h.path("free.txt").string(), h.path("o.txt").string(),
                       std::string("no")})
                   .failed);
  h.coefficients({0, 5});
  // Area 10 (2 + 3 + 3.5 + 2.5) = 110 after the smoothing, then unit area.
  const std::vector<double> w = h.weights();
  const std::vector<double> expected{1, 3, 3, 4, 1};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(w[k], expected[k] / 110.0, 1e-15);
}

struct Uniform {
  double L;
};

// Spheres of size D weighted by volume under a uniform number density.
double volumeWeightedSphere(double D, void* params) {
  // The bracket is the sphere's relative common volume at x = L/D, zero once L >= D, and D^3
  // weights it by volume. For example, D = 20 and L = 10 give x = 0.5, 1 - 0.75 + 0.0625 = 0.3125,
  // and 0.3125 * 8000 = 2500.
  const double x = static_cast<Uniform*>(params)->L / D;
  return D * D * D * (x < 1 ? 1 - 1.5 * x + 0.5 * x * x * x : 0.0);
}

// Two equal weights at 20 and 50 make the size density uniform on [20, 50].
TEST(Meshgrain, TwoEqualWeightsAverageTheSpheresOverAUniformDensity) {
  Harness h;
  h.file("d.txt", "2\n20 0.7 1\n50 0.7 1\n");
  ASSERT_FALSE(h.call({std::string("sphere"), std::string("w"), h.path("d.txt").string()}).failed);
  // The lengths include 49.5, just below the largest size, and 50 and 60, where every sphere has
  // ended.
  const std::vector<double> L{0, 3, 20, 35, 49.5, 50, 60};
  const std::vector<double> C = h.coefficients(L);

  // With GSL's handler off, a failed integration returns a status that EXPECT_EQ reports instead
  // of aborting.
  gsl_set_error_handler_off();
  gsl_integration_workspace* ws = gsl_integration_workspace_alloc(200);
  // Spheres smaller than L0 contribute nothing, so integration starts at max(20, L0). The limit of
  // 200 subintervals matches the workspace size.
  auto integral = [&](double L0) {
    Uniform u{L0};
    gsl_function f{&volumeWeightedSphere, &u};
    double value = 0, error = 0;
    EXPECT_EQ(gsl_integration_qag(&f, std::max(20.0, L0), 50, 0, 1e-12, 200, GSL_INTEG_GAUSS31, ws, &value, &error),
              GSL_SUCCESS);
    return value;
  };
  // The integral at L = 0 is the total volume, so dividing by it makes the expected C(0) equal 1.
  const double norm = integral(0);
  for (size_t i = 0; i < L.size(); ++i) {
    SCOPED_TRACE(L[i]);
    // For L >= 50 the integration range would be empty or reversed, so the expectation is set to 0
    // directly.
    const double expected = L[i] >= 50 ? 0.0 : integral(L[i]) / norm;
    EXPECT_NEAR(C[i], expected, 1e-11);
  }
  gsl_integration_workspace_free(ws);
  // Unit area after the computation: 30 * 0.7 rescaled to 1.
  EXPECT_NEAR(trapezoidArea({20, 50}, h.weights()), 1.0, 1e-15);
}

TEST(Meshgrain, UnknownPolyhedraFallBackToTheSphereAndSaySo) {
  Harness sphere, ellipsoid;
  for (Harness* h : {&sphere, &ellipsoid}) h->file("d.txt", "3\n10 1 1\n20 2 1\n30 0.5 1\n");
  ASSERT_FALSE(sphere.call({std::string("sphere"), std::string("w"), sphere.path("d.txt").string()}).failed);
  ASSERT_FALSE(ellipsoid.call({std::string("ellipsoid"), std::string("w"), ellipsoid.path("d.txt").string()}).failed);
  const std::vector<double> L{0, 4, 12, 25};
  // The sphere's coefficients are computed before the capture starts, so only the ellipsoid's
  // output is captured.
  const std::vector<double> expected = sphere.coefficients(L);
  ::testing::internal::CaptureStdout();
  const std::vector<double> C = ellipsoid.coefficients(L);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Meshgrain: not implemented yet. Sphere is forced!!\n");
  EXPECT_EQ(C, expected);
}

TEST(Meshgrain, APolyhedronNeedsTheReflectionOfAWholePatternModel) {
  Harness h;
  h.file("d.txt", "2\n10 1 1\n20 1 1\n");
  ASSERT_FALSE(h.call({std::string("cube"), std::string("w"), h.path("d.txt").string()}).failed);
  // The call accepts "cube", but computing its coefficients through this harness throws.
  EXPECT_THROW(h.coefficients({0, 1}), CException);
}

}  // namespace
}  // namespace varn
