// Grainora's coefficients: polyhedra summed over the distribution in closed form, cylinders by
// their formulas (lognormal diameters by numerical integration), and the density file.
#include "CGrainora.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "CrystalShapes.h"
#include "OutputFiles.h"
#include "OwnerView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varn {

namespace {

// Cylinder coefficients at or below this end the series.
constexpr double kCylinderCutoff = 1e-10;
// Fourier lengths below this count as L = 0 for cylinderH.
constexpr double kZeroLength = 1e-6;
// The density file: a first line of zeros, then sizes k s for k = 2 .. 101.
constexpr int kFirstDensityStep = 2;
// With the first step at 2, the file holds the zero line and then 100 sizes from 2 s to 101 s, 101
// lines in all; for s = 0.5 the sizes run from 1.0 to 50.5.
constexpr int kLastDensityStep = 101;

// The Fourier length L of point i is the first coordinate of the browser's point.
double fourierLength(CBrowser* b, int i) { return b->getPoint(i)[0]; }

// Zeroes c[from, count); callers return its result to stop their loops once a series has ended.
void endSeries(double* c, int from, int count) { std::fill(c + from, c + count, 0.0); }

}  // namespace

// The distribution file is written at destruction, so it holds the parameter values at that
// moment.
CGrainora::~CGrainora() {
  printTrace("CGrainora", kVersion);
  if (!outName.empty()) saveDistribution(outName.c_str());
}

void CGrainora::onInit() { enableCache(0); }

ParserFunc CGrainora::getFunc() { return &readGrainoraArguments; }

// Both use absolute values, so a refined value that goes negative acts as its magnitude.
double CGrainora::mean() const { return std::fabs(getParameter(0)->getValue()); }
double CGrainora::variance() const { return std::fabs(getParameter(1)->getValue()); }

void CGrainora::compute(CVectorCOW& C, CVectorCOW& S, CBrowser* b) {
  // The smallest of the four sizes keeps every write inside C and S and every read inside the
  // browser's points; a count of zero or less leaves both vectors untouched.
  int count = std::min({nrPoints, b->getNrPoints(), C.getSize(), S.getSize()});
  if (count <= 0) return;
  // Only cosine coefficients are produced, so the sine part is all zeros.
  std::fill(&S[0], &S[0] + count, 0.0);
  double* c = &C[0];
  // Prisms and cylinders reach the closed forms only with delta or lognormal laws; with other laws
  // they go to the polyhedron path.
  const bool cylinder = domainCode == kShapePrism || domainCode == kShapeCylinder;
  if (domainCode == kShapeCylinderH) {
    computeCylinderH(c, count, b, reflectionOwner());
  } else if (cylinder && (distributionCode == kDistributionDelta || distributionCode == kDistributionLognormal)) {
    computeCylinder(c, count, b, reflectionOwner());
  } else {
    computePolyhedron(c, count, b);
  }
}

// Callers dereference the current peak and phase, so a missing view, peak or phase is turned into
// a CException here.
const IOwnerView& CGrainora::reflectionOwner() const {
  const IOwnerView* view = ownerViewOf(owner);
  if (view == nullptr || view->getCurrentPeak() == nullptr || view->getCurrentPhase() == nullptr) {
    THROW_CEXCEPTION("Grainora: the %s shape needs the reflection of a whole-pattern model "
                     "(attach it with convolveFourier)",
                     domainShapeName(domainCode));
  }
  return *view;
}

void CGrainora::computeCylinderH(double* c, int count, CBrowser* b, const IOwnerView& owner) {
  const CPeak& peak = *owner.getCurrentPeak();
  const CPhase& phase = *owner.getCurrentPhase();
  const double phi = hexagonalAxisAngle(peak.h, peak.k, peak.l, phase.a->getValue(), phase.c->getValue());
  const double diameter = getParameter(2)->getValue();
  const double M = mean(), V = variance();
  for (int i = 0; i < count; ++i) {
    const double L = fourierLength(b, i);
    double a;
    if (std::fabs(L) < kZeroLength) {
      a = 1.0;
    } else if (L >= diameter / std::sin(phi)) {
      a = 0.0;
    } else {
      a = cylinderHCoefficient(L, diameter, phi, M, V);
    }
    // The first coefficient at or below the cutoff is zeroed with all the ones after it.
    if (a <= kCylinderCutoff) return endSeries(c, i, count);
    c[i] = a;
  }
}

double CGrainora::cylinderAngle(const IOwnerView& owner) const {
  const CPeak& peak = *owner.getCurrentPeak();
  const CPhase& phase = *owner.getCurrentPhase();
  return cylinderAxisAngle(phase.spaceGroup, owner.getAxisOrientation(), peak.h, peak.k, peak.l,
                           phase.a->getValue(), phase.c->getValue());
}

void CGrainora::computeCylinder(double* c, int count, CBrowser* b, const IOwnerView& owner) {
  const double phi = cylinderAngle(owner);
  const double M = mean(), V = variance();
  if (distributionCode == kDistributionDelta) {
    // For the delta law the mean parameter is the height and the variance parameter is the
    // diameter.
    const double height = M, diameter = V;
    const double end = cylinderDeltaEnd(diameter, height, phi);
    for (int i = 0; i < count; ++i) {
      const double L = fourierLength(b, i);
      // L = 0 gives 1 before the end test is reached.
      if (L == 0.0) {
        c[i] = 1.0;
        continue;
      }
      if (L >= end) return endSeries(c, i, count);
      c[i] = cylinderDeltaCoefficient(L, diameter, height, phi);
      if (c[i] <= kCylinderCutoff) return endSeries(c, i, count);
    }
    return;
  }
  LognormalCylinderIntegrator integrator("Grainora");  // one workspace for the whole series
  const double rho = getParameter(2)->getValue();
  for (int i = 0; i < count; ++i) {
    // The tolerance comes from a cylinder's sixth argument or stays at kDefaultTolerance.
    c[i] = integrator.coefficient({fourierLength(b, i), phi, M, V, rho}, tolerance);
    if (c[i] <= kCylinderCutoff) return endSeries(c, i, count);
  }
}

void CGrainora::computePolyhedron(double* c, int count, CBrowser* b) {
  // The sphere's polynomial does not depend on the reflection, so the isotropic pass needs none.
  SortedIndices indices{1.0, 0.0, 0.0};
  // Only these three shapes read the reflection, through its sorted indices.
  if (domainCode == kShapeCube || domainCode == kShapeTetrahedron || domainCode == kShapeOctahedron) {
    const CPeak& peak = *reflectionOwner().getCurrentPeak();
    indices = sortIndices(peak.h, peak.k, peak.l);
  }
  double K = 0.0;
  // Fills H and ext for the series below; K is not used here.
  if (getShapeCoefficients(domainCode, indices.hmax, indices.hmid, indices.hmin, H, &ext, &K) != 0) {
    std::fill(c, c + count, 1.0);  // no common-volume polynomial: no broadening
    return;
  }
  const double M = mean(), V = variance();
  // With the delta law every crystallite has size M, so lengths from M/ext on share no volume: for
  // M = 100 and ext = 2 the series ends at L = 50.
  const double deltaEnd = M / ext;
  const PolyhedronSeries series(H, ext, distributionCode, M, V);
  for (int i = 0; i < count; ++i) {
    const double L = fourierLength(b, i);
    if (L == 0.0) {
      c[i] = 1.0;
      continue;
    }
    if (distributionCode == kDistributionDelta && L >= deltaEnd) return endSeries(c, i, count);
    c[i] = series(L);
    // Polyhedron series end at the first value at or below 0, not at kCylinderCutoff.
    if (c[i] <= 0.0) return endSeries(c, i, count);
  }
}

void CGrainora::saveDistribution(const char* name) {
  // Without a name, or before mean and variance are added, nothing is written.
  if (name == nullptr || name[0] == '\0' || getNrParams() < 2) return;
  const double M = mean(), V = variance();
  std::string text;
  try {
    double step = 0.0;
    double (*density)(double, double, double) = nullptr;
    if (distributionCode == kDistributionLognormal) {
      // The lognormal mean is exp(M + V^2/2): for M = 3 and V = 0 the step is about 2.01.
      step = 0.1 * std::exp(M + V * V / 2);  // a tenth of the mean size
      density = &lognormalPdf;
    } else if (distributionCode == kDistributionGamma) {
      step = 0.1 * M;
      density = &gammaPdf;
    }
    // Delta and york laws have no density, so the text stays empty and an empty file is written.
    if (density != nullptr) {
      char line[128];
      std::snprintf(line, sizeof line, "%lf %lf\n", 0.0, 0.0);
      text += line;
      for (int k = kFirstDensityStep; k <= kLastDensityStep; ++k) {
        const double x = k * step;
        std::snprintf(line, sizeof line, "%lf %lf\n", x, density(x, M, V));
        text += line;
      }
    }
  } catch (const CException& e) {
    // After a CException no file is written, only this message.
    std::printf("CGrainora : Error saving distribution in %s\n%s\n", name, e.getMessage().c_str());
    return;
  }
  if (!writeOutputFile(name, text)) std::printf("CGrainora : Error saving distribution in %s\n", name);
}

}  // namespace varn
