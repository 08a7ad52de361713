// "Tabgrain": tabulated common-volume polynomials summed over a lognormal or delta distribution.
#include "CTabgrain.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentCompute.h"
#include "CrystalShapes.h"
#include "OutputNames.h"

#include <cmath>
#include <memory>

namespace varn {

namespace {

// Each whole unit of truncation spans this many file levels.
constexpr int kLevelsPerUnit = 100;
// 100 t lies this close to a whole level only through rounding (0.07 * 100 = 7.000000000000001).
constexpr double kLevelRoundingError = 1e-9;
// Each normalised direction component of a reflection must lie within this of the record's
// component to match.
constexpr double kDirectionTolerance = 0.001;
constexpr double kOnePieceTolerance = 0.001;  // |breakFraction - 1| below this: one piece
// Polynomial terms at or below this are left out of the sums.
constexpr double kSmallestTerm = 1e-20;
// Refinement step given to the truncation parameter when it is taken.
constexpr double kTruncationStep = 0.1;

// The mixed polynomial of the two pieces, summed over a lognormal law: HA below the break,
// HB between the break and xmax.
double lognormalSeries(const TabRecord& r, double lengthL, double M, double V) {
  // A break within 0.001 of xmax is treated as no break, and HA alone is summed up to xmax.
  const bool onePiece = std::fabs(r.breakFraction - 1.0) < kOnePieceTolerance;
  double sum = 0.0;
  for (int n = 0; n < 4; ++n) {
    if (onePiece) {
      const double t = distributionMomentTerm(kDistributionLognormal, n, lengthL, r.invXmax, M, V);
      if (t > kSmallestTerm) sum += r.HA[n] * t;
      continue;
    }
    // HB is summed up to the cutoff xmax (1/invXmax), and the next term adds HA − HB up to
    // breakFraction xmax. Below the break the weights add up to HA; between the break and xmax
    // only HB is left.
    const double outer = distributionMomentTerm(kDistributionLognormal, n, lengthL, r.invXmax, M, V);
    if (outer > kSmallestTerm) sum += r.HB[n] * outer;
    const double inner = distributionMomentTerm(kDistributionLognormal, n, lengthL, r.invXmax / r.breakFraction, M, V);
    if (inner > kSmallestTerm) sum += (r.HA[n] - r.HB[n]) * inner;
  }
  return sum;
}

// Crystallites of the one size M: the pieces are polynomials in y = L/(xmax M). Only called
// below y = 1.
double deltaSeries(const TabRecord& r, double lengthL, double M) {
  const bool onePiece = std::fabs(r.breakFraction - 1.0) < kOnePieceTolerance;
  // The break lies at L = xmax breakFraction M. With xmax 1.5, breakFraction 0.5 and M 10, L = 6
  // takes HA with y = 0.4 (below 7.5), and L = 9 takes HB with y = 0.6.
  const double* piece = (onePiece || lengthL < r.xmax * r.breakFraction * M) ? r.HA : r.HB;
  const double y = lengthL / (r.xmax * M);
  double sum = 0.0;
  double power = 1.0;
  for (int n = 0; n < 4; ++n, power *= y) {
    // The constant term always counts, and a higher power of y at or below 1e-20 is dropped, so y
    // = 0 leaves only piece[0].
    if (power > kSmallestTerm || n == 0) sum += piece[n] * power;
  }
  return sum;
}

}  // namespace

// The sign of t is dropped. Without the rounding check, ceil would turn 0.07 into level 8.
int truncationLevel(double truncation) {
  const double scaled = kLevelsPerUnit * std::fabs(truncation);
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) < kLevelRoundingError) return static_cast<int>(nearest);
  return static_cast<int>(std::ceil(scaled));
}

const TabRecord* findTabRecord(const std::vector<TabRecord>& records, int level, double h, double k,
                               double l) {
  const double norm = std::sqrt(h * h + k * k + l * l);
  // A zero or NaN norm fails this test, so index (0, 0, 0) matches no record.
  if (!(norm > 0.0)) return nullptr;
  // Signs are dropped and both sides are unit vectors, so (-2, 0, 0) matches a record direction
  // (1, 0, 0).
  const double u[3] = {std::fabs(h) / norm, std::fabs(k) / norm, std::fabs(l) / norm};
  for (const TabRecord& r : records) {
    // Records with a zero direction can never match and are skipped. level is a double compared
    // with the int, so only an exact whole value such as 7.0 matches.
    if (r.level != level || !(r.dirNorm > 0.0)) continue;
    if (std::fabs(u[0] - r.d1 / r.dirNorm) < kDirectionTolerance &&
        std::fabs(u[1] - r.d2 / r.dirNorm) < kDirectionTolerance &&
        std::fabs(u[2] - r.d3 / r.dirNorm) < kDirectionTolerance) {
      return &r;
    }
  }
  return nullptr;
}

CTabgrain::~CTabgrain() { printTrace("CTabgrain", kTabgrainVersion); }

int CTabgrain::takeArguments(IParser* parser) {
  if (parser->getNrArgs() != 5) return reportError(parser, "Tabgrain: expected 5 parameters (filename,size)");
  if (!parser->isString(0)) return reportError(parser, "Tabgrain arg 1: string (file containing parameteric shape data)");
  if (!parser->isString(1)) return reportError(parser, "Tabgrain arg 2: string (distribution shape)");
  if (!parser->isParameter(2, false)) return reportError(parser, "Tabgrain arg 3: parameter (mean)");
  if (!parser->isParameter(3, false)) return reportError(parser, "Tabgrain arg 4: parameter (variance)");
  if (!parser->isParameter(4, false)) return reportError(parser, "Tabgrain arg 5: truncation");
  auto* model = static_cast<CTabgrain*>(parser->getNewFunction());
  if (model == nullptr) return reportError(parser, "Tabgrain !?!|?!|");

  const std::unique_ptr<char[]> file{parser->getString(0)};
  const std::unique_ptr<char[]> word{parser->getString(0)};
  const std::optional<DistributionShape> code = findDistributionShape(word.get());
  if (!code) return reportError(parser, "Grainora arg 2: distribution shape not recognised");
  // Generalised gamma is refused here. Every other recognised shape passes, but compute only
  // evaluates delta and lognormal and gives 0 for the rest.
  if (*code == kDistributionGeneralisedGamma) {
    return reportError(parser, "Tabgrain arg 2: the generalised gamma distribution has no formula");
  }
  if (!isPlainFileName(file.get())) {
    return reportError(parser, "Tabgrain arg 1: the coefficient file must be a plain file name of the session folder");
  }
  // A failed name mapping and a file that cannot be opened both end in the same not-found error.
  const std::optional<std::string> path = mapInputName(parser, file.get());
  std::optional<std::vector<TabRecord>> records;
  if (path) records = readTabFile(*path);
  if (!records) return reportError(parser, "Tabgrain: Cos terms file not found.");
  model->fileName = file.get();
  model->records = std::move(*records);

  // takeLastParameter takes from the end, so the three come back in reverse. They are then added
  // as mean, variance and truncation, the order in which compute reads getParameter(0), (1) and
  // (2).
  CParameter* truncation = takeLastParameter(parser);
  CParameter* variance = takeLastParameter(parser);
  CParameter* mean = takeLastParameter(parser);
  truncation->setStep(kTruncationStep);
  truncation->setHardwareMinMax(0.0, 1.0);
  model->addParam(mean);
  model->addParam(variance);
  model->addParam(truncation);
  model->distributionCode = *code;
  return 0;
}

void CTabgrain::compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) {
  const int n = coefficientCount(*this, b, c, s);
  // Only cosine coefficients carry the result, so every sine coefficient is zeroed first.
  for (int i = 0; i < n; ++i) s[i] = 0.0;
  const CPeak& peak = requireCurrentPeak(owner, "Tabgrain");
  // Mean and variance are used by magnitude, so a negative value acts like its absolute value.
  const double M = std::fabs(getParameter(0)->getValue());
  const double V = std::fabs(getParameter(1)->getValue());
  const int level = truncationLevel(getParameter(2)->getValue());
  const TabRecord* r = findTabRecord(records, level, peak.h, peak.k, peak.l);
  // With no record for this level and direction, the reflection gets the constant coefficient 1 at
  // every length.
  if (r == nullptr) {
    for (int i = 0; i < n; ++i) c[i] = 1.0;
    return;
  }
  // The coefficient at Fourier length L for the chosen law. A non-finite value aborts the
  // evaluation with an exception naming L, the file and the level.
  auto coefficient = [&](double L) {
    double value = 0.0;  // the file's polynomials have no closed form for the other laws
    if (distributionCode == kDistributionDelta) {
      value = L >= r->xmax * M ? 0.0 : deltaSeries(*r, L, M);  // no common volume beyond xmax
    } else if (distributionCode == kDistributionLognormal) {
      value = lognormalSeries(*r, L, M, V);
    }
    if (!std::isfinite(value)) {
      THROW_CEXCEPTION("Tabgrain: coefficient at L = %g is not finite (file %s, level %d)", L, fileName.c_str(), level);
    }
    return value;
  };
  // A rising coefficient means the tabulated polynomial has left its range.
  fillSeries(c, n, b, coefficient, [](double value, double previous) { return value <= 0.0 || value > previous; });
}

}  // namespace varn
