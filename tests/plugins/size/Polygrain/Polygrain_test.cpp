// Polygrain: the argument order of its groups, its refusals, and its coefficients as the
// volume-weighted mean of the groups' coefficients, checked against the definition.
#include "../support/SizeModelHarness.h"
#include "../support/VolumeQuadrature.h"

#include "CException.h"
#include "CGrainora.h"
#include "CPolygrain.h"
#include "CrystalShapes.h"

#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace varn {
namespace {

using test::SizeModelHarness;
using test::Value;

const double kSqrt2 = std::sqrt(2.0);

// Relative common volumes in x = L/D, zero from the end on.
double sphereVolume(double x) { return x < 1.0 ? 1.0 - 1.5 * x + 0.5 * x * x * x : 0.0; }
double cubeVolume100(double x) { return x < 1.0 ? 1.0 - x : 0.0; }                    // (1 - o x)(1 - r x)(1 - m x)
// The octahedron's common volume on (1,0,0) is (1 - x/sqrt2)^3 and ends at x = sqrt2. For example,
// x = 1 gives about 0.0251.
double octahedronVolume100(double x) { return x < kSqrt2 ? std::pow(1.0 - x / kSqrt2, 3) : 0.0; }

// Ten arguments make two groups of five: shape, distribution, mean, variance, fraction. The model
// stores the last group first, each as fraction, mean, variance, so the cube's 0.5, 3, 0.2 come
// before the sphere's 1, 10, 0.
TEST(PolygrainArguments, GroupsAreTakenFromTheBack) {
  SizeModelHarness h;
  CPolygrain* model = nullptr;
  const test::CallResult r = h.make("Polygrain",
                                    {std::string("sphere"), std::string("delta"), 10.0, 0.0, 1.0,
                                     std::string("cube"), std::string("lognormal"), 3.0, 0.2, 0.5},
                                    model);
  ASSERT_FALSE(r.failed) << r.message;
  ASSERT_EQ(model->getNrParams(), 6);
  const double expected[] = {0.5, 3.0, 0.2, 1.0, 10.0, 0.0};  // group 0 is the cube group
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model->getParameter(i)->getValue(), expected[i]) << "parameter " << i;
  EXPECT_EQ(model->groupCount, 2);
  // The shape and distribution codes follow the same reversed group order.
  EXPECT_EQ(model->domainCodes, (std::vector<int>{kShapeCube, kShapeSphere}));
  EXPECT_EQ(model->distributionCodes, (std::vector<int>{kDistributionLognormal, kDistributionDelta}));
}

TEST(PolygrainArguments, FractionIsClampedToOne) {
  SizeModelHarness h;
  CPolygrain* model = nullptr;
  // The fraction is passed as a parameter f of 1.7. It is lowered to 1, and its lower hardware
  // limit is 0.
  ASSERT_FALSE(h.make("Polygrain", {std::string("sphere"), std::string("delta"), 10.0, 0.0, h.param("f", 1.7)}, model).failed);
  EXPECT_EQ(model->getParameter(0)->getValue(), 1.0);
  EXPECT_EQ(model->getParameter(0)->getHardwareMin(), 0.0);
}

TEST(PolygrainArguments, NoArgumentsMakeAModelWithoutGroups) {
  SizeModelHarness h;
  CPolygrain* model = nullptr;
  // An empty list is a multiple of five, so the call is accepted; the missing groups are reported
  // only when computing.
  ASSERT_FALSE(h.make("Polygrain", {}, model).failed);
  EXPECT_EQ(model->groupCount, 0);
  // ... which cannot compute: no groups is no size information at all.
  try {
    h.cosines(model, 1, 1, 1, {0.0, 1.0});
    FAIL() << "computed without groups";
  } catch (const CException& e) {
    EXPECT_NE(e.getMessage().find("no size group"), std::string::npos) << e.getMessage();
  }
}

// Each row gets a fresh harness. Argument positions are reported within a group: the second
// group's fraction, the tenth argument, is reported as "par 5". A misspelt shape in the first
// group is refused even though groups are taken from the back. Cylinder is refused because only
// four shapes are allowed here.
TEST(PolygrainArguments, RefusalsNameTheProblem) {
  const std::string s = "sphere", d = "delta";
  struct Row {
    const char* name;
    std::vector<Value> arguments;
    const char* message;
  };
  const Row rows[] = {
      {"six arguments", {s, d, 10.0, 0.0, 1.0, s}, "Polygrain: parameters must be multiple of 5"},
      {"seven arguments", {s, d, 10.0, 0.0, 1.0, s, d}, "Polygrain: parameters must be multiple of 5"},
      {"shape not a string", {1.0, d, 10.0, 0.0, 1.0}, "Polygrain arg 1: string (domain shape)"},
      {"distribution not a string", {s, 1.0, 10.0, 0.0, 1.0}, "Polygrain arg 2: string (distribution shape)"},
      {"mean a string", {s, d, s, 0.0, 1.0}, "Polygrain arg 3: parameter (mean)"},
      {"variance a string", {s, d, 10.0, s, 1.0}, "Polygrain par 4: parameter (variance)"},
      {"second group's fraction a string", {s, d, 10.0, 0.0, 1.0, s, d, 10.0, 0.0, s},
       "Polygrain par 5: parameter (fraction)"},
      {"misspelt shape", {std::string("spere"), d, 10.0, 0.0, 1.0}, "cShape !?!?!?!?"},
      {"misspelt shape in the first of two groups", {std::string("cubus"), d, 10.0, 0.0, 1.0, s, d, 5.0, 0.0, 1.0},
       "cShape !?!?!?!?"},
      {"misspelt distribution", {s, std::string("lognormel"), 10.0, 0.0, 1.0}, "dShape !?!?!?!?"},
      {"generalised gamma has no formula", {s, std::string("generalised gamma"), 10.0, 1.0, 1.0},
       "Polygrain: the generalised gamma distribution has no formula"},
      {"a shape without common-volume polynomial", {std::string("cylinder"), d, 10.0, 5.0, 1.0},
       "Polygrain: a group's shape must be sphere, cube, tetrahedron or octahedron"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    h.expectRefused<CPolygrain>("Polygrain", r.arguments, r.message);
  }
}

// One group of a test row: its script arguments and, independently, its number density
// (null for delta), size, volume factor and common volume on the row's reflection.
struct Group {
  const char* shape;
  const char* distribution;
  double mean, variance, fraction;
  // A null density makes expectedMixture use the closed form D^3 V(L/D) instead of quadrature.
  test::Density density;  // null: every crystallite has D = mean
  // This is the shape's volume factor in D^3: pi/6 for the sphere, sqrt2/3 for the octahedron and
  // 1 for the cube.
  double volumeFactor;
  test::CommonVolume volume;
  // This is the x at which the common volume reaches zero; it bounds the quadrature.
  double xEnd;
};

// The volume-weighted mean over the groups, from the definition.
double expectedMixture(const std::vector<Group>& groups, double L) {
  // The numerator sums fraction * factor * volume-weighted common volume at L; the denominator is
  // the same sum at L = 0, so the result is 1 at L = 0. For example, in the first row at L = 10
  // the 10 nm sphere has ended, so the result is 0.7 * 2500 / (0.3 * 1000 + 0.7 * 8000) = 1750 /
  // 5900, about 0.297; the factor pi/6 cancels.
  double numerator = 0.0, denominator = 0.0;
  for (const Group& g : groups) {
    double atL, atZero;
    if (!g.density) {
      const double D = g.mean;
      atL = D * D * D * g.volume(L / D);
      atZero = D * D * D;
    } else {
      atL = test::volumeIntegral(g.density, g.volume, g.xEnd, L);
      atZero = test::volumeIntegral(g.density, g.volume, g.xEnd, 0.0);
    }
    numerator += g.fraction * g.volumeFactor * atL;
    denominator += g.fraction * g.volumeFactor * atZero;
  }
  return numerator / denominator;
}

TEST(PolygrainCoefficients, AreTheVolumeWeightedMeanOfTheGroups) {
  const double sphereK3 = std::numbers::pi / 6.0;
  const double octahedronK3 = kSqrt2 / 3.0;
  // The group's mean argument is ln 10, and its variance 0.3 enters GSL's lognormal pdf as sigma.
  const double lnMean = std::log(10.0);
  auto lognormal = [lnMean](double D) { return gsl_ran_lognormal_pdf(D, lnMean, 0.3); };
  // Shape 4 and scale 2.5 give a mean of 4 * 2.5 = 10. For york, shape 4 and scale 2 give a mode
  // of (4 - 1) * 2 = 6.
  auto gamma = [](double D) { return gsl_ran_gamma_pdf(D, 4.0, 10.0 / 4.0); };  // shape V, mean M
  auto york = [](double D) { return gsl_ran_gamma_pdf(D, 3.0 + 1.0, 6.0 / 3.0); };  // shape V + 1, mode M
  struct Row {
    const char* name;
    double h, k, l;
    std::vector<Group> groups;
  };
  // On (0,0,2) the octahedron ends at x = sqrt2, so its xEnd is kSqrt2 rather than 1.
  const Row rows[] = {
      {"two delta spheres, the smaller ending first", 1, 1, 1,
       {{"sphere", "delta", 10, 0, 0.3, nullptr, sphereK3, sphereVolume, 1},
        {"sphere", "delta", 20, 0, 0.7, nullptr, sphereK3, sphereVolume, 1}}},
      {"a delta sphere and a delta cube on (1,0,0): their volume factors differ", 1, 0, 0,
       {{"sphere", "delta", 12, 0, 0.4, nullptr, sphereK3, sphereVolume, 1},
        {"cube", "delta", 8, 0, 0.6, nullptr, 1.0, cubeVolume100, 1}}},
      {"lognormal spheres and delta spheres", 2, 2, 0,
       {{"sphere", "lognormal", lnMean, 0.3, 0.5, lognormal, sphereK3, sphereVolume, 1},
        {"sphere", "delta", 15, 0, 0.5, nullptr, sphereK3, sphereVolume, 1}}},
      {"gamma spheres and york octahedra on (0,0,2)", 0, 0, 2,
       {{"sphere", "gamma", 10, 4, 0.2, gamma, sphereK3, sphereVolume, 1},
        {"octahedron", "york", 6, 3, 0.8, york, octahedronK3, octahedronVolume100, kSqrt2}}},
  };
  const std::vector<double> lengths = test::lengthGrid(0.0, 40.0, 0.25);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    std::vector<Value> arguments;
    // The arguments are concatenated group by group in row order; the model then reverses them.
    for (const Group& g : r.groups) {
      arguments.insert(arguments.end(), {std::string(g.shape), std::string(g.distribution), g.mean, g.variance, g.fraction});
    }
    CPolygrain* model = nullptr;
    ASSERT_FALSE(h.make("Polygrain", arguments, model).failed);
    const std::vector<double> c = h.cosines(model, r.h, r.k, r.l, lengths);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      // The quadrature's 1e-11 and the closed forms' rounding stay far below 1e-9.
      EXPECT_NEAR(c[i], expectedMixture(r.groups, lengths[i]), 1e-9) << "L = " << lengths[i];
    }
  }
}

// A single group with fraction 0.6 must give exactly Grainora's curve. The fraction multiplies the
// numerator and denominator alike, and EXPECT_EQ demands identical vectors.
TEST(PolygrainCoefficients, ASingleGroupIsTheGrainoraCurve) {
  struct Row {
    const char* shape;
    const char* distribution;
    double mean, variance;
    double h, k, l;
  };
  // The rows cover all four allowed shapes and the distributions delta, lognormal, gamma and york,
  // each on a different reflection.
  const Row rows[] = {
      {"sphere", "delta", 10, 0, 1, 1, 1},
      {"cube", "lognormal", std::log(8.0), 0.3, 2, 1, 0},
      {"octahedron", "gamma", 12, 5, 1, 1, 1},
      {"tetrahedron", "york", 9, 4, 3, 2, 1},
  };
  const std::vector<double> lengths = test::lengthGrid(0.0, 40.0, 0.2);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.shape) + " " + r.distribution);
    SizeModelHarness h;
    CPolygrain* mixture = nullptr;
    ASSERT_FALSE(h.make("Polygrain", {std::string(r.shape), std::string(r.distribution), r.mean, r.variance, 0.6},
                        mixture).failed);
    CGrainora* single = nullptr;
    ASSERT_FALSE(h.make("Grainora", {std::string(r.shape), std::string(r.distribution), r.mean, r.variance}, single).failed);
    EXPECT_EQ(h.cosines(mixture, r.h, r.k, r.l, lengths), h.cosines(single, r.h, r.k, r.l, lengths));
  }
}

}  // namespace
}  // namespace varn
