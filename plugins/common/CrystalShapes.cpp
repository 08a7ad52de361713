// Crystallite shapes and size distributions: tables, common-volume polynomials, distribution
// terms and cylinder formulas.
#include "CrystalShapes.h"

#include "AsciiCase.h"
#include "CException.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_result.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace varn {

namespace {

constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kPi = std::numbers::pi;
// exp() of an exponent below this counts as 0 in the lognormal moment ratio.
constexpr double kMomentExponentFloor = -50.0;
// Polynomial terms at or below this are skipped in the series.
constexpr double kNegligibleTerm = 1e-20;
// Workspace size and subinterval limit of the cylinder integration.
constexpr std::size_t kCylinderWorkspaceIntervals = 1000;
constexpr std::size_t kCylinderSubintervals = 100;
// Half-width, in V, of the finite interval around the bulk of a lognormal cylinder law; the
// Gaussian weight beyond it is below exp(-32).
constexpr double kCylinderPeakWidths = 8.0;

// GSL's default handler aborts; every call here checks the returned status instead.
void gslHandlerOff() {
  static std::once_flag once;
  std::call_once(once, [] { gsl_set_error_handler_off(); });
}

// One special-function value, or CException naming what failed.
template <class F, class... Args>
double gslValue(const char* what, F function, Args... args) {
  gslHandlerOff();
  gsl_sf_result result;
  const int status = function(args..., &result);
  if (status != GSL_SUCCESS && status != GSL_EUNDRFLW) {
    THROW_CEXCEPTION("%s: %s", what, gsl_strerror(status));
  }
  return status == GSL_EUNDRFLW ? 0.0 : result.val;
}

double erfcValue(double z) { return gslValue("erfc", gsl_sf_erfc_e, z); }
double logErfcValue(double z) { return gslValue("log erfc", gsl_sf_log_erfc_e, z); }
double lnGammaValue(double a) { return gslValue("ln gamma", gsl_sf_lngamma_e, a); }
double upperGammaRatio(double a, double x) {
  return gslValue("incomplete gamma", gsl_sf_gamma_inc_Q_e, a, x);
}

double integerPower(double base, int n) {
  double result = 1.0;
  for (; n > 0; n >>= 1, base *= base) {
    if (n & 1) result *= base;
  }
  return result;
}

const char* nameOfCode(const ShapeName* table, int code) {
  for (; table->name != nullptr; ++table) {
    if (table->code == code) return table->name;
  }
  return "unknown";
}

// T_n of the gamma family: (L V/M)^n Gamma(base - n + V, ext L V/M)/Gamma(V + base), written
// with the regularised Q so that large V does not overflow:
// Gamma(base - n + V, y)/Gamma(V + base) = Q(base - n + V, y)/((V + base - n) ... (V + base - 1)).
double gammaFamilyTerm(int base, int n, double L, double ext, double M, double V) {
  const double scale = L * V / M;
  double risingProduct = 1.0;
  for (int j = base - n; j < base; ++j) risingProduct *= V + j;
  return integerPower(scale, n) * upperGammaRatio(base - n + V, ext * scale) / risingProduct;
}

double lognormalTerm(int n, double L, double ext, double M, double V) {
  if (V == 0.0) {
    const double size = std::exp(M);
    return ext * L < size ? integerPower(L / size, n) : 0.0;
  }
  const double exponent = n * ((n / 2.0 - 3.0) * V * V - M);
  if (exponent < kMomentExponentFloor) return 0.0;
  const double z = (std::log(ext * L) - M - (3 - n) * V * V) / (kSqrt2 * V);
  // 0.5 exp(exponent) L^n erfc(z), in logarithms so that a huge moment ratio times a vanishing
  // erfc stays finite.
  return 0.5 * std::exp(exponent + n * std::log(L) + logErfcValue(z));
}

void checkDirection(double a, double b, double c, const char* what) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || (a == 0 && b == 0 && c == 0)) {
    THROW_CEXCEPTION("%s (%g, %g, %g) has no direction", what, a, b, c);
  }
}

}  // namespace

std::optional<int> lookupShapeName(const ShapeName* table, const char* name) {
  if (table == nullptr || name == nullptr) return std::nullopt;
  for (; table->name != nullptr; ++table) {
    if (equalsIgnoreAsciiCase(table->name, name)) return table->code;
  }
  return std::nullopt;
}

std::optional<DomainShape> findDomainShape(const char* name) {
  const std::optional<int> code = lookupShapeName(domainShapeTable, name);
  if (!code) return std::nullopt;
  return static_cast<DomainShape>(*code);
}

std::optional<DistributionShape> findDistributionShape(const char* name) {
  const std::optional<int> code = lookupShapeName(distributionShapeTable, name);
  if (!code) return std::nullopt;
  return static_cast<DistributionShape>(*code);
}

const char* domainShapeName(int code) { return nameOfCode(domainShapeTable, code); }
const char* distributionShapeName(int code) { return nameOfCode(distributionShapeTable, code); }

SortedIndices sortIndices(double h, double k, double l) {
  double v[3] = {std::fabs(h), std::fabs(k), std::fabs(l)};
  std::sort(v, v + 3, [](double a, double b) { return a > b; });
  return {v[0], v[1], v[2]};
}

int getShapeCoefficients(int code, double hmax, double hmid, double hmin, double H[4], double* ext,
                         double* K) {
  H[0] = 1.0;
  if (code == kShapeSphere) {
    H[1] = -1.5;
    H[2] = 0.0;
    H[3] = 0.5;
    *ext = 1.0;
    *K = std::cbrt(kPi / 6.0);
    return 0;
  }
  if (code != kShapeCube && code != kShapeTetrahedron && code != kShapeOctahedron) return 1;

  checkDirection(hmax, hmid, hmin, "reflection");
  const double norm = std::sqrt(hmax * hmax + hmid * hmid + hmin * hmin);
  const double o = hmax / norm, r = hmid / norm, m = hmin / norm;
  const double t = o + r + m;
  switch (code) {
    case kShapeCube:  // (1 - o x)(1 - r x)(1 - m x)
      H[1] = -(o + r + m);
      H[2] = (r + o) * m + r * o;
      H[3] = -m * r * o;
      *ext = o;
      *K = 1.0;
      break;
    case kShapeTetrahedron: {  // (1 - ext x)^3
      const double e = o >= r + m ? kSqrt2 * o : t / kSqrt2;
      H[1] = -3.0 * e;
      H[2] = 3.0 * e * e;
      H[3] = -e * e * e;
      *ext = e;
      *K = std::cbrt(kSqrt2 / 12.0);
      break;
    }
    default:  // octahedron
      if (o >= r + m) {
        H[1] = -3.0 * o / kSqrt2;
        H[2] = 1.5 * (o * o - r * r - m * m);
        H[3] = (2.0 * (m * m * m + r * r * r) + (3.0 * (m * m + r * r) - o * o) * o) / (2.0 * kSqrt2);
      } else {
        H[1] = -3.0 * t / (2.0 * kSqrt2);
        H[2] = -0.75 * ((r - m) * (r - m) + o * o - 2.0 * (m + r) * o);
        H[3] = (r * r * r + o * o * o - 3.0 * m * r * o + m * m * m) / kSqrt2;
      }
      *ext = t / kSqrt2;
      *K = std::cbrt(kSqrt2 / 3.0);
      break;
  }
  return 0;
}

double lognormalMomentTerm(double M, double L, int n, double V) {
  const double exponent = n * ((n / 2.0 - 3.0) * V * V - M);
  if (exponent < kMomentExponentFloor) return 0.0;
  return std::exp(exponent) * integerPower(L, n);
}

double lognormalPdf(double D, double M, double V) {
  if (D <= 0.0 || V <= 0.0) return 0.0;
  const double z = (std::log(D) - M) / (kSqrt2 * V);
  return std::exp(-z * z) / (std::sqrt(2.0 * kPi) * D * V);
}

double gammaPdf(double D, double M, double V) {
  if (!(M > 0.0) || !(V > 0.0)) {
    THROW_CEXCEPTION("gamma distribution needs mean and variance above 0, got %g and %g", M, V);
  }
  if (D <= 0.0) return 0.0;
  const double y = V * D / M;
  // (V D/M)^(V - 1) (V/M) exp(-V D/M)/Gamma(V), in logarithms: Gamma(V) overflows for V > 171.
  return std::exp((V - 1.0) * std::log(y) + std::log(V / M) - y - lnGammaValue(V));
}

double distributionMomentTerm(int distribution, int n, double L, double ext, double M, double V) {
  L = std::fabs(L);
  if (L == 0.0) return n == 0 ? 1.0 : 0.0;
  switch (distribution) {
    case kDistributionDelta:
      return ext * L < M ? integerPower(L / M, n) : 0.0;
    case kDistributionLognormal:
      return lognormalTerm(n, L, ext, M, V);
    case kDistributionYork:
      if (M == 0.0) return 0.0;
      return gammaFamilyTerm(4, n, L, ext, M, V);
    case kDistributionGamma:
      if (V == 0.0) THROW_CEXCEPTION("gamma distribution needs a variance above 0 (shape V = 0 is no distribution)");
      if (M == 0.0) return 0.0;
      return gammaFamilyTerm(3, n, L, ext, M, V);
    case kDistributionGeneralisedGamma:
      THROW_CEXCEPTION("the generalised gamma distribution has no formula");
    default:
      THROW_CEXCEPTION("unknown distribution code %d", distribution);
  }
}

double polyhedronCoefficient(const double H[4], double ext, int distribution, double L, double M,
                             double V) {
  return PolyhedronSeries(H, ext, distribution, M, V)(L);
}

PolyhedronSeries::PolyhedronSeries(const double H[4], double ext, int distribution, double M, double V)
    : H_{H[0], H[1], H[2], H[3]}, ext_(ext), distribution_(distribution), M_(M), V_(V) {
  // The laws that cannot be evaluated fail here, before any length.
  distributionMomentTerm(distribution, 0, 1.0, ext, M, V);
  if (distribution != kDistributionLognormal || V == 0.0) return;
  erfcScale_ = 1.0 / (kSqrt2 * V);
  for (int n = 0; n < 4; ++n) {
    const double exponent = n * ((n / 2.0 - 3.0) * V * V - M);
    erfcShift_[n] = M + (3 - n) * V * V;
    momentFactor_[n] = exponent < kMomentExponentFloor ? 0.0 : std::exp(exponent);
    momentInLogs_[n] = !std::isfinite(momentFactor_[n]);
  }
}

double PolyhedronSeries::lognormalTerm(int n, double L, double lnExtL) const {
  if (momentFactor_[n] == 0.0) return 0.0;
  const double z = (lnExtL - erfcShift_[n]) * erfcScale_;
  if (momentInLogs_[n]) return varn::lognormalTerm(n, L, ext_, M_, V_);
  // The C library's erfc: the same function as GSL's at a third of the cost on a whole grid,
  // and defined for every argument, so there is no status to check.
  const double erfc = std::erfc(z);
  if (erfc == 0.0) return 0.0;
  return 0.5 * momentFactor_[n] * integerPower(L, n) * erfc;
}

double PolyhedronSeries::operator()(double L) const {
  L = std::fabs(L);
  if (L == 0.0) return 1.0;
  const bool lognormal = distribution_ == kDistributionLognormal && V_ != 0.0;
  const double lnExtL = lognormal ? std::log(ext_ * L) : 0.0;
  double sum = 0.0;
  for (int n = 0; n < 4; ++n) {
    if (H_[n] == 0.0) continue;
    const double term = lognormal ? lognormalTerm(n, L, lnExtL) : distributionMomentTerm(distribution_, n, L, ext_, M_, V_);
    if (term > kNegligibleTerm) sum += H_[n] * term;
  }
  return sum;
}

double hexagonalAxisAngle(double h, double k, double l, double a, double c) {
  checkDirection(h, k, l, "reflection");
  if (!(a > 0.0) || !(c > 0.0)) {
    THROW_CEXCEPTION("cylinder axis along c needs positive cell lengths, got a = %g, c = %g", a, c);
  }
  if (l == 0.0) return kPi / 2.0;
  // h^2 + h k + k^2 is never negative: it is |h a* + k b*|^2 up to a factor.
  const double inPlane = std::sqrt(std::max(0.0, h * h + h * k + k * k));
  return std::atan2(2.0 * c * inPlane, std::sqrt(3.0) * a * std::fabs(l));
}

double directionAxisAngle(const double u[3], double h, double k, double l) {
  checkDirection(u[0], u[1], u[2], "cylinder axis");
  checkDirection(h, k, l, "reflection");
  const double dot = u[0] * h + u[1] * k + u[2] * l;
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  const double gg = h * h + k * k + l * l;
  return std::acos(std::min(1.0, std::sqrt(dot * dot / (uu * gg))));
}

double cubeDiagonalAxisAngle(double h, double k, double l) {
  const double diagonal[3] = {1.0, 1.0, 1.0};
  return directionAxisAngle(diagonal, h, k, l);
}

bool hasCylinderAxisRule(int spaceGroup) {
  return spaceGroup == kSpaceGroupHcp || spaceGroup == kSpaceGroupFcc || spaceGroup == kSpaceGroupBcc;
}

double cylinderAxisAngle(int spaceGroup, const double axis[3], double h, double k, double l, double a,
                         double c) {
  switch (spaceGroup) {
    case kSpaceGroupFcc:
    case kSpaceGroupBcc:
      return directionAxisAngle(axis, h, k, l);
    case kSpaceGroupHcp:
      return hexagonalAxisAngle(h, k, l, a, c);
    default:
      THROW_CEXCEPTION("no cylinder axis for space group %d (only fcc, bcc, hcp allowed)", spaceGroup);
  }
}

double circleOverlap(double t) {
  t = std::fabs(t);
  if (t >= 1.0) return 0.0;
  return 2.0 / kPi * (std::acos(t) - t * std::sqrt(1.0 - t * t));
}

double cylinderDeltaCoefficient(double L, double W, double H, double phi) {
  L = std::fabs(L);
  if (L == 0.0) return 1.0;
  const double across = L * std::sin(phi), along = L * std::cos(phi);
  if (across >= W || along >= H) return 0.0;
  return circleOverlap(across / W) * (H - along) / H;
}

double cylinderDeltaEnd(double W, double H, double phi) {
  return phi <= std::atan2(W, H) ? H / std::cos(phi) : W / std::sin(phi);
}

double cylinderNormalisation(double v, double rho) { return kPi * std::exp(v) / (4.0 * rho); }

double cylinderLognormalLowerLimit(double L, double phi, double rho) {
  L = std::fabs(L);
  // The height overlap is empty below rho L cos(phi), the circle overlap below L sin(phi);
  // which one is larger is decided by comparing phi with atan(rho).
  return std::max(L * rho * std::cos(phi), L * std::sin(phi));
}

double cylinderLognormalIntegrand(double D, const CylinderTerms* p) {
  if (D <= cylinderLognormalLowerLimit(p->L, p->phi, p->rho)) return 0.0;
  const double L = std::fabs(p->L);
  const double t = std::min(1.0, L * std::sin(p->phi) / D);
  const double z = std::log(D) - p->M;
  return D * D * (1.0 - p->rho * L * std::cos(p->phi) / D) * (std::acos(t) - t * std::sqrt(1.0 - t * t)) *
         std::exp(-z * z / (2.0 * p->V * p->V)) / (2.0 * std::sqrt(2.0 * kPi) * p->rho * p->V);
}

double cylinderLognormalIntegrandGsl(double D, void* params) {
  return cylinderLognormalIntegrand(D, static_cast<const CylinderTerms*>(params));
}

LognormalCylinderIntegrator::LognormalCylinderIntegrator(const char* modelName)
    : modelName_(modelName) {
  gslHandlerOff();
  workspace_ = gsl_integration_workspace_alloc(kCylinderWorkspaceIntervals);
  if (workspace_ == nullptr) THROW_CEXCEPTION("%s: cannot allocate the integration workspace", modelName_);
}

LognormalCylinderIntegrator::~LognormalCylinderIntegrator() { gsl_integration_workspace_free(workspace_); }

double LognormalCylinderIntegrator::integratePiece(gsl_function& f, double from, double to, double absTolerance,
                                                  double relTolerance, double L, double requested) {
  double result = 0.0, error = 0.0;
  gslHandlerOff();
  const int status =
      std::isinf(to)
          ? gsl_integration_qagiu(&f, from, absTolerance, relTolerance, kCylinderSubintervals, workspace_, &result,
                                  &error)
          : gsl_integration_qags(&f, from, to, absTolerance, relTolerance, kCylinderSubintervals, workspace_,
                                 &result, &error);
  if (status != GSL_SUCCESS || !std::isfinite(result)) {
    THROW_CEXCEPTION("%s: the cylinder integral at L = %g did not reach the relative tolerance %g (%s)",
                     modelName_, L, requested, gsl_strerror(status));
  }
  return result;
}

double LognormalCylinderIntegrator::coefficient(const CylinderTerms& terms, double relTolerance) {
  if (!(terms.rho > 0.0)) {
    THROW_CEXCEPTION("%s: the cylinder diameter/height ratio must be above 0, got %g", modelName_, terms.rho);
  }
  const double L = std::fabs(terms.L);
  if (L == 0.0) return 1.0;
  if (terms.V == 0.0) {
    const double diameter = std::exp(terms.M);
    return cylinderDeltaCoefficient(L, diameter, diameter / terms.rho, terms.phi);
  }
  const double exponent = 3.0 * terms.M + 4.5 * terms.V * terms.V;
  if (exponent < kMomentExponentFloor) {
    THROW_CEXCEPTION("%s: the mean cylinder volume underflows (3 M + 4.5 V^2 = %g is below %g)", modelName_,
                     exponent, kMomentExponentFloor);
  }
  const double normalisation = cylinderNormalisation(exponent, terms.rho);
  if (!std::isfinite(normalisation)) {
    THROW_CEXCEPTION("%s: the mean cylinder volume overflows (3 M + 4.5 V^2 = %g)", modelName_, exponent);
  }
  CylinderTerms params = terms;
  gsl_function f;
  f.function = &cylinderLognormalIntegrandGsl;
  f.params = &params;
  // A narrow law is a spike that one semi-infinite rule never samples, so the volume-weighted
  // bulk (ln D within kCylinderPeakWidths V of M + 3 V^2) gets its own finite interval and
  // the tails are integrated beside it. The integrand is never negative, so pieces that each
  // meet their share of the tolerance meet it together.
  const double from = cylinderLognormalLowerLimit(L, terms.phi, terms.rho);
  const double centre = terms.M + 3.0 * terms.V * terms.V;
  const double peakEnd = std::exp(centre + kCylinderPeakWidths * terms.V);
  const double peakStart = std::max(from, std::exp(centre - kCylinderPeakWidths * terms.V));
  if (!std::isfinite(peakEnd) || peakEnd <= peakStart) {
    return integratePiece(f, from, GSL_POSINF, 0.0, relTolerance, L, relTolerance) / normalisation;
  }
  const double peak = integratePiece(f, peakStart, peakEnd, 0.0, 0.5 * relTolerance, L, relTolerance);
  const double tailAbsolute = 0.25 * relTolerance * peak;
  double tails = integratePiece(f, peakEnd, GSL_POSINF, tailAbsolute, 0.5 * relTolerance, L, relTolerance);
  if (from < peakStart) tails += integratePiece(f, from, peakStart, tailAbsolute, 0.5 * relTolerance, L, relTolerance);
  const double result = peak + tails;
  return result / normalisation;
}

double cylinderHCoefficient(double L, double W, double phi, double M, double V) {
  L = std::fabs(L);
  if (L == 0.0) return 1.0;
  const double across = L * std::sin(phi);
  if (across >= W) return 0.0;
  const double t = across / W;
  const double x = L * std::cos(phi);
  double q;  // twice the volume-weighted mean of the height overlap max(0, 1 - x/H)
  if (x <= 0.0) {
    q = 2.0;
  } else if (V == 0.0) {
    q = 2.0 * std::max(0.0, 1.0 - x * std::exp(-M));
  } else {
    const double lnx = std::log(x);
    // 1 + erf(z1) = erfc(-z1) and erfc(z2) - 2 = -erfc(-z2): the same Q, without an overflowing
    // exp() multiplying a vanishing erfc().
    const double z1 = (V * V + M - lnx) / (kSqrt2 * V);
    const double z2 = (M - lnx) / (kSqrt2 * V);
    q = erfcValue(-z1) - std::exp(lnx - M - V * V / 2.0 + logErfcValue(-z2));
    q = std::max(0.0, q);
  }
  return q * (W * std::acos(t) - across * std::sqrt(1.0 - t * t)) / (kPi * W);
}

}  // namespace varn
