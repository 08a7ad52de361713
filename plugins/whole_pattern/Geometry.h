// Reflection geometry of the whole-pattern model: cell metric, d, s and theta, lattice names,
// symmetry families and multiplicity, index classification and splitting into sub-reflections.
#pragma once

#include "WholePatternRecords.h"

#include <vector>

namespace varn {

constexpr double kDegToRad = 0.017453292519943295;

struct Hkl {
  double h, k, l;
};

struct CellGeometry {
  CellMetric metric;  // S11, S22, S33, S12, S23, S13
  double volume;      // nm^3; NaN for impossible angles
};

// Reciprocal metric and volume from cell lengths (nm) and angles (degrees).
CellGeometry computeCell(double a, double b, double c, double alphaDeg, double betaDeg,
                         double gammaDeg);

struct ReflectionPlace {
  double d;      // nm; 0 or less for a degenerate cell
  double s;      // 1/d, or 0 when d is not positive
  double theta;  // asin(lambda/2d), 0 when that is undefined
};

ReflectionPlace placeReflection(const CellGeometry& cell, const Hkl& hkl, double wavelengthNm);

struct LatticeKind {
  int splitKind;
  int crystalFamily;
  int spaceGroup;
};

// The lattice argument of addPhase, compared without regard to case; unknown names give no symmetry.
LatticeKind latticeFromName(const char* name);

// The kind argument of splitPeaks ("fcc", "bcc", "hcp", "all", "none", any case), or -1.
int splitKindFromName(const char* name);

// The symmetry-equivalent index triples in the fixed order of the crystal family.
std::vector<Hkl> symmetryFamily(const Hkl& hkl, int crystalFamily);

struct DistinctTriple {
  Hkl hkl;
  int count;
};

// Triples equal, or equal with opposite sign, within 1e-5 are one entry.
std::vector<DistinctTriple> distinctTriples(const std::vector<Hkl>& family);

// Powder multiplicity: twice the number of distinct triples.
int powderMultiplicity(const Hkl& hkl, int crystalFamily);

// Sets indexSum, indexSumAbs, sumClass and absClass from n.
void classifyIndex(CPeak& peak, int n);

struct SplitContext {
  int splitKind;
  int crystalFamily;
  bool splitPath;         // false: one copy classified by h + k + l
  double axis[3];         // axisOrientation, for fcc
  double aNm, cNm;        // current cell lengths, for hcp
};

// The sub-reflections of r: copies with their own indices, classification and mergedCount.
std::vector<CPeak> subReflections(const CPeak& r, const SplitContext& context);

}  // namespace varn
