// The small-angle model's evaluation: scattering variables of the points, then the sum or the
// orientation average of the shape.
#include "CNivo.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentFrame.h"
#include "CrystalShapes.h"
#include "NivoBounds.h"
#include "NivoForms.h"
#include "OrientationAverages.h"
#include "ScatteringVector.h"
#include "SphereScattering.h"

#include <gsl/gsl_errno.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace varn {

namespace {

// These are indices into the parameters in script order. takeFromBack stores scale first, so
// kScale is 0.
enum Parameter { kScale = 0, kMean = 1, kVariance = 2, kDeltaD = 3, kDMax = 4 };

std::string formatted(const char* format, ...) VARN_PRINTF(1, 2);
// Text longer than 255 characters is cut off by vsnprintf.
std::string formatted(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void switchGslHandlerOff() {
  // The call_once turns GSL's default error handler off once per process, so GSL errors come back
  // as status codes instead of aborting.
  static std::once_flag once;
  std::call_once(once, [] { gsl_set_error_handler_off(); });
}

}  // namespace

CNivo::~CNivo() { printTrace("CNivo", kVersion); }

void CNivo::onInit() { enableCache(0); }

int CNivo::getDataKind() { return 1; }

ParserFunc CNivo::getFunc() { return &nivoArguments; }

void CNivo::getCacheParams(double*& key) { key = nullptr; }

double CNivo::value(int i) { return getParameter(i)->getValue(); }

// Only spheres with a lognormal or gamma distribution sum over sizes; every other case uses the
// single size given as the mean.
bool CNivo::sumsOverSizes() const {
  return cShape == kShapeSphere && (dShape == kDistributionLognormal || dShape == kDistributionGamma);
}

bool CNivo::integratesOrientations() const { return cShape == kShapeCube || cShape == kShapeCylinder; }

// parameterOf returns a negative index for a missing name, so MaxX is used when the form has no
// MaxS.
int CNivo::maxQParameter() const {
  const int maxS = form->parameterOf("MaxS");
  return maxS >= 0 ? maxS : form->parameterOf("MaxX");
}

std::string CNivo::problem() {
  if (integratesOrientations()) {
    // Only forms with nrsteps, Max and precision can be integrated.
    const int steps = form->parameterOf("nrsteps");
    if (steps < 0) return kNivoCountMessage;
    // The step count is truncated. For example, 3.7 becomes 3, and the negated range test below
    // also rejects NaN.
    const double n = std::trunc(value(steps));
    if (!(n >= 1.0 && n <= kMaxIntegrationSteps)) {
      return formatted("Nivo: nrsteps must be between 1 and %.0f, got %g", kMaxIntegrationSteps, value(steps));
    }
    const double precision = value(form->parameterOf("precision"));
    // Zero precision is allowed here because integration replaces it with kDefaultPrecision.
    if (precision > 0.0 && precision < kMinPrecision) {
      return formatted("Nivo: precision %g is finer than %g, below double resolution", precision, kMinPrecision);
    }
  } else if (sumsOverSizes()) {
    const double deltaD = value(kDeltaD);
    const double dMax = value(kDMax);
    if (!(deltaD > 0.0)) return formatted("Nivo par 6: Delta D must be positive, got %g", deltaD);
    // A count below 1 means Dmax is smaller than Delta D.
    const double steps = sizeStepCount(deltaD, dMax);
    if (!(steps >= 1.0)) return formatted("Nivo par 7: Dmax %g is below Delta D %g: no size to sum over", dMax, deltaD);
    if (!(steps <= kMaxSizeSteps)) {
      return formatted("Nivo: Dmax/Delta D gives %.0f size steps, more than %.0f", steps, kMaxSizeSteps);
    }
    if (dShape == kDistributionGamma && !(value(kMean) > 0.0 && value(kVariance) > 0.0)) {
      return formatted("Nivo: the gamma distribution needs mean and variance above 0, got %g and %g", value(kMean),
                       value(kVariance));
    }
  } else if (cShape == kShapeSphere && value(kMean) == 0.0) {
    return "Nivo arg 4: a sphere of diameter 0 has no form factor";
  }
  return {};
}

void CNivo::compute(CVectorCOW& y, CBrowser* b) {
  const int n = b->getNrPoints();
  // Clearing first lets the early return below leave a pattern of zeros.
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  if (cShape != kShapeSphere && !integratesOrientations()) return;  // no formula: zeros
  if (form == nullptr) THROW_CEXCEPTION("Nivo: evaluated without its arguments");  // never from a script
  if (const std::string p = problem(); !p.empty()) THROW_CEXCEPTION("%s", p.c_str());
  switchGslHandlerOff();

  const int space = b->getSpace();
  // Only 2θ data need a wavelength; for other spaces 0 is passed to scatteringVector.
  double wavelengthNm = 0.0;
  if (space == kSpaceTwoTheta) {
    wavelengthNm = getCurrentWavelength(owner);
    if (!(wavelengthNm > 0.0)) {
      THROW_CEXCEPTION("Nivo: 2theta data need the wavelength of the whole-pattern model, got %g nm", wavelengthNm);
    }
  }
  // Spheres use s, while cubes and cylinders use q.
  std::vector<double> s(n), q(n);
  for (int i = 0; i < n; ++i) {
    const ScatteringVector v = scatteringVector(b->getPoint(i)[0], space, wavelengthNm);
    s[i] = v.s;
    q[i] = v.q;
  }

  std::vector<double> values(n, 0.0);
  if (cShape == kShapeSphere) {
    computeSpheres(s, values);
  } else if (cShape == kShapeCube) {
    computeCubes(q, values);
  } else {
    computeCylinders(q, values);
  }
  for (int i = 0; i < n; ++i) y[i] = values[i];
}

void CNivo::computeSpheres(const std::vector<double>& s, std::vector<double>& y) {
  // A single size gets weight 1, so the sum reduces to one sphere.
  const SizeGrid grid = sumsOverSizes()
                            ? distributedSizes(dShape, value(kMean), value(kVariance), value(kDeltaD), value(kDMax))
                            : SizeGrid{{value(kMean)}, {1.0}};  // delta, york, generalised gamma: one size
  sumSpheres(grid, value(kScale), s, y);
  // Only the eight-argument form damps; the Biso of the cylinder forms is not read.
  if (form->count == 8) {
    const double biso = value(form->parameterOf("Biso"));
    // Each point is damped by exp(-Biso s²). For example, Biso 0 leaves the values unchanged.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] *= std::exp(-biso * s[i] * s[i]);
  }
}

namespace {

// Points beyond maxQ stay 0: on an increasing grid the cut-off ends the work.
int pointsUpTo(double maxQ, const std::vector<double>& q) {
  // Counting stops at the first q above maxQ, so later points stay 0 even if they drop back below
  // it.
  std::size_t n = 0;
  while (n < q.size() && !(q[n] > maxQ)) ++n;
  return static_cast<int>(n);
}

}  // namespace

// nrsteps is truncated as in problem(), and a precision of 0 selects kDefaultPrecision.
IntegrationSettings CNivo::integration(int points, double maxEvaluations) {
  const double precision = value(form->parameterOf("precision"));
  return {static_cast<int>(std::trunc(value(form->parameterOf("nrsteps")))),
          precision == 0.0 ? kDefaultPrecision : precision, points, maxEvaluations};
}

void CNivo::computeCubes(const std::vector<double>& q, std::vector<double>& y) {
  const int n = pointsUpTo(value(maxQParameter()), q);
  CubeAverage cube(integration(n, kMaxCubeEvaluations));
  const double scale = value(kScale);
  // For a cube, the mean parameter holds the edge length.
  const double edge = value(kMean);
  for (int i = 0; i < n; ++i) y[i] = scale * cube.at(q[i], edge);
}

void CNivo::computeCylinders(const std::vector<double>& q, std::vector<double>& y) {
  const int n = pointsUpTo(value(maxQParameter()), q);
  CylinderAverage cylinder(integration(n, kMaxCylinderEvaluations));
  const double scale = value(kScale);
  const double length = value(kMean);
  // For a cylinder, the mean slot holds the length and the variance slot holds the diameter.
  const double diameter = value(kVariance);
  for (int i = 0; i < n; ++i) y[i] = scale * cylinder.at(q[i], length, diameter);
}

}  // namespace varn
