// Crystallite shapes and size distributions shared by the size-broadening libraries and the
// small-angle library: the shape and distribution name tables, the common-volume polynomials
// of the polyhedra, the distribution densities and volume-weighted moment terms, and the
// cylinder formulas.
//
// Lengths (sizes D, M for delta/york/gamma, Fourier lengths L, cylinder diameters and heights)
// are in whatever unit the script uses, normally nm; every formula is dimensionless in L/D.
// For the lognormal law M and V are the mean and standard deviation of ln D. Callers pass
// |M| and |V|. Functions that compute inside a fit throw CException on arguments outside
// their domain instead of returning a non-finite number.
#pragma once

#include <gsl/gsl_integration.h>

#include <optional>

namespace varn {

// Crystallite shape codes of the shape words. Code 1 is not used.
enum DomainShape : int {
  kShapeSphere = 0,
  kShapeNone = 2,
  kShapeCube = 3,
  kShapeTetrahedron = 4,
  kShapeOctahedron = 5,
  kShapeEllipsoid = 6,
  kShapePrism = 7,
  kShapeCylinder = 8,
  kShapeCylinderH = 9,
};

// Size distribution codes of the distribution words.
enum DistributionShape : int {
  kDistributionDelta = 0,
  kDistributionLognormal = 1,
  kDistributionYork = 2,
  kDistributionGamma = 3,
  kDistributionGeneralisedGamma = 4,  // has a name, but no formula
};

// One row of a name table; a table ends with a row whose name is null.
struct ShapeName {
  const char* name;
  int code;
};

inline constexpr ShapeName domainShapeTable[] = {
    {"sphere", kShapeSphere},
    {"none", kShapeNone},
    {"cube", kShapeCube},
    {"tetrahedron", kShapeTetrahedron},
    {"octahedron", kShapeOctahedron},
    {"ellipsoid", kShapeEllipsoid},
    {"prism", kShapePrism},
    {"cylinder", kShapeCylinder},
    {"cylinderH", kShapeCylinderH},
    {nullptr, kShapeNone},
};

inline constexpr ShapeName distributionShapeTable[] = {
    {"delta", kDistributionDelta},
    {"lognormal", kDistributionLognormal},
    {"york", kDistributionYork},
    {"gamma", kDistributionGamma},
    {"generalised gamma", kDistributionGeneralisedGamma},
    {nullptr, kDistributionDelta},
};

// The code of the first row of table whose name equals name ignoring ASCII case (whole word:
// "spheres" is not "sphere"); nothing for an unknown word, the empty text or null.
std::optional<int> lookupShapeName(const ShapeName* table, const char* name);

// lookupShapeName on domainShapeTable.
std::optional<DomainShape> findDomainShape(const char* name);
// lookupShapeName on distributionShapeTable.
std::optional<DistributionShape> findDistributionShape(const char* name);

// The shape word of a code ("sphere"), or "unknown" for a code no row carries. For messages.
const char* domainShapeName(int code);
const char* distributionShapeName(int code);

// ---- Polyhedra -------------------------------------------------------------------------

// A reflection's absolute indices sorted so that hmax >= hmid >= hmin >= 0, the form
// getShapeCoefficients takes.
struct SortedIndices {
  double hmax, hmid, hmin;
};
SortedIndices sortIndices(double h, double k, double l);

// Common-volume coefficients of a crystallite and its ghost shifted by L along the diffraction
// vector: with x = L/D the relative common volume is H[0] + H[1] x + H[2] x^2 + H[3] x^3 for
// 0 <= x < 1/ext and 0 beyond; K^3 D^3 is the crystallite's volume.
// For sphere, cube, tetrahedron and octahedron: writes H[0..3], *ext and *K and returns 0.
// For every other code: writes only H[0] = 1, leaves *ext and *K as they are, returns 1.
// hmax >= hmid >= hmin >= 0 are the reflection's sorted absolute indices (any scale; they are
// normalised here). The sphere ignores them; the other polyhedra throw CException when all
// three are zero or one is not finite (no direction).
int getShapeCoefficients(int code, double hmax, double hmid, double hmin, double H[4], double* ext,
                         double* K);

// ---- Distributions ----------------------------------------------------------------------

// Ratio of the lognormal moments of orders 3 - n and 3 times L^n:
// exp(n ((n/2 - 3) V^2 - M)) L^n, and exactly 0 when the exponent is below -50.
double lognormalMomentTerm(double M, double L, int n, double V);

// Number density of the lognormal law at size D > 0 (per unit of D). 0 for D <= 0 and for
// V <= 0 (a point mass has no density).
double lognormalPdf(double D, double M, double V);

// Number density of the gamma law of shape V and mean M at size D >= 0 (per unit of D);
// 0 for D < 0. Throws CException when M <= 0 or V <= 0 (no such law).
double gammaPdf(double D, double M, double V);

// The volume-weighted term T_n(L, ext) of a distribution: the contribution of x^n to A(L),
// taken over the crystallites still larger than ext L and divided by the mean of D^3.
// n is 0..3, L >= 0 (|L| is used), ext > 0 from getShapeCoefficients.
//   delta      (L/M)^n while ext L < M, else 0
//   lognormal  0.5 lognormalMomentTerm(M, L, n, V) erfc((ln(ext L) - M - (3 - n) V^2)/(sqrt2 V));
//              V = 0 is the delta law at D = exp(M)
//   york       (L V/M)^n Gamma(4 - n + V, ext L V/M)/Gamma(V + 4)
//   gamma      (L V/M)^n Gamma(3 - n + V, ext L V/M)/Gamma(V + 3)
// T_0(0) = 1 and T_n(0) = 0 for n > 0. M = 0 (all crystallites of size 0) gives 0 for L > 0.
// Throws CException for the gamma law with V = 0 (shape 0 is no law), for the generalised
// gamma law (no formula) and for an unknown code or a failing GSL evaluation.
double distributionMomentTerm(int distribution, int n, double L, double ext, double M, double V);

// A(L) of a polyhedron summed over a distribution: the sum over n of H[n] T_n(L, ext) for the
// n with H[n] != 0, skipping terms with T_n <= 1e-20. 1 at L = 0. Throws as
// distributionMomentTerm does.
double polyhedronCoefficient(const double H[4], double ext, int distribution, double L, double M,
                             double V);

// The same series with what does not depend on L worked out once, for evaluating A(L) on a
// whole grid of lengths. The constructor throws as distributionMomentTerm does for laws it
// cannot evaluate (gamma with V = 0, generalised gamma, unknown codes).
class PolyhedronSeries {
 public:
  PolyhedronSeries(const double H[4], double ext, int distribution, double M, double V);
  // polyhedronCoefficient(H, ext, distribution, L, M, V).
  double operator()(double L) const;

 private:
  double lognormalTerm(int n, double L, double lnExtL) const;

  double H_[4];
  double ext_;
  int distribution_;
  double M_, V_;
  // Lognormal: exp(n ((n/2 - 3) V^2 - M)) (0 below the exponent floor), the shift of the erfc
  // argument M + (3 - n) V^2, and 1/(sqrt2 V).
  double momentFactor_[4] = {};
  bool momentInLogs_[4] = {};
  double erfcShift_[4] = {};
  double erfcScale_ = 0.0;
};

// ---- Cylinders --------------------------------------------------------------------------
// A cylinder has diameter W and height H along its axis; phi (radians, in [0, pi/2]) is the
// angle between the axis and the diffraction vector.

// Axis along hexagonal c: phi = atan2(2 c sqrt(h^2 + h k + k^2), sqrt(3) a |l|), pi/2 exactly
// for l = 0. The sign of l does not matter (a cylinder is centrosymmetric). a and c are the
// cell lengths. Throws CException when (h, k, l) is (0, 0, 0) or a or c is not positive.
double hexagonalAxisAngle(double h, double k, double l, double a, double c);

// Axis along direction u: the angle between u and g = (h, k, l) folded into [0, pi/2].
// Throws CException when u or g is the zero vector.
double directionAxisAngle(const double u[3], double h, double k, double l);

// Axis along the cube diagonal: directionAxisAngle with u = (1, 1, 1).
double cubeDiagonalAxisAngle(double h, double k, double l);

// Space groups whose phases have a cylinder axis rule: fcc and bcc along a given direction
// (the whole-pattern model's axis orientation), hcp along c.
constexpr int kSpaceGroupHcp = 194;
constexpr int kSpaceGroupFcc = 225;
constexpr int kSpaceGroupBcc = 229;
bool hasCylinderAxisRule(int spaceGroup);

// The angle between the cylinder axis and (h, k, l) in a phase of spaceGroup with cell lengths
// a and c: directionAxisAngle(axis, ...) for fcc and bcc, hexagonalAxisAngle for hcp. Throws
// CException for any other space group, or as those two do.
double cylinderAxisAngle(int spaceGroup, const double axis[3], double h, double k, double l, double a,
                         double c);

// Fraction of a circle's area shared with the same circle shifted by t diameters:
// (2/pi)(acos t - t sqrt(1 - t^2)) for 0 <= t <= 1, 0 beyond.
double circleOverlap(double t);

// A(L) of cylinders all of diameter W and height H:
// 2 (acos t - t sqrt(1 - t^2)) (H - L cos phi)/(pi H) with t = L sin(phi)/W; 1 at L = 0, and
// 0 once L sin(phi) >= W or L cos(phi) >= H.
double cylinderDeltaCoefficient(double L, double W, double H, double phi);

// The first L at which the delta cylinder's coefficients vanish: H/cos(phi) when
// phi <= atan(W/H), else W/sin(phi).
double cylinderDeltaEnd(double W, double H, double phi);

// Mean volume of lognormal cylinders of diameter ratio rho = W/H: pi exp(v)/(4 rho) with
// v = 3 M + 4.5 V^2.
double cylinderNormalisation(double v, double rho);

// The parameter record of cylinderLognormalIntegrand: Fourier length, angle, the lognormal
// parameters of the diameter, and the ratio rho = W/H.
struct CylinderTerms {
  double L, phi, M, V, rho;
};

// Integrand over the diameter D of lognormal cylinders at fixed rho:
// D^2 (1 - rho L cos(phi)/D) (acos t - t sqrt(1 - t^2)) exp(-(ln D - M)^2/(2 V^2))
//   / (2 sqrt(2 pi) rho V), t = L sin(phi)/D. 0 where either overlap is empty (D below
// cylinderLognormalLowerLimit). Needs V > 0 and rho > 0.
double cylinderLognormalIntegrand(double D, const CylinderTerms* p);

// The same, in the form GSL's integrators call (params is a const CylinderTerms*).
double cylinderLognormalIntegrandGsl(double D, void* params);

// The diameter below which a cylinder has no common volume with its ghost:
// max(L rho cos(phi), L sin(phi)).
double cylinderLognormalLowerLimit(double L, double phi, double rho);

// A(L) of lognormal cylinders at fixed rho by GSL's adaptive integration; one workspace
// per object, so make one per compute and reuse it for every L.
class LognormalCylinderIntegrator {
 public:
  // modelName names the model in error messages. Throws CException when GSL cannot allocate.
  explicit LognormalCylinderIntegrator(const char* modelName);
  ~LognormalCylinderIntegrator();
  LognormalCylinderIntegrator(const LognormalCylinderIntegrator&) = delete;
  LognormalCylinderIntegrator& operator=(const LognormalCylinderIntegrator&) = delete;

  // The integral of cylinderLognormalIntegrand over D from the lower limit to infinity,
  // divided by cylinderNormalisation(3 M + 4.5 V^2, rho): relative tolerance relTolerance,
  // at most 100 subintervals in each of the bulk of the law and its two tails. 1 at L = 0; V = 0 gives the delta cylinder of W = exp(M),
  // H = W/rho. Throws CException when rho <= 0, when 3 M + 4.5 V^2 < -50 (the mean volume
  // underflows) or the normalisation is not finite, and when the integration fails to reach
  // its tolerance (the message names the model and L).
  double coefficient(const CylinderTerms& terms, double relTolerance);

 private:
  // One piece of the integral over [from, to] (to may be +infinity); throws on failure with
  // the message of coefficient, which names the requested tolerance.
  double integratePiece(gsl_function& f, double from, double to, double absTolerance, double relTolerance, double L,
                        double requested);

  const char* modelName_;
  gsl_integration_workspace* workspace_;
};

// A(L) of cylinders of fixed diameter W whose heights are lognormal (M, V): for
// L sin(phi) < W, with x = L cos(phi) and t = L sin(phi)/W,
//   Q = 1 + erf((V^2 + M - ln x)/(sqrt2 V)) + exp(ln x - M - V^2/2)(erfc((M - ln x)/(sqrt2 V)) - 2),
//   A = Q (W acos t - L sin(phi) sqrt(1 - t^2))/(pi W);
// 0 for L sin(phi) >= W, 1 at L = 0. x = 0 gives Q = 2; V = 0 gives the heights all exp(M).
// Throws CException when a GSL evaluation fails.
double cylinderHCoefficient(double L, double W, double phi, double M, double V);

}  // namespace varn
