// Crystallite shapes: name tables, common-volume polynomials against counted common volumes,
// distribution terms against direct quadrature, and the cylinder formulas.
#include "CException.h"
#include "CrystalShapes.h"
#include "../support/Quadrature.h"


#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace varn;
using varn::test::integrateFrom;

namespace {

constexpr double kPi = std::numbers::pi;
const double kS2 = std::sqrt(2.0);
const double kS3 = std::sqrt(3.0);


double polynomial(const double H[4], double x) { return H[0] + x * (H[1] + x * (H[2] + x * H[3])); }

// Relative common volume of a crystallite and its ghost shifted by x (in units of the size)
// along direction n, counted on a grid over the crystallite's bounding cube [-1, 1]^3.
// inside(p) says whether p lies in the crystallite scaled so that its size is `size`.
double countedCommonVolume(const std::function<bool(double, double, double)>& inside, double size,
                           const double n[3], double x) {
  constexpr int kCells = 96;
  const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double shift[3] = {x * size * n[0] / norm, x * size * n[1] / norm, x * size * n[2] / norm};
  long in = 0, both = 0;
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j)
      for (int k = 0; k < kCells; ++k) {
        const double p[3] = {-1 + (i + 0.5) * 2.0 / kCells, -1 + (j + 0.5) * 2.0 / kCells,
                             -1 + (k + 0.5) * 2.0 / kCells};
        if (!inside(p[0], p[1], p[2])) continue;
        ++in;
        if (inside(p[0] + shift[0], p[1] + shift[1], p[2] + shift[2])) ++both;
      }
  return double(both) / double(in);
}

}  // namespace

TEST(CrystalShapeNames, LookupIgnoresCaseAndWantsTheWholeWord) {
  struct Row {
    const ShapeName* table;
    const char* name;
    int code;  // -1: not recognised
  };
  const Row rows[] = {
      {domainShapeTable, "sphere", 0},      {domainShapeTable, "SPHERE", 0},
      {domainShapeTable, "SpHeRe", 0},      {domainShapeTable, "cylinderh", 9},
      {domainShapeTable, "CYLINDER", 8},    {domainShapeTable, "Octahedron", 5},
      {domainShapeTable, "none", 2},        {domainShapeTable, "ellipsoid", 6},
      {domainShapeTable, "spheres", -1},    {domainShapeTable, "", -1},
      {domainShapeTable, "spher", -1},      {domainShapeTable, nullptr, -1},
      {distributionShapeTable, "LogNormal", 1},
      {distributionShapeTable, "generalised gamma", 4},
      {distributionShapeTable, "GAMMA", 3}, {distributionShapeTable, "york", 2},
      {distributionShapeTable, "generalised", -1},
      {distributionShapeTable, "", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    const std::optional<int> code = lookupShapeName(r.table, r.name);
    EXPECT_EQ(code.value_or(-1), r.code);
  }
  // Both tables end with a null row carrying the documented end codes.
  EXPECT_EQ(domainShapeTable[9].name, nullptr);
  EXPECT_EQ(domainShapeTable[9].code, 2);
  EXPECT_EQ(distributionShapeTable[5].name, nullptr);
  EXPECT_EQ(distributionShapeTable[5].code, 0);
}

TEST(ShapeCoefficients, ClosedFormsOfTheReflectionEdgeCases) {
  struct Row {
    const char* name;
    int code;
    double h, k, l;
    double H[4];
    double ext, K;
  };
  const double c1 = std::cbrt(kPi / 6), c2 = std::cbrt(kS2 / 12), c3 = std::cbrt(kS2 / 3);
  // Expansions of the defining products: cube (1 - o x)(1 - r x)(1 - m x), tetrahedron
  // (1 - ext x)^3; the octahedron rows are the worked reflections (1, 0, 0) and (2, 2, 1).
  const double e110 = 1 / kS2, e111 = 1 / kS3, t111 = kS3 / kS2;
  const Row rows[] = {
      {"sphere ignores the reflection", kShapeSphere, 0, 0, 0, {1, -1.5, 0, 0.5}, 1, c1},
      {"cube 100", kShapeCube, 1, 0, 0, {1, -1, 0, 0}, 1, 1},
      {"cube 110", kShapeCube, 1, -1, 0, {1, -2 * e110, e110 * e110, 0}, e110, 1},
      {"cube 111", kShapeCube, 1, 1, 1, {1, -3 * e111, 3 * e111 * e111, -e111 * e111 * e111}, e111, 1},
      {"tetrahedron 100", kShapeTetrahedron, 0, 0, 2, {1, -3 * kS2, 6, -2 * kS2}, kS2, c2},
      {"tetrahedron 111", kShapeTetrahedron, 1, 1, 1, {1, -3 * t111, 3 * t111 * t111, -std::pow(t111, 3)}, t111, c2},
      {"octahedron 100", kShapeOctahedron, 1, 0, 0, {1, -3 / kS2, 1.5, -1 / (2 * kS2)}, 1 / kS2, c3},
      {"octahedron 221", kShapeOctahedron, 2, -2, 1, {1, -5 / (2 * kS2), 7.0 / 12, 5 / (27 * kS2)}, 5 / (3 * kS2), c3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double H[4] = {}, ext = -1, K = -1;
    const SortedIndices s = sortIndices(r.h, r.k, r.l);
    ASSERT_EQ(getShapeCoefficients(r.code, s.hmax, s.hmid, s.hmin, H, &ext, &K), 0);
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(H[n], r.H[n], 1e-13) << "n = " << n;
    EXPECT_NEAR(ext, r.ext, 1e-13);
    EXPECT_NEAR(K, r.K, 1e-13);
    EXPECT_NEAR(polynomial(H, 1 / ext), 0.0, 1e-12);  // the common volume closes at x = 1/ext
  }
}

TEST(ShapeCoefficients, OctahedronAndTetrahedronMatchCountedCommonVolumes) {
  // Regular octahedron of edge D: |x| + |y| + |z| <= D/sqrt2; regular tetrahedron of edge D:
  // the four half-spaces +-x +-y +-z >= -D/(2 sqrt2) with an even number of minus signs.
  const auto octahedron = [](double x, double y, double z) {
    return std::fabs(x) + std::fabs(y) + std::fabs(z) <= 1.0;
  };
  const auto tetrahedron = [](double x, double y, double z) {
    return x + y + z >= -1 && x - y - z >= -1 && -x + y - z >= -1 && -x - y + z >= -1;
  };
  struct Row {
    const char* name;
    int code;
    std::function<bool(double, double, double)> inside;
    double size;  // edge length in grid units
    double n[3];
  };
  const Row rows[] = {
      {"octahedron 100 (first branch)", kShapeOctahedron, octahedron, kS2, {1, 0, 0}},
      {"octahedron 111 (second branch)", kShapeOctahedron, octahedron, kS2, {1, 1, 1}},
      {"octahedron 221 (second branch)", kShapeOctahedron, octahedron, kS2, {2, 2, 1}},
      {"octahedron 310 (first branch)", kShapeOctahedron, octahedron, kS2, {3, 1, 0}},
      {"tetrahedron 100 (first branch)", kShapeTetrahedron, tetrahedron, 2 * kS2, {1, 0, 0}},
      {"tetrahedron 111 (second branch)", kShapeTetrahedron, tetrahedron, 2 * kS2, {1, 1, 1}},
      {"tetrahedron 210 (first branch)", kShapeTetrahedron, tetrahedron, 2 * kS2, {2, 1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double H[4], ext = 0, K = 0;
    const SortedIndices s = sortIndices(r.n[0], r.n[1], r.n[2]);
    ASSERT_EQ(getShapeCoefficients(r.code, s.hmax, s.hmid, s.hmin, H, &ext, &K), 0);
    for (double fraction : {0.1, 0.3, 0.6, 0.9}) {
      const double x = fraction / ext;
      // A 96^3 grid resolves the common volume to about 1.5% of the crystallite's volume.
      EXPECT_NEAR(polynomial(H, x), countedCommonVolume(r.inside, r.size, r.n, x), 0.02) << "x = " << x;
    }
  }
}

TEST(ShapeCoefficients, OtherShapesWriteOnlyTheLeadingOne) {
  for (int code : {kShapeNone, kShapeEllipsoid, kShapePrism, kShapeCylinder, kShapeCylinderH}) {
    SCOPED_TRACE(code);
    double H[4] = {7, 7, 7, 7}, ext = 0.25, K = 0.5;
    EXPECT_EQ(getShapeCoefficients(code, 1, 1, 0, H, &ext, &K), 1);
    EXPECT_EQ(H[0], 1.0);
    EXPECT_EQ(H[1], 7.0);
    EXPECT_EQ(ext, 0.25);
    EXPECT_EQ(K, 0.5);
  }
  double H[4], ext, K;
  EXPECT_THROW(getShapeCoefficients(kShapeCube, 0, 0, 0, H, &ext, &K), CException);
}

TEST(SizeDistributions, MomentTermAndDensities) {
  // Lognormal moments: E[D^k] = exp(k M + k^2 V^2/2), so E[D^(3-n)]/E[D^3] L^n for n = 2,
  // M = 1, V = 0.5, L = 2 is exp(-2 M - 4 V^2) 4; n = 3, M = 20, V = 0.1 is cut to 0.
  EXPECT_NEAR(lognormalMomentTerm(1, 2, 2, 0.5), 4 * std::exp(-3.0), 1e-15);
  EXPECT_EQ(lognormalMomentTerm(20, 1, 3, 0.1), 0.0);
  EXPECT_EQ(lognormalMomentTerm(1, 2, 0, 0.5), 1.0);

  struct Row {
    const char* name;
    std::function<double(double)> pdf;
    double mean;  // of the number distribution
  };
  const double M = 2.0, V = 0.4;
  const Row rows[] = {
      {"lognormal", [&](double D) { return lognormalPdf(D, M, V); }, std::exp(M + V * V / 2)},
      {"gamma", [](double D) { return gammaPdf(D, 8.0, 3.0); }, 8.0},
      {"gamma of large shape", [](double D) { return gammaPdf(D, 8.0, 400.0); }, 8.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(integrateFrom(0, r.pdf), 1.0, 1e-8);
    EXPECT_NEAR(integrateFrom(0, [&](double D) { return D * r.pdf(D); }), r.mean, 1e-7 * r.mean);
  }
  EXPECT_THROW(gammaPdf(1.0, 8.0, 0.0), CException);
  EXPECT_EQ(lognormalPdf(1.0, 0.0, 0.0), 0.0);
}

TEST(SizeDistributions, PolyhedronSeriesEqualsQuadratureOfTheCommonVolume) {
  // A(L) = integral over D > ext L of w(D) V(L/D) / integral of w(D), with w the number density
  // times D^3 (volume weighting) and V the shape's common-volume polynomial.
  struct Row {
    const char* name;
    int distribution;
    double M, V;
    int shape;
    double h, k, l;
    std::function<double(double)> density;  // number density up to a constant factor
  };
  const auto lognormal = [](double M, double V) {
    return [=](double D) { return std::exp(-std::pow(std::log(D) - M, 2) / (2 * V * V)) / D; };
  };
  const auto gammaLaw = [](double shape, double scale) {
    return [=](double D) { return std::pow(D, shape - 1) * std::exp(-D / scale); };
  };
  const Row rows[] = {
      {"lognormal spheres", kDistributionLognormal, std::log(10.0), 0.3, kShapeSphere, 0, 0, 0, lognormal(std::log(10.0), 0.3)},
      {"broad lognormal spheres", kDistributionLognormal, 1.0, 0.9, kShapeSphere, 0, 0, 0, lognormal(1.0, 0.9)},
      {"lognormal cubes 110", kDistributionLognormal, 2.0, 0.5, kShapeCube, 1, 1, 0, lognormal(2.0, 0.5)},
      // gamma: shape V, mean M, so scale M/V; york: shape V + 1, scale M/V.
      {"gamma spheres", kDistributionGamma, 10.0, 4.0, kShapeSphere, 0, 0, 0, gammaLaw(4.0, 2.5)},
      {"gamma spheres of shape below 1", kDistributionGamma, 10.0, 0.5, kShapeSphere, 0, 0, 0, gammaLaw(0.5, 20.0)},
      {"gamma octahedra 221", kDistributionGamma, 6.0, 3.0, kShapeOctahedron, 2, 2, 1, gammaLaw(3.0, 2.0)},
      {"york tetrahedra 111", kDistributionYork, 5.0, 2.0, kShapeTetrahedron, 1, 1, 1, gammaLaw(3.0, 2.5)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double H[4], ext = 0, K = 0;
    const SortedIndices s = sortIndices(r.h, r.k, r.l);
    ASSERT_EQ(getShapeCoefficients(r.shape, s.hmax, s.hmid, s.hmin, H, &ext, &K), 0);
    const double total = integrateFrom(0, [&](double D) { return r.density(D) * D * D * D; });
    for (double L : {0.5, 2.0, 5.0, 10.0, 25.0}) {
      const double expected =
          integrateFrom(ext * L, [&](double D) { return r.density(D) * D * D * D * polynomial(H, L / D); }) / total;
      EXPECT_NEAR(polyhedronCoefficient(H, ext, r.distribution, L, r.M, r.V), expected, 1e-6) << "L = " << L;
    }
    EXPECT_EQ(polyhedronCoefficient(H, ext, r.distribution, 0.0, r.M, r.V), 1.0);
  }
}

TEST(SizeDistributions, LimitsAndRefusals) {
  double H[4], ext, K;
  getShapeCoefficients(kShapeSphere, 0, 0, 0, H, &ext, &K);
  const double M = std::log(12.0);
  for (double L : {1.0, 4.0, 9.0, 11.9}) {
    SCOPED_TRACE(L);
    const double x = L / 12.0;
    const double delta = 1 - 1.5 * x + 0.5 * x * x * x;
    EXPECT_NEAR(polyhedronCoefficient(H, ext, kDistributionLognormal, L, M, 1e-4), delta, 2e-3);
    EXPECT_NEAR(polyhedronCoefficient(H, ext, kDistributionLognormal, L, M, 0.0), delta, 1e-12);
    EXPECT_NEAR(polyhedronCoefficient(H, ext, kDistributionDelta, L, 12.0, 0.0), delta, 1e-12);
  }
  EXPECT_EQ(polyhedronCoefficient(H, ext, kDistributionDelta, 12.0, 12.0, 0.0), 0.0);
  // Mean 0: every crystallite has size 0, nothing is left beyond L = 0.
  EXPECT_EQ(polyhedronCoefficient(H, ext, kDistributionGamma, 1.0, 0.0, 2.0), 0.0);
  EXPECT_EQ(polyhedronCoefficient(H, ext, kDistributionDelta, 1.0, 0.0, 2.0), 0.0);
  // Sizes e^-300 make the moment ratio overflow while erfc vanishes: still a finite 0.
  EXPECT_EQ(polyhedronCoefficient(H, ext, kDistributionLognormal, 1.0, -300.0, 0.5), 0.0);
  EXPECT_THROW(polyhedronCoefficient(H, ext, kDistributionGamma, 1.0, 10.0, 0.0), CException);
  EXPECT_THROW(polyhedronCoefficient(H, ext, kDistributionGeneralisedGamma, 1.0, 10.0, 1.0), CException);
}

TEST(Cylinders, AxisAngles) {
  // Hexagonal cell a = 0.3, c = 0.5: g = h a* + k b* + l c* in Cartesian axes with c along z;
  // a* = (1/a, 1/(sqrt3 a), 0), b* = (0, 2/(sqrt3 a), 0), c* = (0, 0, 1/c).
  const double a = 0.3, c = 0.5;
  const auto hexAngle = [&](double h, double k, double l) {
    const double gx = h / a, gy = (h + 2 * k) / (kS3 * a), gz = std::fabs(l) / c;
    return std::atan2(std::hypot(gx, gy), gz);
  };
  struct Row {
    const char* name;
    double h, k, l, expected;
  };
  const Row hexRows[] = {
      {"00l along the axis", 0, 0, 2, 0.0},
      {"hk0 across the axis", 1, 1, 0, kPi / 2},
      {"101", 1, 0, 1, hexAngle(1, 0, 1)},
      {"1-12", 1, -1, 2, hexAngle(1, -1, 2)},
      {"10-1 folds like 101", 1, 0, -1, hexAngle(1, 0, 1)},
  };
  for (const Row& r : hexRows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(hexagonalAxisAngle(r.h, r.k, r.l, a, c), r.expected, 1e-14);
  }
  const double u[3] = {1, 1, 1};
  const Row directionRows[] = {
      {"parallel", 2, 2, 2, 0.0},
      {"antiparallel folds to 0", -1, -1, -1, 0.0},
      {"perpendicular", 1, -1, 0, kPi / 2},
      {"100", 1, 0, 0, std::acos(1 / kS3)},
      {"11-1 folds", 1, 1, -1, std::acos(1.0 / 3)},
  };
  for (const Row& r : directionRows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(directionAxisAngle(u, r.h, r.k, r.l), r.expected, 1e-7);
    EXPECT_NEAR(cubeDiagonalAxisAngle(r.h, r.k, r.l), r.expected, 1e-7);
  }
  // The phase's space group picks the rule: fcc and bcc the given direction, hcp the c axis.
  const double z[3] = {0, 0, 1};
  EXPECT_NEAR(cylinderAxisAngle(kSpaceGroupFcc, z, 1, 0, 1, a, c), kPi / 4, 1e-14);
  EXPECT_NEAR(cylinderAxisAngle(kSpaceGroupBcc, z, 1, 0, 1, a, c), kPi / 4, 1e-14);
  EXPECT_NEAR(cylinderAxisAngle(kSpaceGroupHcp, z, 1, 0, 1, a, c), hexAngle(1, 0, 1), 1e-14);
  EXPECT_THROW(cylinderAxisAngle(195, z, 1, 0, 1, a, c), CException);
  EXPECT_THROW(hexagonalAxisAngle(0, 0, 0, a, c), CException);
  const double zero[3] = {0, 0, 0};
  EXPECT_THROW(directionAxisAngle(zero, 1, 0, 0), CException);
}

TEST(Cylinders, DeltaCoefficientAndItsEnd) {
  const auto C = [](double t) { return 2 / kPi * (std::acos(t) - t * std::sqrt(1 - t * t)); };
  struct Row {
    const char* name;
    double L, W, H, phi, expected;
  };
  const Row rows[] = {
      {"L = 0", 0, 3, 5, 0.7, 1.0},
      {"along the axis: height overlap", 2, 3, 5, 0, 1 - 2.0 / 5},
      {"across the axis: circle overlap", 2, 3, 5, kPi / 2, C(2.0 / 3)},
      {"oblique: both", 2, 3, 5, 0.6, C(2 * std::sin(0.6) / 3) * (1 - 2 * std::cos(0.6) / 5)},
      {"beyond the height", 6, 3, 5, 0, 0.0},
      {"beyond the diameter", 3.5, 3, 5, kPi / 2, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(cylinderDeltaCoefficient(r.L, r.W, r.H, r.phi), r.expected, 1e-14);
  }
  // The end lies where the first overlap empties.
  EXPECT_NEAR(cylinderDeltaEnd(3, 5, 0.2), 5 / std::cos(0.2), 1e-14);
  EXPECT_NEAR(cylinderDeltaEnd(3, 5, 1.2), 3 / std::sin(1.2), 1e-14);
  EXPECT_NEAR(cylinderDeltaCoefficient(cylinderDeltaEnd(3, 5, 1.2) * (1 - 1e-9), 3, 5, 1.2), 0.0, 1e-6);
}

TEST(Cylinders, LognormalDiametersEqualQuadrature) {
  // A(L) = integral of p(W) vol(W) h(W) c(W) dW / integral of p(W) vol(W) dW with p the
  // lognormal density of W, vol = pi W^3/(4 rho), h and c the height and circle overlaps.
  const auto C = [](double t) { return t >= 1 ? 0.0 : 2 / kPi * (std::acos(t) - t * std::sqrt(1 - t * t)); };
  struct Row {
    const char* name;
    double M, V, rho, phi;
  };
  const Row rows[] = {
      {"oblique", std::log(8.0), 0.3, 0.8, 0.5},
      {"flat plates across", std::log(5.0), 0.5, 3.0, 1.3},
      {"along the axis", std::log(5.0), 0.2, 0.5, 0.0},
  };
  LognormalCylinderIntegrator integrator("Shapes");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto p = [&](double W) { return std::exp(-std::pow(std::log(W) - r.M, 2) / (2 * r.V * r.V)) / W; };
    const double total = integrateFrom(0, [&](double W) { return p(W) * W * W * W; });
    for (double L : {0.5, 3.0, 8.0}) {
      const double from = std::max(L * std::sin(r.phi), L * r.rho * std::cos(r.phi));
      const double shared = integrateFrom(from, [&](double W) {
        return p(W) * W * W * W * (1 - L * std::cos(r.phi) * r.rho / W) * C(L * std::sin(r.phi) / W);
      });
      EXPECT_NEAR(integrator.coefficient({L, r.phi, r.M, r.V, r.rho}, 1e-9), shared / total, 1e-7) << "L = " << L;
    }
    EXPECT_EQ(integrator.coefficient({0.0, r.phi, r.M, r.V, r.rho}, 1e-3), 1.0);
  }
  // V = 0 is the delta cylinder of diameter e^M and height e^M/rho.
  EXPECT_NEAR(integrator.coefficient({2.0, 0.5, std::log(8.0), 0.0, 0.8}, 1e-3),
              cylinderDeltaCoefficient(2.0, 8.0, 10.0, 0.5), 1e-14);
  EXPECT_NEAR(cylinderNormalisation(3.0, 2.0), kPi * std::exp(3.0) / 8, 1e-12);
  EXPECT_THROW(integrator.coefficient({1.0, 0.5, -20.0, 0.1, 1.0}, 1e-3), CException);  // 3 M + 4.5 V^2 < -50
  EXPECT_THROW(integrator.coefficient({1.0, 0.5, 1.0, 0.1, 0.0}, 1e-3), CException);    // no ratio
}

TEST(Cylinders, NarrowLognormalDiametersApproachTheDeltaCylinder) {
  // W = e^M = 6, H = W/rho = 12. Along the axis only the height overlap counts, so
  // A(L) = 1 - rho L E[W^2]/E[W^3] = 1 - rho L exp(-M - 2.5 V^2) exactly. Elsewhere the
  // delta cylinder is the limit: the volume-weighted law moves ln W by 3 V^2 and spreads it by
  // V, so A differs by about |dA/d ln W| (3 V^2 + V^2/2): a few 1e-6 at most for V = 0.001.
  const double M = std::log(6.0), rho = 0.5;
  struct Row {
    const char* name;
    double V, L, phi, expected, tolerance;
  };
  const Row rows[] = {
      {"along the axis", 0.001, 0.25, 0.0, 1 - rho * 0.25 * std::exp(-M - 2.5e-6), 1e-9},
      {"along the axis, narrower", 1e-5, 4.0, 0.0, 1 - rho * 4.0 * std::exp(-M - 2.5e-10), 1e-9},
      {"across the axis", 0.001, 0.25, kPi / 2, cylinderDeltaCoefficient(0.25, 6, 12, kPi / 2), 1e-6},
      {"oblique", 0.001, 3.0, 0.6, cylinderDeltaCoefficient(3.0, 6, 12, 0.6), 1e-5},
  };
  LognormalCylinderIntegrator integrator("Shapes");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(integrator.coefficient({r.L, r.phi, M, r.V, rho}, 1e-9), r.expected, r.tolerance);
  }
}

TEST(Cylinders, LognormalHeightsEqualQuadrature) {
  // W fixed: A(L) = c(L sin(phi)/W) * integral of p(H) H max(0, 1 - x/H) dH / integral of p(H) H dH.
  const auto C = [](double t) { return t >= 1 ? 0.0 : 2 / kPi * (std::acos(t) - t * std::sqrt(1 - t * t)); };
  struct Row {
    const char* name;
    double W, phi, M, V;
  };
  const Row rows[] = {
      {"oblique", 6.0, 0.7, std::log(10.0), 0.4},
      {"along the axis", 6.0, 0.0, std::log(4.0), 0.8},
      {"across the axis", 6.0, kPi / 2, std::log(4.0), 0.8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto p = [&](double H) { return std::exp(-std::pow(std::log(H) - r.M, 2) / (2 * r.V * r.V)) / H; };
    const double total = integrateFrom(0, [&](double H) { return p(H) * H; });
    for (double L : {0.5, 2.0, 5.0, 9.0}) {
      const double x = L * std::cos(r.phi);
      const double heights = x <= 0 ? total : integrateFrom(x, [&](double H) { return p(H) * (H - x); });
      EXPECT_NEAR(cylinderHCoefficient(L, r.W, r.phi, r.M, r.V), C(L * std::sin(r.phi) / r.W) * heights / total, 1e-7)
          << "L = " << L;
    }
    EXPECT_NEAR(cylinderHCoefficient(0.0, r.W, r.phi, r.M, r.V), 1.0, 1e-15);
  }
  // V = 0: every height is e^M.
  EXPECT_NEAR(cylinderHCoefficient(3.0, 6.0, 0.0, std::log(10.0), 0.0), 0.7, 1e-12);
  EXPECT_EQ(cylinderHCoefficient(7.0, 6.0, kPi / 2, 1.0, 0.5), 0.0);
}
