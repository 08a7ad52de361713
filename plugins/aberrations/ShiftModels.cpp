// The peak-shift models. Each gives the displacement of 2theta in radians at every kept point;
// the whole-pattern model subtracts it from the point's 2theta (shift). Numerical edges
// (tan(theta) = 0, Rg = 0) pass through unchanged: the whole-pattern model stops the run at the
// first displacement that is not finite.
#include "ShiftModels.h"

#include <gsl/gsl_math.h>

#include <cmath>
#include <vector>

namespace varn::aberrations {

namespace {

// The 1/6 of FlatSpecimen and TwoSollers. alpha = 1 degree is 0.01745 rad, and alpha^2/6 = 5.08e-5
// rad, which is the size of the FlatSpecimen shift at 2theta = 90 degrees, where tan(theta) = 1.
constexpr double kOneSixth = 0.16666666666666666;
// Transparency takes mu in 1/cm and Rg in mm.
constexpr double kPerCmToPerMm = 0.1;

// (pi/180) sum_j c_j u^j.
double polynomialDeg(const std::vector<double>& c, double u) {
  // Coefficients are in degrees and u is 2theta in degrees. So c = {0.01, 0.001} at u = 30 sums to
  // 0.04 degrees and returns 6.98e-4 rad. An empty c returns 0, and gsl_pow_int(u, 0) is 1 even at
  // u = 0.
  double sum = 0.0;
  for (std::size_t j = 0; j < c.size(); ++j) sum += c[j] * gsl_pow_int(u, static_cast<int>(j));
  return kDegToRad * sum;
}

// Parameter values first, first + 1, ... of model.
std::vector<double> valuesFrom(const IFunction& model, int first) {
  // Copies the current values once per compute, so the point loop reads plain doubles. A first at
  // or past the parameter count gives an empty vector, and hence a zero polynomial.
  std::vector<double> values;
  for (int i = first; i < model.getNrParams(); ++i) values.push_back(model.getParameter(i)->getValue());
  return values;
}

// Specimen displacement d on a goniometer of radius Rg (same length unit).
double displacement(double d, double rg, double x) { return -2.0 * d * std::cos(x / 2.0) / rg; }

// Script order is Rg then d; CSD::compute reads them back to front, param(0) as d and param(1) as
// Rg. Every parametersFromBack callback in this file pairs with a compute that reads its
// parameters in this reversed order.
int specimenDisplacementArguments(IParser* parser) {
  static const char* const messages[] = {
      "SpecimenDisplacement arg 1: parameter (Goniometer radius Rg)",
      "SpecimenDisplacement arg 2: parameter (displacement d in mm)"};
  return parametersFromBack(parser, "SpecimenDisplacement: expected 2 parameters (Rg,d)", messages);
}

int zeroErrorArguments(IParser* parser) {
  static const char* const messages[] = {"ZeroError arg 1: parameter (shift in units of x axis)"};
  return parametersFromBack(parser, "ZeroError: expected 1 parameter (shift)", messages);
}

int dispersionArguments(IParser* parser) {
  static const char* const messages[] = {"Dispersion arg 1: parameter (W in nm^2)"};
  return parametersFromBack(parser, "Dispersion: expected 1 parameter (W)", messages);
}

int transparencyArguments(IParser* parser) {
  static const char* const messages[] = {
      "Transparency arg 1: parameter (goniometer radius Rg in mm)",
      "Transparency arg 2: parameter (mass absorption coefficient mu in cm^-1)"};
  return parametersFromBack(parser, "Transparency: expected 2 parameters (Rg, mu)", messages);
}

int flatSpecimenArguments(IParser* parser) {
  static const char* const messages[] = {"FlatSpecimen arg 1: parameter (DS opening in deg)"};
  return parametersFromBack(parser, "FlatSpecimen: expected 1 parameter (alpha)", messages);
}

int twoSollersArguments(IParser* parser) {
  static const char* const messages[] = {"TwoSollers arg 1: parameter (half opening of the Ssollers in deg)"};
  return parametersFromBack(parser, "TwoSollers: expected 1 parameter (delta)", messages);
}

int refractionArguments(IParser* parser) {
  static const char* const messages[] = {"Refraction arg 1: parameter (refraction coefficient r)"};
  return parametersFromBack(parser, "Refraction: expected 1 parameter (r)", messages);
}

// compute reads Rg at 0, d at 1 and the coefficients from 2 onward. With exactly two parameters
// the polynomial is empty and only the displacement is left.
int laB6fullcorrectionArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 2, kAnyCount,
                                 "LaB6fullcorrection: expected at least 2 parameters (Rg, d, c0, c1, ...)");
}

int sinArguments(IParser* parser) {
  static const char* const messages[] = {"Sin arg 1: parameter (multiplicative term)",
                                         "Sin arg 2: parameter (x coordinate multiplicative term)",
                                         "Sin arg 3: parameter (exponent)"};
  // compute reads n at 0, B at 1 and A at 2; CCos follows the same layout.
  return parametersFromBack(parser, "Sin: expected 3 parameters (A,B,n), A sin^n(B x)", messages);
}

int cosArguments(IParser* parser) {
  static const char* const messages[] = {"Cos arg 1: parameter (multiplicative term)",
                                         "Cos arg 2: parameter (x coordinate multiplicative term)",
                                         "Cos arg 3: parameter (exponent)"};
  return parametersFromBack(parser, "Cos: expected 3 parameters (A,B,n), A cos^n(B x)", messages);
}

int eccentricityVArguments(IParser* parser) {
  static const char* const messages[] = {"DebyeScherrerEccentricityV arg 1: parameter (goniometer radius)",
                                         "DebyeScherrerEccentricityV arg 2: parameter (shift)"};
  return parametersFromBack(parser, "DebyeScherrerEccentricityV: expected 2 parameters (Rg, e)", messages);
}

// Accepts any count from two up, but compute uses only Rg at 0 and e at 1.
int eccentricityHArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 2, kAnyCount,
                                 "DebyeScherrerEccentricityH: expected at least 2 parameters (Rg, e)");
}

int specimenDisplacementFibArguments(IParser* parser) {
  static const char* const messages[] = {
      "SpecimenDisplacementFIB arg 1: parameter (Goniometer radius Rg)",
      "SpecimenDisplacementFIB arg 2: parameter (displacement delta in mm)",
      "SpecimenDisplacementFIB arg 3: parameter (incidence angle >0 in deg)"};
  // compute reads alpha at 0, delta at 1 and Rg at 2.
  return parametersFromBack(parser, "SpecimenDisplacementFIB: expected 3 parameters (Rg, delta ,alpha)",
                            messages);
}

}  // namespace

CSD::CSD() : CAberrationModel({"CSD", CachePolicy::exactlyTwo, kSpaceTwoTheta, specimenDisplacementArguments}) {}

// With d = 0.1 mm and Rg = 200 mm at 2theta = 60 degrees, the shift is -2 (0.1) cos(30)/200 =
// -8.66e-4 rad, about -0.050 degrees.
void CSD::compute(CVectorCOW& y, CBrowser* b) {
  const double d = param(0), rg = param(1);
  fillEachPoint(y, b, [&](double x) { return displacement(d, rg, x); });
}

CZE::CZE() : CAberrationModel({"CZE", CachePolicy::allParams, kNoSpace, zeroErrorArguments}) {}

void CZE::compute(CVectorCOW& y, CBrowser* b) {
  // The parameter is taken in degrees: 0.05 becomes 8.73e-4 rad at every point, whatever x is.
  const double shift = param(0) * kDegToRad;
  fillEachPoint(y, b, [&](double) { return shift; });
}

// The wavelength is part of the cache key: a script may refine it.
CDispersion::CDispersion()
    : CAberrationModel({"CDispersion", CachePolicy::allParams, kSpaceTwoTheta, dispersionArguments, true}) {}

void CDispersion::compute(CVectorCOW& y, CBrowser* b) {
  const double w = param(0);
  // Fetched anew on each compute. W = 1e-5 with lambda = 0.154 at 2theta = 90 degrees gives
  // 3e-5/0.0237 = 1.27e-3 rad.
  const double lambda = ownerWavelength("Dispersion");
  fillEachPoint(y, b, [&](double x) { return 3.0 * w * gsl_pow_3(std::tan(x / 2.0)) / (lambda * lambda); });
}

CTransparency::CTransparency()
    : CAberrationModel({"CTransparency", CachePolicy::allParams, kSpaceTwoTheta, transparencyArguments}) {}

void CTransparency::compute(CVectorCOW& y, CBrowser* b) {
  const double mu = param(0), rg = param(1);
  // mu is scaled from 1/cm to 1/mm to match Rg in mm. mu = 100 and Rg = 200 at 2theta = 90 degrees
  // give -1/(2 x 10 x 200) = -2.5e-4 rad. A mu or Rg of 0 gives a shift that is not finite.
  fillEachPoint(y, b, [&](double x) { return -std::sin(x) / (2.0 * (kPerCmToPerMm * mu) * rg); });
}

CFlatSpecimen::CFlatSpecimen()
    : CAberrationModel({"CFlatSpecimen", CachePolicy::allParams, kSpaceTwoTheta, flatSpecimenArguments}) {}

void CFlatSpecimen::compute(CVectorCOW& y, CBrowser* b) {
  const double alpha = param(0) * kDegToRad;
  // tan(x/2) is tan(theta), so the shift grows without bound toward 2theta = 0.
  fillEachPoint(y, b, [&](double x) { return -alpha * alpha * kOneSixth / std::tan(x / 2.0); });
}

CTwoSollers::CTwoSollers()
    : CAberrationModel({"CTwoSollers", CachePolicy::allParams, kSpaceTwoTheta, twoSollersArguments}) {}

void CTwoSollers::compute(CVectorCOW& y, CBrowser* b) {
  const double delta = param(0) * kDegToRad;
  // Divides by tan(x), the tangent of 2theta itself. So the shift is near 0 at 2theta = 90
  // degrees, changes sign there, and diverges toward 0 and 180 degrees.
  fillEachPoint(y, b, [&](double x) { return -delta * delta * kOneSixth / std::tan(x); });
}

CRefraction::CRefraction()
    : CAberrationModel({"CRefraction", CachePolicy::allParams, kSpaceTwoTheta, refractionArguments}) {}

void CRefraction::compute(CVectorCOW& y, CBrowser* b) {
  const double r = param(0);
  // At r = 1 the shift is 0 everywhere; r = 0.9999 at 2theta = 90 degrees gives -2e-4 rad.
  fillEachPoint(y, b, [&](double x) { return -2.0 * (1.0 - r) * std::tan(x / 2.0); });
}

CLaB6correction::CLaB6correction()
    : CAberrationModel({"CLaB6correction", CachePolicy::allParams, kSpaceTwoTheta, nullptr}) {}

void CLaB6correction::compute(CVectorCOW& y, CBrowser* b) {
  // Every parameter is a coefficient, with c_j multiplying (2theta in degrees)^j. The argument
  // callback is nullptr here and in LaB6tancorrection.
  const std::vector<double> c = valuesFrom(*this, 0);
  fillEachPoint(y, b, [&](double x) { return polynomialDeg(c, x * kRadToDeg); });
}

CLaB6fullcorrection::CLaB6fullcorrection()
    : CAberrationModel({"CLaB6fullcorrection", CachePolicy::allParams, kSpaceTwoTheta, laB6fullcorrectionArguments}) {}

void CLaB6fullcorrection::compute(CVectorCOW& y, CBrowser* b) {
  const double rg = param(0), d = param(1);
  const std::vector<double> c = valuesFrom(*this, 2);
  // The degree polynomial in 2theta plus CSD's specimen displacement. Here d and Rg are taken in
  // script order, not reversed.
  fillEachPoint(y, b, [&](double x) { return polynomialDeg(c, x * kRadToDeg) + displacement(d, rg, x); });
}

CLaB6tancorrection::CLaB6tancorrection()
    : CAberrationModel({"CLaB6tancorrection", CachePolicy::allParams, kSpaceTwoTheta, nullptr}) {}

void CLaB6tancorrection::compute(CVectorCOW& y, CBrowser* b) {
  const std::vector<double> c = valuesFrom(*this, 0);
  fillEachPoint(y, b, [&](double x) {
    const double t = std::tan(x / 2.0);
    double sum = 0.0;
    // The exponent starts at -1, so c0 multiplies 1/tan(theta), c1 is a constant and c2 multiplies
    // tan(theta). c = {0.01, 0, 0.02} at tan(theta) = 1 sums to 0.03 degrees. gsl_pow_int inverts
    // t for the -1 power, so at t = 0 the c0 term is not finite, even when c0 is 0.
    for (std::size_t j = 0; j < c.size(); ++j) sum += c[j] * gsl_pow_int(t, static_cast<int>(j) - 1);
    return kDegToRad * sum;
  });
}

CSin::CSin() : CAberrationModel({"CSin", CachePolicy::exactlyThree, kNoSpace, sinArguments}) {}

void CSin::compute(CVectorCOW& y, CBrowser* b) {
  const double n = param(0), scale = param(1), a = param(2);
  // std::pow of a negative sin with a non-integer n is NaN. With n = 0, every point gets A.
  fillEachPoint(y, b, [&](double x) { return a * std::pow(std::sin(scale * x), n); });
}

CCos::CCos() : CAberrationModel({"CCos", CachePolicy::exactlyThree, kNoSpace, cosArguments}) {}

void CCos::compute(CVectorCOW& y, CBrowser* b) {
  const double n = param(0), scale = param(1), a = param(2);
  // x is used as the browser hands it, since this model names no axis kind.
  fillEachPoint(y, b, [&](double x) { return a * std::pow(std::cos(scale * x), n); });
}

CDebyeScherrerEccentricityV::CDebyeScherrerEccentricityV()
    : CAberrationModel({"CDebyeScherrerEccentricityV", CachePolicy::firstTwo, kSpaceTwoTheta, eccentricityVArguments}) {}

void CDebyeScherrerEccentricityV::compute(CVectorCOW& y, CBrowser* b) {
  const double e = param(0), rg = param(1);
  // e = 0.1 and Rg = 200 at 2theta = 60 degrees give 0.1 (0.5)/200 = 2.5e-4 rad. The shift is 0 at
  // 2theta = 90 degrees.
  fillEachPoint(y, b, [&](double x) { return e * std::cos(x) / rg; });
}

CDebyeScherrerEccentricityH::CDebyeScherrerEccentricityH()
    : CAberrationModel({"CDebyeScherrerEccentricityH", CachePolicy::exactlyTwo, kSpaceTwoTheta, eccentricityHArguments}) {}

void CDebyeScherrerEccentricityH::compute(CVectorCOW& y, CBrowser* b) {
  const double rg = param(0), e = param(1);
  // Same scale as the V model, but with sin(2theta): 0 at 2theta = 0 and largest in size at 90
  // degrees.
  fillEachPoint(y, b, [&](double x) { return e * std::sin(x) / rg; });
}

CSpecimenDisplacementFIB::CSpecimenDisplacementFIB()
    : CAberrationModel({"CSpecimenDisplacementFIB", CachePolicy::exactlyThree, kSpaceTwoTheta,
                        specimenDisplacementFibArguments}) {}

void CSpecimenDisplacementFIB::compute(CVectorCOW& y, CBrowser* b) {
  // alpha only decides whether the shift applies; its size and sign do not change the value. Any
  // nonzero alpha gives exactly the SpecimenDisplacement shift with delta and Rg.
  const double alpha = param(0) * kDegToRad, delta = param(1), rg = param(2);
  // At grazing incidence 0 the beam sees no displaced surface.
  const bool incident = std::fabs(alpha) > 0.0;
  fillEachPoint(y, b, [&](double x) { return incident ? displacement(delta, rg, x) : 0.0; });
}

}  // namespace varn::aberrations
