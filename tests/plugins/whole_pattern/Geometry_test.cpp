// Reflection geometry: d and 2theta, lattice names, families and multiplicity, splitting.
#include "Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace varn;

namespace {

constexpr double kRadToDeg = 57.29577951308232;

double twoThetaDeg(const CellGeometry& cell, Hkl hkl, double wavelengthNm) {
  return 2.0 * placeReflection(cell, hkl, wavelengthNm).theta * kRadToDeg;
}

std::vector<int> mergedCounts(const std::vector<CPeak>& subs) {
  std::vector<int> counts;
  for (const CPeak& p : subs) counts.push_back(p.mergedCount);
  return counts;
}

CPeak reflection(double h, double k, double l) {
  CPeak p;
  p.h = h;
  p.k = k;
  p.l = l;
  return p;
}

}  // namespace

TEST(ReflectionPlace, CubicTwoTheta) {
  struct Row {
    const char* name;
    double a, wavelength;
    Hkl hkl;
    double twoThetaDeg;
  };
  // Expected: 2 asin(lambda sqrt(h^2 + k^2 + l^2) / 2a), evaluated in Python's math module.
  const Row rows[] = {
      {"a 0.4 nm, 111, 0.15 nm", 0.4, 0.15, {1, 1, 1}, 37.90201322125246},
      {"Si 111", 0.5431020504, 0.15405929, {1, 1, 1}, 28.441858161149593},
      {"Si 220", 0.5431020504, 0.15405929, {2, 2, 0}, 47.301873435136805},
      {"Si 311", 0.5431020504, 0.15405929, {3, 1, 1}, 56.12130032672668},
      {"Si 400", 0.5431020504, 0.15405929, {4, 0, 0}, 69.12862173104618},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CellGeometry cell = computeCell(r.a, r.a, r.a, 90, 90, 90);
    // 1e-9 deg: double rounding through the metric and asin, far below any reported digit.
    EXPECT_NEAR(twoThetaDeg(cell, r.hkl, r.wavelength), r.twoThetaDeg, 1e-9);
  }
}

TEST(ReflectionPlace, NonCubicCells) {
  struct Row {
    const char* name;
    double a, b, c, al, be, ga;
    Hkl hkl;
    double d, volume;
  };
  // Expected d from the reciprocal basis built by cross products of the direct basis vectors
  // (Python), an independent route to the same metric; hexagonal d from 4/3 (h^2+hk+k^2)/a^2 + l^2/c^2.
  const Row rows[] = {
      {"hexagonal 101", 0.3, 0.3, 0.5, 90, 90, 120, {1, 0, 1}, 0.23054198381035196, 0.038971143170299734},
      {"triclinic 123", 0.5, 0.6, 0.7, 80, 95, 105, {1, 2, 3}, 0.16878923088340078, 0.19956597874783705},
      {"triclinic -211", 0.5, 0.6, 0.7, 80, 95, 105, {-2, 1, 1}, 0.23962947066313434, 0.19956597874783705},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CellGeometry cell = computeCell(r.a, r.b, r.c, r.al, r.be, r.ga);
    const ReflectionPlace place = placeReflection(cell, r.hkl, 0.15);
    EXPECT_NEAR(place.d, r.d, 1e-12);  // rounding only
    EXPECT_NEAR(cell.volume, r.volume, 1e-12);
    EXPECT_DOUBLE_EQ(place.s, 1.0 / place.d);
  }
}

TEST(ReflectionPlace, DegenerateCases) {
  // lambda/2d above 1: no Bragg angle.
  const CellGeometry small = computeCell(0.1, 0.1, 0.1, 90, 90, 90);
  EXPECT_EQ(placeReflection(small, {1, 1, 1}, 0.2).theta, 0.0);
  // A zero cell length: d and s are 0 for every reflection, nothing is NaN.
  const CellGeometry flat = computeCell(0.0, 0.4, 0.4, 90, 90, 90);
  for (Hkl hkl : {Hkl{1, 0, 0}, Hkl{1, 1, 1}, Hkl{0, 0, 1}}) {
    const ReflectionPlace place = placeReflection(flat, hkl, 0.15);
    EXPECT_EQ(place.d, 0.0);
    EXPECT_EQ(place.s, 0.0);
    EXPECT_EQ(place.theta, 0.0);
  }
  // Impossible angles: the volume is NaN and the reflection gets no position.
  const CellGeometry impossible = computeCell(0.4, 0.4, 0.4, 170, 170, 170);
  EXPECT_FALSE(impossible.volume > 0.0);
  EXPECT_EQ(placeReflection(impossible, {1, 1, 1}, 0.15).d, 0.0);
}

TEST(LatticeNames, Table) {
  struct Row {
    const char* name;
    int splitKind, family, spaceGroup;
  };
  const Row rows[] = {
      {"fcc", 1, 1, 225},   {"Fm-3m", 1, 1, 225}, {"FM3M", 1, 1, 225}, {"bcc", 2, 1, 229},
      {"im-3m", 2, 1, 229}, {"Im3m", 2, 1, 229},  {"Cubic", 0, 1, 195}, {"HCP", 3, 2, 194},
      {"p63/mmc", 3, 2, 194}, {"None", 0, 0, 1},  {"", 0, 0, 1},       {"fcc ", 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const LatticeKind kind = latticeFromName(r.name);
    EXPECT_EQ(kind.splitKind, r.splitKind);
    EXPECT_EQ(kind.crystalFamily, r.family);
    EXPECT_EQ(kind.spaceGroup, r.spaceGroup);
  }
  EXPECT_EQ(splitKindFromName("HCP"), 3);
  EXPECT_EQ(splitKindFromName("All"), 100);
  EXPECT_EQ(splitKindFromName("none"), 0);
  EXPECT_EQ(splitKindFromName("cubic"), -1);
}

TEST(Multiplicity, PowderMultiplicity) {
  struct Row {
    const char* name;
    Hkl hkl;
    int family, multiplicity;
  };
  // Textbook powder multiplicities of the Laue classes m-3m and 6/mmm.
  const Row rows[] = {
      {"cubic 100", {1, 0, 0}, 1, 6},   {"cubic 110", {1, 1, 0}, 1, 12},
      {"cubic 111", {1, 1, 1}, 1, 8},   {"cubic 210", {2, 1, 0}, 1, 24},
      {"cubic 321", {3, 2, 1}, 1, 48},  {"cubic 123", {1, 2, 3}, 1, 48},
      {"hex 100", {1, 0, 0}, 2, 6},     {"hex 001", {0, 0, 1}, 2, 2},
      {"hex 101", {1, 0, 1}, 2, 12},    {"hex 210", {2, 1, 0}, 2, 12},
      {"hex 211", {2, 1, 1}, 2, 24},    {"no symmetry", {3, 2, 1}, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(powderMultiplicity(r.hkl, r.family), r.multiplicity);
  }
}

TEST(Multiplicity, DistinctCountsAddUpToTheFamily) {
  // Cubic 200: 3 distinct triples, each standing for 8 of the 24; hexagonal 100: 100, 010, -110.
  const auto cubic = distinctTriples(symmetryFamily({2, 0, 0}, kFamilyCubic));
  ASSERT_EQ(cubic.size(), 3u);
  for (const DistinctTriple& t : cubic) EXPECT_EQ(t.count, 8);
  const auto hex = distinctTriples(symmetryFamily({1, 0, 0}, kFamilyHexagonal));
  EXPECT_EQ(hex.size(), 3u);
}

TEST(Classification, ModuloThreeClasses) {
  struct Row {
    int n, sumClass, absClass, abs;
  };
  // Class of n: remainder 0, 1, 2 modulo 3 (non-negative remainder) gives 0, 1, -1.
  const Row rows[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, -1, -1, 2}, {3, 0, 0, 3},
                      {-1, -1, 1, 1}, {-2, 1, -1, 2}, {-3, 0, 0, 3}, {4, 1, 1, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    CPeak p;
    classifyIndex(p, r.n);
    EXPECT_EQ(p.indexSum, r.n);
    EXPECT_EQ(p.indexSumAbs, r.abs);
    EXPECT_EQ(p.sumClass, r.sumClass);
    EXPECT_EQ(p.absClass, r.absClass);
  }
}

TEST(Splitting, MergedCounts) {
  struct Row {
    const char* name;
    int splitKind, family;
    Hkl hkl;
    std::vector<int> counts;
  };
  const Row rows[] = {
      // fcc along (1,1,1): groups by |h+k+l| and by the angle to the axis.
      {"fcc 111", kSplitFcc, kFamilyCubic, {1, 1, 1}, {6, 18}},
      {"fcc 311", kSplitFcc, kFamilyCubic, {3, 1, 1}, {6, 12, 6}},
      {"fcc 200", kSplitFcc, kFamilyCubic, {2, 0, 0}, {24}},
      {"hcp 101", kSplitHcp, kFamilyHexagonal, {1, 0, 1}, {12}},
      {"all 100", kSplitAll, kFamilyCubic, {1, 0, 0}, {1, 1, 1}},
      {"none", kSplitNone, kFamilyCubic, {1, 1, 1}, {1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SplitContext context{r.splitKind, r.family, true, {1, 1, 1}, 0.3, 0.5};
    const std::vector<CPeak> subs = subReflections(reflection(r.hkl.h, r.hkl.k, r.hkl.l), context);
    EXPECT_EQ(mergedCounts(subs), r.counts);
  }
}

TEST(Splitting, SubReflectionsAreClassifiedCopies) {
  CPeak r = reflection(1, 1, 1);
  r.name = "named";
  SplitContext context{kSplitFcc, kFamilyCubic, true, {1, 1, 1}, 0.4, 0.4};
  std::vector<CPeak> subs = subReflections(r, context);
  ASSERT_EQ(subs.size(), 2u);
  // (1,1,1) and (-1,-1,1) land in different sub-reflections.
  EXPECT_EQ(subs[0].indexSum, 3);
  EXPECT_EQ(subs[1].h, -1);
  EXPECT_EQ(subs[1].indexSumAbs, 1);
  // Each copy owns its name: changing one leaves the reflection's untouched.
  subs[0].name->assign("changed");
  EXPECT_EQ(*r.name, "named");
  EXPECT_EQ(*subs[1].name, "named");

  // Off the split path: one copy classified by h + k + l.
  context.splitPath = false;
  const std::vector<CPeak> one = subReflections(reflection(2, -1, 1), context);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].indexSum, 2);
  EXPECT_EQ(one[0].sumClass, -1);
}

TEST(Splitting, BccGroupsLikeFcc) {
  // A body-centred split must give the reflection a place: the merged counts cover the family.
  SplitContext context{kSplitBcc, kFamilyCubic, true, {1, 1, 1}, 0.3, 0.3};
  const std::vector<CPeak> subs = subReflections(reflection(1, 1, 0), context);
  const std::vector<int> counts = mergedCounts(subs);
  EXPECT_FALSE(subs.empty());
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 24);
}
