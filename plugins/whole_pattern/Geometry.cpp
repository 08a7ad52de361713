// Reflection geometry and splitting of the whole-pattern model.
#include "Geometry.h"

#include "AsciiCase.h"

#include <cmath>

namespace varn {

namespace {

// Used by sameTriple for each index; the indices are doubles, so exact equality is not required.
constexpr double kSameIndexTolerance = 1e-5;

// Remainder modulo 3 taken as 0, 1 or 2 also for negative numbers; class 0, 1 or -1.
int classOf(int n) {
  // C++ % keeps the dividend's sign: n = -4 gives -1, then (-1 + 3) % 3 = 2, so the class is -1; n
  // = 4 gives 1.
  const int r = ((n % 3) + 3) % 3;
  return r == 2 ? -1 : r;
}

bool sameTriple(const Hkl& x, const Hkl& y) {
  return std::fabs(x.h - y.h) < kSameIndexTolerance && std::fabs(x.k - y.k) < kSameIndexTolerance &&
         std::fabs(x.l - y.l) < kSameIndexTolerance;
}

bool oppositeTriple(const Hkl& x, const Hkl& y) {
  return sameTriple(x, Hkl{-y.h, -y.k, -y.l});
}

// The copy keeps every field of r, including mergedCount, and only its indices and classification
// change.
CPeak copyWithIndices(const CPeak& r, const Hkl& hkl, int classifyBy) {
  CPeak q = r;  // name is a std::string: the copy owns its own text
  q.h = hkl.h;
  q.k = hkl.k;
  q.l = hkl.l;
  classifyIndex(q, classifyBy);
  return q;
}

// The double-to-int conversion truncates toward zero: indices 1.5, 0, 0 give 1, and -1.5, 0, 0
// give -1.
int truncatedSum(const Hkl& hkl) { return static_cast<int>(hkl.h + hkl.k + hkl.l); }

// Squared cosine between a triple and the axis; one expression for every triple, so that
// equivalent triples compare exactly equal.
double cos2ToAxis(const CPeak& p, const double axis[3]) {
  // The grouping lambdas compare this value with ==, so both sides must be computed by this same
  // expression.
  const double dot = p.h * axis[0] + p.k * axis[1] + p.l * axis[2];
  return dot * dot / ((axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) *
                      (p.h * p.h + p.k * p.k + p.l * p.l));
}

double hcpAxialKey(const CPeak& p, double aNm) { return p.l * aNm; }
double hcpPlanarKey(const CPeak& p, double cNm) {
  return std::sqrt(p.h * p.h + p.k * p.k + p.h * p.k) * cNm;
}

// Linear scan: the first existing entry that matches absorbs the candidate by incrementing its
// mergedCount, and the candidate is dropped; otherwise it is appended.
template <class SameGroup>
void appendOrMerge(std::vector<CPeak>& subs, CPeak candidate, SameGroup sameGroup) {
  for (CPeak& existing : subs) {
    if (sameGroup(existing, candidate)) {
      existing.mergedCount += 1;
      return;
    }
  }
  subs.push_back(std::move(candidate));
}

}  // namespace

CellGeometry computeCell(double a, double b, double c, double alphaDeg, double betaDeg,
                         double gammaDeg) {
  // Angles are converted from degrees before the trigonometry.
  const double ca = std::cos(alphaDeg * kDegToRad), sa = std::sin(alphaDeg * kDegToRad);
  const double cb = std::cos(betaDeg * kDegToRad), sb = std::sin(betaDeg * kDegToRad);
  const double cg = std::cos(gammaDeg * kDegToRad), sg = std::sin(gammaDeg * kDegToRad);
  CellGeometry cell{};
  // These six values are the coefficients of the quadratic form q in placeReflection; there d =
  // volume / sqrt(q).
  cell.metric[0] = (b * c * sa) * (b * c * sa);
  cell.metric[1] = (a * c * sb) * (a * c * sb);
  cell.metric[2] = (a * b * sg) * (a * b * sg);
  cell.metric[3] = a * b * c * c * (ca * cb - cg);
  cell.metric[4] = a * a * b * c * (cb * cg - ca);
  cell.metric[5] = a * b * b * c * (cg * ca - cb);
  // volume - triclinic cell from its lengths and angles
  cell.volume = a * b * c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  return cell;
}

ReflectionPlace placeReflection(const CellGeometry& cell, const Hkl& hkl, double wavelengthNm) {
  const CellMetric& m = cell.metric;
  const double q = m[0] * hkl.h * hkl.h + m[1] * hkl.k * hkl.k + m[2] * hkl.l * hkl.l +
                   2.0 * m[3] * hkl.h * hkl.k + 2.0 * m[4] * hkl.k * hkl.l +
                   2.0 * m[5] * hkl.h * hkl.l;
  ReflectionPlace place{0.0, 0.0, 0.0};
  // A degenerate cell (zero length or volume) or index triple gives no finite d: leave d at 0.
  if (!(q > 0.0) || !std::isfinite(cell.volume)) return place;
  place.d = cell.volume / std::sqrt(q);
  // A tiny positive q can overflow the quotient to infinity; d then falls back to 0.
  if (!std::isfinite(place.d)) place.d = 0.0;
  if (place.d > 0.0) place.s = 1.0 / place.d;
  // A negative d, for example from a negative cell length, keeps s at 0 but still gets a theta,
  // which is negative.
  if (place.d != 0.0) {
    const double x = wavelengthNm / (2.0 * place.d);
    // Theta is set only when |lambda/2d| <= 1: lambda 0.15 nm and d 0.05 nm give x = 1.5, so theta
    // stays 0.
    if (std::fabs(x) <= 1.0) place.theta = std::asin(x);
  }
  return place;
}

LatticeKind latticeFromName(const char* name) {
  struct Row {
    const char* name;
    LatticeKind kind;
  };
  // Compared in table order, ignoring case, and the first match wins; several spellings map to the
  // same kind.
  static const Row rows[] = {
      {"fcc", {kSplitFcc, kFamilyCubic, 225}},     {"fm-3m", {kSplitFcc, kFamilyCubic, 225}},
      {"fm3m", {kSplitFcc, kFamilyCubic, 225}},    {"bcc", {kSplitBcc, kFamilyCubic, 229}},
      {"im-3m", {kSplitBcc, kFamilyCubic, 229}},   {"im3m", {kSplitBcc, kFamilyCubic, 229}},
      {"cubic", {kSplitNone, kFamilyCubic, 195}},  {"hcp", {kSplitHcp, kFamilyHexagonal, 194}},
      {"p63/mmc", {kSplitHcp, kFamilyHexagonal, 194}},
  };
  for (const Row& row : rows) {
    if (equalsIgnoreAsciiCase(name, row.name)) return row.kind;
  }
  // Unknown names get no splitting, no family and space group 1.
  return {kSplitNone, kFamilyNone, 1};
}

int splitKindFromName(const char* name) {
  struct Row {
    const char* name;
    int kind;
  };
  static const Row rows[] = {{"fcc", kSplitFcc}, {"bcc", kSplitBcc}, {"hcp", kSplitHcp},
                             {"all", kSplitAll}, {"none", kSplitNone}};
  for (const Row& row : rows) {
    if (equalsIgnoreAsciiCase(name, row.name)) return row.kind;
  }
  return -1;
}

std::vector<Hkl> symmetryFamily(const Hkl& t, int crystalFamily) {
  const double h = t.h, k = t.k, l = t.l;
  // The 24 cubic entries are permutations of h, k and l with sign changes; the 12 hexagonal ones
  // use the third index i = -h - k.
  if (crystalFamily == kFamilyCubic) {
    return {{h, k, l},   {-h, -k, l}, {k, -h, l},  {-k, h, l},  {h, -k, l},  {-h, k, l},
            {-k, -h, l}, {k, h, l},   {k, l, h},   {-k, -l, h}, {l, -k, h},  {-l, k, h},
            {k, -l, h},  {-k, l, h},  {-l, -k, h}, {l, k, h},   {-h, -l, k}, {h, l, k},
            {l, h, k},   {-l, -h, k}, {h, -l, k},  {-h, l, k},  {-l, h, k},  {l, -h, k}};
  }
  if (crystalFamily == kFamilyHexagonal) {
    const double i = -h - k;
    return {{h, k, l},  {-h, -k, l}, {h, i, l},  {-h, -i, l}, {k, h, l},  {-k, -h, l},
            {i, h, l},  {-i, -h, l}, {k, i, l},  {-k, -i, l}, {i, k, l},  {-i, -k, l}};
  }
  // Any other family yields the triple alone.
  return {t};
}

std::vector<DistinctTriple> distinctTriples(const std::vector<Hkl>& family) {
  std::vector<DistinctTriple> distinct;
  for (const Hkl& t : family) {
    bool merged = false;
    for (DistinctTriple& entry : distinct) {
      // The first triple seen stays as the entry's hkl; later equal or negated ones only raise its
      // count.
      if (sameTriple(entry.hkl, t) || oppositeTriple(entry.hkl, t)) {
        entry.count += 1;
        merged = true;
        break;
      }
    }
    if (!merged) distinct.push_back({t, 1});
  }
  return distinct;
}

int powderMultiplicity(const Hkl& hkl, int crystalFamily) {
  // For cubic (1, 0, 0), the 24 triples reduce to the x, y and z axes up to sign, giving 3 entries
  // and multiplicity 6.
  return 2 * static_cast<int>(distinctTriples(symmetryFamily(hkl, crystalFamily)).size());
}

void classifyIndex(CPeak& peak, int n) {
  peak.indexSum = n;
  peak.indexSumAbs = n < 0 ? -n : n;
  peak.sumClass = classOf(n);
  peak.absClass = classOf(peak.indexSumAbs);
}

std::vector<CPeak> subReflections(const CPeak& r, const SplitContext& context) {
  const Hkl own{r.h, r.k, r.l};
  std::vector<CPeak> subs;
  // Without a split path, the reflection keeps its own indices, classified by the truncated h + k
  // + l.
  if (!context.splitPath) {
    subs.push_back(copyWithIndices(r, own, truncatedSum(own)));
    return subs;
  }
  switch (context.splitKind) {
    case kSplitFcc:
    case kSplitBcc:  // grouped like fcc: equivalent triples with the same |sum| and axis angle
      // Each family triple is classified by its own truncated sum; it merges into an earlier one
      // when |sum| and the squared cosine to the axis agree exactly.
      for (const Hkl& t : symmetryFamily(own, context.crystalFamily)) {
        appendOrMerge(subs, copyWithIndices(r, t, truncatedSum(t)),
                      [&](const CPeak& x, const CPeak& y) {
                        return x.indexSumAbs == y.indexSumAbs &&
                               cos2ToAxis(x, context.axis) == cos2ToAxis(y, context.axis);
                      });
      }
      break;
    case kSplitHcp:
      for (const Hkl& t : symmetryFamily(own, context.crystalFamily)) {
        // For hcp, triples are classified by their truncated l and merged on exact equality of
        // both length keys.
        appendOrMerge(subs, copyWithIndices(r, t, static_cast<int>(t.l)),
                      [&](const CPeak& x, const CPeak& y) {
                        return hcpAxialKey(x, context.aNm) == hcpAxialKey(y, context.aNm) &&
                               hcpPlanarKey(x, context.cNm) == hcpPlanarKey(y, context.cNm);
                      });
      }
      break;
    case kSplitAll:
      // One sub-reflection per distinct triple, classified 0; its mergedCount is copied from r
      // unchanged.
      for (const DistinctTriple& t : distinctTriples(symmetryFamily(own, context.crystalFamily))) {
        subs.push_back(copyWithIndices(r, t.hkl, 0));
      }
      break;
    default:
      // Any other split kind gives one unsplit copy classified 0.
      subs.push_back(copyWithIndices(r, own, 0));
      break;
  }
  return subs;
}

}  // namespace varn
