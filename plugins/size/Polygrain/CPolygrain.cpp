// "Polygrain": the volume-weighted mean of the coefficients of several crystallite groups.
#include "CPolygrain.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentCompute.h"
#include "CrystalShapes.h"

#include <cmath>
#include <memory>

namespace varn {

namespace {

constexpr int kArgumentsPerGroup = 5;
constexpr int kParametersPerGroup = 3;

// Only the polyhedra have common-volume polynomials, and so a volume to weight a group by.
bool isPolyhedron(int shape) {
  return shape == kShapeSphere || shape == kShapeCube || shape == kShapeTetrahedron ||
         shape == kShapeOctahedron;
}

// Tests the kinds of every group's five arguments; reports the first failure.
bool argumentKindsFail(IParser* parser, int groups) {
  for (int g = 0; g < groups; ++g) {
    const int first = kArgumentsPerGroup * g;
    if (!parser->isString(first)) return reportError(parser, "Polygrain arg 1: string (domain shape)");
    if (!parser->isString(first + 1)) return reportError(parser, "Polygrain arg 2: string (distribution shape)");
    if (!parser->isParameter(first + 2, false)) return reportError(parser, "Polygrain arg 3: parameter (mean)");
    if (!parser->isParameter(first + 3, false)) return reportError(parser, "Polygrain par 4: parameter (variance)");
    if (!parser->isParameter(first + 4, false)) return reportError(parser, "Polygrain par 5: parameter (fraction)");
  }
  return false;
}

}  // namespace

double thirdMoment(int distribution, double M, double V) {
  M = std::fabs(M);
  V = std::fabs(V);
  switch (distribution) {
    case kDistributionDelta:
      return M * M * M;
    case kDistributionLognormal:
      return std::exp(3.0 * M + 4.5 * V * V);
    case kDistributionGamma:
      // shape V, scale M/V: (M/V)^3 Gamma(V + 3)/Gamma(V), the gamma ratio written as its product
      if (V > 0.0) return M * M * M * (V + 1.0) * (V + 2.0) / (V * V);
      break;
    case kDistributionYork:
      // shape V + 1, scale M/V: (M/V)^3 Gamma(V + 4)/Gamma(V + 1)
      if (V > 0.0) return M * M * M * (V + 1.0) * (V + 2.0) * (V + 3.0) / (V * V * V);
      break;
    default:
      break;
  }
  THROW_CEXCEPTION("Polygrain: the %s law with V = %g has no third moment", distributionShapeName(distribution), V);
}

CPolygrain::~CPolygrain() { printTrace("CPolygrain", kPolygrainVersion); }

int CPolygrain::takeArguments(IParser* parser) {
  const int n = parser->getNrArgs();
  if (n % kArgumentsPerGroup != 0) return reportError(parser, "Polygrain: parameters must be multiple of 5");
  const int groups = n / kArgumentsPerGroup;
  if (argumentKindsFail(parser, groups)) return 1;
  auto* model = static_cast<CPolygrain*>(parser->getNewFunction());
  if (model == nullptr) return reportError(parser, "Polygrain !?!|?!|");
  model->groupCount = groups;
  for (int g = 0; g < groups; ++g) {
    CParameter* fraction = takeLastParameter(parser);
    CParameter* variance = takeLastParameter(parser);
    CParameter* mean = takeLastParameter(parser);
    const std::unique_ptr<char[]> distributionWord = takeLastString(parser);
    const std::unique_ptr<char[]> shapeWord = takeLastString(parser);
    const std::optional<DomainShape> shape = findDomainShape(shapeWord.get());
    if (!shape) return reportError(parser, "cShape !?!?!?!?");
    if (!isPolyhedron(*shape)) {
      return reportError(parser, "Polygrain: a group's shape must be sphere, cube, tetrahedron or octahedron");
    }
    model->domainCodes.push_back(*shape);
    const std::optional<DistributionShape> distribution = findDistributionShape(distributionWord.get());
    if (!distribution) return reportError(parser, "dShape !?!?!?!?");
    if (*distribution == kDistributionGeneralisedGamma) {
      return reportError(parser, "Polygrain: the generalised gamma distribution has no formula");
    }
    model->distributionCodes.push_back(*distribution);
    fraction->setHardwareMinMax(0.0, 1.0);
    model->addParam(fraction);
    model->addParam(mean);
    model->addParam(variance);
  }
  return 0;
}

// The groups are combined as a volume-weighted mean:
//   C(L) = sum_j f_j K_j m_j A_j(L) / sum_j f_j K_j m_j,
// with f_j the group's number fraction, K_j the volume factor of its shape (a crystallite of
// size D has the volume K_j D^3), m_j the third moment of its size distribution and A_j its
// own coefficients (A_j(0) = 1). Each group's series ends as a single group's does (a delta
// group at L >= M/ext, any group at its first value <= 0) and adds nothing after, so the
// combined series ends where every group's series has ended.
void CPolygrain::compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) {
  const int n = coefficientCount(*this, b, c, s);
  for (int i = 0; i < n; ++i) {
    c[i] = 0.0;
    s[i] = 0.0;
  }
  if (groupCount == 0) {
    THROW_CEXCEPTION("Polygrain: no size group; the call needs groups of shape, distribution, mean, variance and fraction");
  }
  const CPeak& peak = requireCurrentPeak(owner, "Polygrain");
  const SortedIndices sorted = sortIndices(peak.h, peak.k, peak.l);

  std::vector<double> weights(groupCount);
  double total = 0.0;
  for (int j = 0; j < groupCount; ++j) {
    double K = 0.0;
    getShapeCoefficients(domainCodes[j], sorted.hmax, sorted.hmid, sorted.hmin, H, &ext, &K);
    const double f = std::fabs(getParameter(kParametersPerGroup * j)->getValue());
    const double M = getParameter(kParametersPerGroup * j + 1)->getValue();
    const double V = getParameter(kParametersPerGroup * j + 2)->getValue();
    weights[j] = f * K * K * K * thirdMoment(distributionCodes[j], M, V);
    if (!std::isfinite(weights[j])) {
      THROW_CEXCEPTION("Polygrain: group %d's volume weight is not finite (fraction %g, mean %g, variance %g)",
                       j + 1, f, M, V);
    }
    total += weights[j];
  }
  if (!(total > 0.0) || !std::isfinite(total)) {
    THROW_CEXCEPTION("Polygrain: the groups' volume weights sum to %g; at least one group needs a fraction and a size above 0",
                     total);
  }

  for (int j = 0; j < groupCount; ++j) {
    if (weights[j] == 0.0) continue;
    const double share = weights[j] / total;
    double K = 0.0;
    getShapeCoefficients(domainCodes[j], sorted.hmax, sorted.hmid, sorted.hmin, H, &ext, &K);
    const double M = std::fabs(getParameter(kParametersPerGroup * j + 1)->getValue());
    const double V = std::fabs(getParameter(kParametersPerGroup * j + 2)->getValue());
    const PolyhedronSeries series(H, ext, distributionCodes[j], M, V);
    for (int i = 0; i < n; ++i) {
      const double lengthL = b->getPoint(i)[0];
      if (lengthL == 0.0) {
        c[i] += share;
        continue;
      }
      if (distributionCodes[j] == kDistributionDelta && lengthL >= M / ext) break;
      const double a = series(lengthL);
      if (a <= 0.0) break;
      c[i] += share * a;
    }
  }
}

}  // namespace varn
