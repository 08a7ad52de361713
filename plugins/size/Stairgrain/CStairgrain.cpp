// "Stairgrain": coefficients summed over a grid of crystallite sizes.
#include "CStairgrain.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentCompute.h"
#include "CrystalShapes.h"
#include "OutputFiles.h"
#include "OutputNames.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace varn {

namespace {

// Where the cylinder series stop, and the relative tolerance of their integration.
constexpr double kCylinderThreshold = 0.0001;
constexpr double kGridRounding = 1e-9;  // of a step

bool isCylinderLike(int shape) { return shape == kShapeCylinder || shape == kShapePrism; }

// What keeps the grid (step, end) from being walked, or an empty text: the argument callback
// reports it, compute throws it (refined values move), in the same words.
std::string gridProblem(double step, double end) {
  char text[160];
  if (!(step > 0.0) || !std::isfinite(step)) {
    std::snprintf(text, sizeof text, "Stairgrain par 5: step value must be above 0, got %g", step);
  } else if (!(end >= step) || !std::isfinite(end)) {
    std::snprintf(text, sizeof text, "Stairgrain par 6: end value %g is below the step %g: the size grid is empty",
                  end, step);
  } else if (const double sizes = gridSizeCount(step, end); sizes > kMaxGridSizes) {
    std::snprintf(text, sizeof text, "Stairgrain par 6: end/step gives %.0f grid sizes, more than %.0f", sizes,
                  kMaxGridSizes);
  } else {
    return {};
  }
  return text;
}

// Tests the count and the kinds; reports the first failure.
bool argumentsFail(IParser* parser, int n) {
  if (n < 6 || n > 8) return reportError(parser, "Stairgrain: expected 6, 7 or 8 arguments");
  if (!parser->isString(0)) return reportError(parser, "Stairgrain par 1: string (domain shape)");
  if (!parser->isString(1)) return reportError(parser, "Stairgrain par 2: string (distribution shape)");
  if (!parser->isParameter(2, false)) return reportError(parser, "Stairgrain arg 3: parameter (mean)");
  if (!parser->isParameter(3, false)) return reportError(parser, "Stairgrain par 4: parameter (variance)");
  if (checkParameter(4, parser, "Stairgrain par 5: step value")) return true;
  if (checkParameter(5, parser, "Stairgrain par 6: end value")) return true;
  if (n >= 7 && !parser->isParameter(6, false) && !parser->isString(6)) {
    return reportError(parser, "Stairgrain par 7: parameter (h/w ratio)");
  }
  if (n == 8 && !parser->isString(7)) return reportError(parser, "Stairgrain par 8: distribution output name");
  return false;
}

bool takeOutputName(IParser* parser, std::string& outName) {
  const std::unique_ptr<char[]> name = takeLastString(parser);
  const std::optional<std::string> path = mapOutputName(parser, name.get());
  if (!path) return false;
  outName = *path;
  return true;
}

}  // namespace

double gridSizeCount(double step, double end) { return std::floor(end / step + kGridRounding); }

std::vector<double> sizeGrid(double step, double end) {
  // An end a whole number of steps away is on the grid, whatever the rounding of k * step
  // (3 * 0.1 is 0.30000000000000004).
  const double last = end + kGridRounding * step;
  std::vector<double> sizes;
  for (long k = 1; k * step <= last; ++k) sizes.push_back(k * step);
  return sizes;
}

CStairgrain::~CStairgrain() {
  printTrace("CStairgrain", kStairgrainVersion);
  if (!outName.empty() && !saveDistribution(outName.c_str())) {
    std::printf("CStairgrain : Error saving distribution in %s\n", outName.c_str());
  }
}

int CStairgrain::takeArguments(IParser* parser) {
  const int n = parser->getNrArgs();
  if (argumentsFail(parser, n)) return 1;
  auto* model = static_cast<CStairgrain*>(parser->getNewFunction());
  if (model == nullptr) return reportError(parser, "Stairgrain !?!|?!|");

  // Given to the model only when the call succeeds: a refused call writes no file.
  std::string outName;
  const char* const badName = "Stairgrain: output file name must be a plain file name (no folders, no '..')";
  if (n == 8 && !takeOutputName(parser, outName)) return reportError(parser, badName);
  CParameter* ratio = nullptr;
  if (n >= 7) {
    if (parser->isParameter(parser->getNrArgs() - 1, false)) {
      ratio = takeLastParameter(parser);
    } else if (!takeOutputName(parser, outName)) {
      return reportError(parser, badName);
    }
  }
  CParameter* end = takeLastParameter(parser);
  CParameter* step = takeLastParameter(parser);
  CParameter* variance = takeLastParameter(parser);
  CParameter* mean = takeLastParameter(parser);
  const std::unique_ptr<char[]> distributionWord = takeLastString(parser);
  const std::unique_ptr<char[]> shapeWord = takeLastString(parser);

  const std::optional<DomainShape> shape = findDomainShape(shapeWord.get());
  if (!shape) return reportError(parser, "cShape !?!?!?!?");
  const std::optional<DistributionShape> distribution = findDistributionShape(distributionWord.get());
  if (!distribution) return reportError(parser, "dShape !?!?!?!?");
  if (*distribution == kDistributionGeneralisedGamma) {
    return reportError(parser, "Stairgrain: the generalised gamma distribution has no formula");
  }
  if (*shape == kShapeCylinderH && ratio == nullptr) {
    return reportError(parser, "Stairgrain: cylinderH needs the cylinder diameter as seventh argument");
  }
  if (isCylinderLike(*shape) && *distribution == kDistributionLognormal && ratio == nullptr) {
    return reportError(parser, "Stairgrain: lognormal cylinders and prisms need the h/w ratio as seventh argument");
  }
  if (const std::string problem = gridProblem(step->getValue(), std::fabs(end->getValue())); !problem.empty()) {
    return reportError(parser, problem.c_str());
  }

  model->domainCode = *shape;
  model->distributionCode = *distribution;
  model->outName = std::move(outName);
  for (CParameter* p : {mean, variance, step, end}) model->addParam(p);
  if (ratio != nullptr) {
    ratio->setHardwareMin(0.0);
    model->addParam(ratio);
  }
  for (int i = 0; i < 4; ++i) model->lastValues[i] = std::fabs(model->getParameter(i)->getValue());
  return 0;
}

void CStairgrain::compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) {
  const int n = coefficientCount(*this, b, c, s);
  for (int i = 0; i < n; ++i) s[i] = 0.0;
  for (int i = 0; i < 4; ++i) lastValues[i] = std::fabs(getParameter(i)->getValue());
  if (domainCode == kShapeCylinderH) {
    computeCylinderH(c, n, b);
  } else if (isCylinderLike(domainCode) &&
             (distributionCode == kDistributionDelta || distributionCode == kDistributionLognormal)) {
    computeCylinder(c, n, b);
  } else {
    computeOnGrid(c, n, b);
  }
}

// Cylinders of one diameter W (parameter 4), lognormal heights, axis along hexagonal c.
void CStairgrain::computeCylinderH(CVectorCOW& c, int n, CBrowser* b) {
  const CPeak& peak = requireCurrentPeak(owner, "Stairgrain");
  const CPhase& phase = requireCurrentPhase(owner, "Stairgrain");
  const double phi = hexagonalAxisAngle(peak.h, peak.k, peak.l, phase.a->getValue(), phase.c->getValue());
  const double W = getParameter(4)->getValue();
  const double M = lastValues[0], V = lastValues[1];
  fillSeries(
      c, n, b, [&](double L) { return cylinderHCoefficient(L, W, phi, M, V); },
      [](double value, double) { return value <= 0.0; });
}

// Cylinders and prisms with their axis along the cube diagonal: delta (height M, diameter V)
// in closed form, lognormal diameters at a fixed ratio (parameter 4) by integration.
void CStairgrain::computeCylinder(CVectorCOW& c, int n, CBrowser* b) {
  const CPeak& peak = requireCurrentPeak(owner, "Stairgrain");
  const double phi = cubeDiagonalAxisAngle(peak.h, peak.k, peak.l);
  const double M = lastValues[0], V = lastValues[1];
  auto ends = [](double value, double) { return value <= kCylinderThreshold; };
  if (distributionCode == kDistributionDelta) {
    const double end = cylinderDeltaEnd(V, M, phi);
    fillSeries(
        c, n, b, [&](double L) { return L >= end ? 0.0 : cylinderDeltaCoefficient(L, V, M, phi); }, ends);
    return;
  }
  LognormalCylinderIntegrator integrator("Stairgrain");
  const double rho = getParameter(4)->getValue();
  fillSeries(
      c, n, b, [&](double L) { return integrator.coefficient(CylinderTerms{L, phi, M, V, rho}, kCylinderThreshold); },
      ends);
}

// The polyhedra: A(L) = sum over the grid sizes D >= ext L of g(D) D^3 V(L/D), divided by the
// sum of g(D) D^3 over the whole grid, with g the lognormal density. Only the lognormal law
// has a grid series; the other laws give 0 beyond L = 0 and need no grid.
void CStairgrain::computeOnGrid(CVectorCOW& c, int n, CBrowser* b) {
  const CPeak& peak = requireCurrentPeak(owner, "Stairgrain");
  const SortedIndices sorted = sortIndices(peak.h, peak.k, peak.l);
  double K = 0.0;
  if (getShapeCoefficients(domainCode, sorted.hmax, sorted.hmid, sorted.hmin, H, &ext, &K) != 0) {
    for (int i = 0; i < n; ++i) c[i] = 1.0;  // no common-volume polynomial: no broadening
    return;
  }
  if (distributionCode != kDistributionLognormal) {
    fillSeries(c, n, b, [](double) { return 0.0; }, [](double value, double) { return value <= 0.0; });
    return;
  }
  const double M = lastValues[0], V = lastValues[1], step = lastValues[2], end = lastValues[3];
  if (const std::string problem = gridProblem(step, end); !problem.empty()) THROW_CEXCEPTION("%s", problem.c_str());
  const std::vector<double> sizes = sizeGrid(step, end);
  // Lengths beyond end/ext share no volume with any grid size: the series has ended there.
  int lengths = 0;
  while (lengths < n && ext * b->getPoint(lengths)[0] <= end) ++lengths;
  if (const double terms = double(lengths) * double(sizes.size()); terms > kMaxGridTerms) {
    THROW_CEXCEPTION("Stairgrain: %d Fourier lengths over %zu grid sizes are %.0f grid sums, more than %.0f "
                     "(a coarser grid or fewer Fourier steps)", lengths, sizes.size(), terms, kMaxGridTerms);
  }
  std::vector<double> volumeWeights(sizes.size());
  double norm = 0.0;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const double D = sizes[k];
    volumeWeights[k] = lognormalPdf(D, M, V) * D * D * D * std::numbers::pi / 6.0;
    norm += volumeWeights[k];
  }
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    THROW_CEXCEPTION("Stairgrain: the size grid %g to %g holds none of the lognormal law (mean %g, variance %g)",
                     step, end, M, V);
  }

  auto gridSum = [&](double L) {
    // the first grid size at or above ext L; smaller crystallites share no volume with their ghost
    const double first = std::ceil(ext * L / step);
    double sum = 0.0;
    for (std::size_t k = first < 1.0 ? 0 : static_cast<std::size_t>(first) - 1; k < sizes.size(); ++k) {
      const double x = L / sizes[k];
      sum += volumeWeights[k] * (H[0] + x * (H[1] + x * (H[2] + x * H[3])));
    }
    return sum / norm;
  };
  fillSeries(c, n, b, gridSum, [](double value, double) { return value <= 0.0; });
}

bool CStairgrain::saveDistribution(const char* name) const {
  const double M = lastValues[0], V = lastValues[1], step = lastValues[2], end = lastValues[3];
  std::string text;
  const bool hasDensity = distributionCode == kDistributionLognormal || distributionCode == kDistributionGamma;
  if (hasDensity && gridProblem(step, end).empty()) {
    try {
      char line[128];
      std::snprintf(line, sizeof line, "%lf %lf\n", 0.0, 0.0);
      text += line;
      for (const double D : sizeGrid(step, end)) {
        const double density = distributionCode == kDistributionLognormal ? lognormalPdf(D, M, V) : gammaPdf(D, M, V);
        std::snprintf(line, sizeof line, "%lf %lf\n", D, density);
        text += line;
      }
    } catch (const CException& e) {
      // the destructor calls this: report, never throw; the lines so far are written
      std::printf("CStairgrain : %s\n", e.getMessage().c_str());
    }
  }
  return writeOutputFile(name, text);
}

}  // namespace varn
