// The Urban and Suortti models: arguments and computation.
#include "UrbanModels.h"

#include "CException.h"
#include "ThermalSeries.h"
#include "UrbanDisplacement.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <memory>

namespace varn {

namespace {

// Converts Biso from Å² to nm², because 1 Å is 0.1 nm. For example, Biso 0.5 Å² becomes 0.005 nm²,
// which matches the 1/nm scale of s and sHkl.
constexpr double kNm2PerA2 = 0.01;
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kThirtyTwoPi = 100.53096491487338;

// The surface term and the series share their argument checks.
int surfaceArguments(IParser* parser, const char* countMessage, const char* name,
                     std::initializer_list<const char*> messages) {
  // Each check helper returns nonzero on failure. The first failure returns 1 before any model
  // exists, so a rejected call never creates a model.
  if (checkCount(parser, {5}, countMessage)) return 1;
  if (checkParameters(parser, messages)) return 1;
  IFunction* model = newModel(parser, name);
  if (model == nullptr) return 1;
  // Taking the five from the back reverses script order. The model's parameter 0 becomes the last
  // script argument (beta1) and parameter 4 becomes Ie, which is the order compute reads.
  takeParametersFromBack(parser, model, 5);
  return 0;
}

// The surface and line forms share both the argument checks and the parameter layout; only their
// messages and model names differ.
int urbanSurfaceArguments(IParser* parser) {
  return surfaceArguments(parser, "UrbanSurfaceCalor: expected 5 parameters (Ie, Natoms, Biso, Dmax, beta1)",
                          "UrbanSurfaceCalor !?!|?!|",
                          {"UrbanSurfaceCalor arg 1: parameter (Intensity scale Ie)",
                           "UrbanSurfaceCalor arg 2: parameter (N atoms)",
                           "UrbanSurfaceCalor arg 3: parameter (Biso)",
                           "UrbanSurfaceCalor arg 4: parameter (Dmax)",
                           "UrbanSurfaceCalor arg 5: parameter (beta1)"});
}

int urbanLineArguments(IParser* parser) {
  return surfaceArguments(parser, "UrbanLineCalor: expected 5 parameters", "UrbanLineCalor !?!|?!|",
                          {"UrbanLineCalor arg 1: parameter (Intensity scale Ie)",
                           "UrbanLineCalor arg 2: parameter (N atoms)",
                           "UrbanLineCalor arg 3: parameter (Biso)",
                           "UrbanLineCalor arg 4: parameter (Dmax)",
                           "UrbanLineCalor arg 5: parameter (beta1)"});
}

// Works like surfaceArguments but needs exactly seven parameters, so CUrbanFullCalor's compute
// sees BB as p0 and Ie as p6.
int sevenParameters(IParser* parser, const char* countMessage, const char* name,
                    std::initializer_list<const char*> messages) {
  if (checkCount(parser, {7}, countMessage)) return 1;
  if (checkParameters(parser, messages)) return 1;
  IFunction* model = newModel(parser, name);
  if (model == nullptr) return 1;
  takeParametersFromBack(parser, model, 7);
  return 0;
}

int urbanFullArguments(IParser* parser) {
  return sevenParameters(parser, "UrbanFullCalor: expected 7 parameters (Ie, natoms, Biso, Dmax, beta1, A, B)",
                         "UrbanFullCalor !?!|?!|",
                         {"UrbanFullCalor arg 1: parameter (Intensity scale Ie)",
                          "UrbanFullCalor arg 2: parameter (N atoms)",
                          "UrbanFullCalor arg 3: parameter (Biso)",
                          "UrbanFullCalor arg 4: parameter (Dmax)",
                          "UrbanFullCalor arg 5: parameter (beta1)",
                          "UrbanFullCalor arg 6: parameter (AA)",
                          "UrbanFullCalor arg 7: parameter (BB)"});
}

int suorttiArguments(IParser* parser) {
  return sevenParameters(parser, "SuorttiCalor: expected 7 parameters (Ie, natoms, Biso, Dmax, beta1, A, B)",
                         "SuorttiCalor !?!|?!|",
                         {"SuorttiCalor arg 1: parameter (Intensity scale Ie)",
                          "SuorttiCalor arg 2: parameter (N atoms)",
                          "SuorttiCalor arg 3: parameter (Biso)",
                          "SuorttiCalor arg 4: parameter (Dmax)",
                          "SuorttiCalor arg 5: parameter (beta1)",
                          "SuorttiCalor arg 6: parameter (AA)",
                          "SuorttiCalor arg 7: parameter (BB)"});
}

int urbanFccArguments(IParser* parser) {
  if (checkCount(parser, {7, 8},
                 "UrbanFullCalorfcc expected 7 or 8 parameters (Ie, natoms, Daverage, boxsize, cl, "
                 "cl/ct, Biso) or (Ie, natoms, Dmax, boxsize, cl, cl/ct, Tcurr, atom)")) {
    return 1;
  }
  // Eight arguments means the last one is the element string. Argument 7 is then a temperature
  // rather than Biso, so its check message depends on this flag.
  const bool withElement = parser->getNrArgs() == 8;
  if (checkParameters(parser, {"UrbanFullCalorfcc arg 1: parameter (Intensity scale Ie)",
                               "UrbanFullCalorfcc arg 2: parameter (N atoms)",
                               "UrbanFullCalorfcc arg 3: parameter (Daverage)",
                               "UrbanFullCalorfcc arg 4: parameter (box size)",
                               "UrbanFullCalorfcc arg 5: parameter (cl)",
                               "UrbanFullCalorfcc arg 6: parameter (cl/ct)"})) {
    return 1;
  }
  // Index 6 is checked on its own because the meaning of its message changes with the argument
  // count.
  if (checkParameter(6, parser, withElement ? "UrbanFullCalorfcc arg 7: parameter (Tcurr)"
                                            : "UrbanFullCalorfcc arg 7: parameter (Biso)")) {
    return 1;
  }
  if (withElement && !parser->isString(7)) {
    return reportError(parser, "UrbanFullCalorfcc arg 8: string (atom specie)");
  }
  // The cast is needed to reach atomSymbol. If newModel fails or yields another type, the callback
  // returns 1.
  auto* model = dynamic_cast<CUrbanFullCalorNew*>(newModel(parser, "UrbanFullCalor !?!|?!|"));
  if (model == nullptr) return 1;
  if (withElement) {
    // The unique_ptr owns the string buffer returned by the parser, so it is freed on both the
    // error return and the normal path.
    std::unique_ptr<char[]> symbol{parser->getString(parser->getNrArgs() - 1)};
    if (!lookupAtomSymbol(symbol.get(), model->atomSymbol)) {
      return reportError(parser, "DebyeFullCalor: atomic type not recognised");
    }
  }
  // Seven parameters are taken in both forms. In the eight-argument form the element is held in
  // atomSymbol rather than as a parameter.
  takeParametersFromBack(parser, model, 7);
  return 0;
}

// What the Urban series needs of the current reflection, computed once per evaluation.
struct Reflection {
  // Lattice parameter of the phase; it feeds both the cut-offs and the shell sums.
  double a;      // nm
  // Reciprocal of the peak's d spacing. For example, d = 0.2 nm gives 5 per nm.
  double sHkl;   // 1/nm
  double mult;
  double h, k, l;
};

// Reads the phase and peak once, so each point of the window reuses the same values.
Reflection reflectionOf(const OwnerRecords& o) {
  return {o.phase->a->getValue(), 1.0 / o.peak->d, static_cast<double>(o.peak->multiplicity),
          o.peak->h, o.peak->k, o.peak->l};
}

// Returns false at the first non-finite value. Callers feed it the cut-off, 1/size and sHkl, so a
// zero size or an undefined cut-off yields a NaN profile instead of a partial one.
bool allFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The surface term W(q) = t mult/(s sHkl) (beta1 q^2/(8 D)) (1/rho(1/D) - 1/rho(q)).
double surfaceTerm(double s, double t, const Reflection& r, double q, double sizeNm, double beta1) {
  // The bracket compares triangleSide at distance 1/D with its value at q. When q equals 1/D the
  // two sides match and the term is zero.
  return t * r.mult / (s * r.sHkl) * (beta1 * q * q / (8.0 * sizeNm)) *
         (1.0 / triangleSide(s, r.sHkl, 1.0 / sizeNm) - 1.0 / triangleSide(s, r.sHkl, q));
}

// The series with size factors plus the surface term, per side of a reflection, with the
// factors of one evaluation: cut-off q_b, size D, beta1 and the shell sums.
class SuorttiSeries {
 public:
  // The shell sums depend only on a, the cut-off and the size. Building them once here means each
  // point only calls sums(v).
  SuorttiSeries(const Reflection& r, double sizeNm, double beta1, double cutoff)
      : r(r), sizeNm(sizeNm), beta1(beta1), cutoff(cutoff), shells(ShellSeries::suortti(r.a, cutoff, sizeNm)) {}

  // The side term at s (with its own t) for the distance v = max(|s - sHkl|, 1/D) < q_b.
  double at(double s, double t, double v) const {
    // Callers pass only points with v below the cut-off, so rhoQ and rhoU are evaluated where the
    // series is defined.
    const double ssHkl = s * r.sHkl;
    const double rhoQ = triangleSide(s, r.sHkl, cutoff);
    const double rhoU = triangleSide(s, r.sHkl, 1.0 / sizeNm);
    // The first-order term is the log ratio of the two triangle sides squared, weighted by q_b²/12
    // and the multiplicity.
    double sum = (std::log(rhoQ * rhoQ) - std::log(rhoU * rhoU)) * cutoff * cutoff * kOneTwelfth *
                 r.mult / ssHkl * t;
    const auto lattice = shells.sums(v);
    double term = t;  // t^n / n!
    // Each pass multiplies by t/n. At n = 2 this gives t²/2 and at n = 3 it gives t³/6; lattice[n
    // - 2] holds the shell sum of order n.
    for (int n = 2; n <= kHighestOrder; ++n) {
      term *= t / n;
      sum += lattice[n - 2] * r.mult / (2.0 * ssHkl) * term;
    }
    // Orders beyond kHighestOrder are folded into one factor of t times the last shell sum.
    sum += higherOrderFactor(t) * lattice[kHighestOrder - 2] * r.mult / (2.0 * ssHkl);
    return sum + surfaceTerm(s, t, r, cutoff, sizeNm, beta1);
  }

 private:
  Reflection r;
  double sizeNm, beta1, cutoff;
  ShellSeries shells;
};

// Parameter values of the seven-argument series, as the callback numbered them.
struct SeriesArguments {
  // The field order follows the model's parameter numbers. Those run in reverse script order
  // because the parameters were taken from the back.
  double bb, aa, beta1, sizeNm, bNm2, natoms, ie;
};

SeriesArguments seriesArguments(const IFunction& model) {
  auto p = [&](int i) { return model.getParameter(i)->getValue(); };
  // All values except Ie are made positive, so a refinement that drives one negative still gives a
  // valid profile. Ie keeps its sign, and Biso is converted to nm².
  return {std::fabs(p(0)), std::fabs(p(1)), std::fabs(p(2)), std::fabs(p(3)),
          kNm2PerA2 * std::fabs(p(4)), std::fabs(p(5)), p(6)};
}

}  // namespace

CUrbanSurfaceCalor::~CUrbanSurfaceCalor() { printTrace("CUrbanSurfaceCalor", kCalorVersion); }

ParserFunc CUrbanSurfaceCalor::getFunc() { return &urbanSurfaceArguments; }

void CUrbanSurfaceCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  // The owner supplies the wavelength and the reflection. The reduced variable maps each data
  // point to c in 1/nm, whatever the data space.
  const OwnerRecords o = readOwner("UrbanSurfaceCalor", OwnerNeeds::Reflection, space);
  const ReducedVariable reduced = reducedVariableOf("UrbanSurfaceCalor", space, o.wavelengthNm, ReducedUnit::PerNm);
  const Reflection r = reflectionOf(o);
  const double beta1 = std::fabs(param(0)), d = std::fabs(param(1));
  // Scale is |Natoms| times the signed Ie, following the reversed parameter order Natoms p3, Ie
  // p4.
  const double bNm2 = kNm2PerA2 * std::fabs(param(2)), scale = std::fabs(param(3)) * param(4);
  const double qD = debyeCutoff(r.a, d);
  if (!allFinite({qD, 1.0 / d, r.sHkl})) return fillNaN(y, b);
  // The window runs in c = s/2, so its limits are halved. For example, sHkl = 5 and qD = 1 give c
  // from 2 to 3, which is s from 4 to 6.
  fillWindow(y, b, reduced, (r.sHkl - qD) / 2.0, (r.sHkl + qD) / 2.0, [&](double c) {
    const double s = 2.0 * c;
    // The negated test also returns 0 when the distance is NaN.
    if (!(std::fabs(s - r.sHkl) < qD)) return 0.0;
    // Here t = 2 B c², which equals B s²/2.
    return scale * surfaceTerm(s, 2.0 * bNm2 * c * c, r, qD, d, beta1);
  });
}

CUrbanLineCalor::~CUrbanLineCalor() { printTrace("CUrbanLineCalor", kCalorVersion); }

ParserFunc CUrbanLineCalor::getFunc() { return &urbanLineArguments; }

void CUrbanLineCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  const OwnerRecords o = readOwner("UrbanLineCalor", OwnerNeeds::Reflection, space);
  const ReducedVariable reduced = reducedVariableOf("UrbanLineCalor", space, o.wavelengthNm, ReducedUnit::PerNm);
  const Reflection r = reflectionOf(o);
  const double beta1 = std::fabs(param(0)), d = std::fabs(param(1));
  const double bNm2 = kNm2PerA2 * std::fabs(param(2)), scale = std::fabs(param(3)) * param(4);
  const double qD = debyeCutoff(r.a, d);
  if (!allFinite({qD, 1.0 / d, r.sHkl})) return fillNaN(y, b);
  // The line factor does not depend on s, so it is computed once outside the point loop.
  const double line = beta1 * qD * qD / (12.0 * kThirtyTwoPi * d * d);
  fillWindow(y, b, reduced, (r.sHkl - qD) / 2.0, (r.sHkl + qD) / 2.0, [&](double c) {
    const double s = 2.0 * c;
    if (!(std::fabs(s - r.sHkl) < qD)) return 0.0;
    const double t = 2.0 * bNm2 * c * c;
    // The inner side is taken at the particle distance 1/d and the outer side at the Debye
    // cut-off. The bracket therefore vanishes when both distances coincide.
    const double inner = triangleSide(s, r.sHkl, 1.0 / d), outer = triangleSide(s, r.sHkl, qD);
    return scale * t * r.mult / (s * r.sHkl) * line *
           (1.0 / (inner * inner) - 1.0 / (outer * outer));
  });
}

CUrbanFullCalor::~CUrbanFullCalor() { printTrace("CUrbanFullCalor", kCalorVersion); }

ParserFunc CUrbanFullCalor::getFunc() { return &urbanFullArguments; }

void CUrbanFullCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  const OwnerRecords o = readOwner("UrbanFullCalor", OwnerNeeds::Reflection, space);
  const ReducedVariable reduced = reducedVariableOf("UrbanFullCalor", space, o.wavelengthNm, ReducedUnit::PerNm);
  const Reflection r = reflectionOf(o);
  const SeriesArguments p = seriesArguments(*this);
  // The surface cut-off depends on a, the size and beta1. It sets both the window and the test
  // that keeps each point.
  const double qB = surfaceCutoff(r.a, p.sizeNm, p.beta1);
  // The anisotropy factor depends only on hkl, AA and BB, so every point of one reflection is
  // scaled alike.
  const double anisotropy = cubicAnisotropy(r.h, r.k, r.l, p.aa, p.bb);
  if (!allFinite({qB, 1.0 / p.sizeNm, r.sHkl})) return fillNaN(y, b);
  const SuorttiSeries series(r, p.sizeNm, p.beta1, qB);
  fillWindow(y, b, reduced, (r.sHkl - qB) / 2.0, (r.sHkl + qB) / 2.0, [&](double c) {
    const double s = 2.0 * c;
    // Distances below 1/D are raised to 1/D. For example, with D = 20 nm a point at the reflection
    // uses v = 0.05 per nm.
    const double v = std::max(std::fabs(s - r.sHkl), 1.0 / p.sizeNm);
    const double value = v < qB ? p.natoms * p.ie * series.at(s, 2.0 * p.bNm2 * c * c, v) : 0.0;
    return value * anisotropy;
  });
}

CCalorSuortti::~CCalorSuortti() { printTrace("CCalorSuortti", kCalorVersion); }

// nrParams records the count the callback added; caching is switched off with enableCache(0).
void CCalorSuortti::onInit() {
  nrParams = getNrParams();
  enableCache(0);
}

int CCalorSuortti::getDataKind() { return 1; }

// A null key means no cache parameters are supplied.
void CCalorSuortti::getCacheParams(double*& key) { key = nullptr; }

ParserFunc CCalorSuortti::getFunc() { return &suorttiArguments; }

// Both sides are in 1/nm here: s = sHkl -/+ x and t = 2 B (s/2)^2 with B in nm^2, so the
// first-order and surface terms see the distance x from the reflection in their triangle.
void CCalorSuortti::compute(CVectorCOW& cosines, CVectorCOW& sines, CBrowser* b) {
  // The grid is in 1/nm already: no wavelength is read, whatever the data's space.
  const OwnerRecords o = readOwner(owner, "CalorSuortti", OwnerNeeds::Reflection, kSpaceS);
  const Reflection r = reflectionOf(o);
  const SeriesArguments p = seriesArguments(*this);
  const double qB = surfaceCutoff(r.a, p.sizeNm, p.beta1);
  const double anisotropy = cubicAnisotropy(r.h, r.k, r.l, p.aa, p.bb);
  // Zeroing first means points skipped by the cut-off, and any entries beyond n, stay 0.
  cosines.zero();
  sines.zero();
  // Bounding n by all three sizes keeps every write inside the shorter output.
  const int n = std::min({b->getNrPoints(), cosines.getSize(), sines.getSize()});
  if (!allFinite({qB, 1.0 / p.sizeNm, r.sHkl})) {
    for (int i = 0; i < n; ++i) cosines[i] = sines[i] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const SuorttiSeries series(r, p.sizeNm, p.beta1, qB);
  bool anyNonZero = false;
  for (int i = 0; i < n; ++i) {
    const double x = b->getPoint(i)[0];
    // x is used as a distance without fabs and raised to 1/D, as in CUrbanFullCalor.
    const double v = std::max(x, 1.0 / p.sizeNm);
    if (!(v < qB)) continue;
    const double low = r.sHkl - x, high = r.sHkl + x;
    const double scale = p.natoms * p.ie * anisotropy;
    // t = B s²/2 on each side, so both sides use the same t as the pattern form at the same s.
    cosines[i] = scale * series.at(low, p.bNm2 * low * low / 2.0, v);
    sines[i] = scale * series.at(high, p.bNm2 * high * high / 2.0, v);
    anyNonZero = anyNonZero || cosines[i] != 0.0 || sines[i] != 0.0;
  }
  // A profile that is zero everywhere cannot be normalised by the owner.
  if (!anyNonZero) {
    // Biso is converted back to Å² so the message shows the value as the script gave it.
    THROW_CEXCEPTION("CalorSuortti: the profile of reflection (%g %g %g) is zero everywhere "
                     "(Biso %g, N atoms %g, Ie %g)", r.h, r.k, r.l, p.bNm2 / kNm2PerA2, p.natoms, p.ie);
  }
}

CUrbanFullCalorNew::~CUrbanFullCalorNew() { printTrace("CUrbanFullCalorNew", kCalorVersion); }

ParserFunc CUrbanFullCalorNew::getFunc() { return &urbanFccArguments; }

void CUrbanFullCalorNew::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  const OwnerRecords o = readOwner("UrbanFullCalorfcc", OwnerNeeds::Reflection, space);
  const ReducedVariable reduced = reducedVariableOf("UrbanFullCalorfcc", space, o.wavelengthNm, ReducedUnit::PerNm);
  const Reflection r = reflectionOf(o);
  // Ie keeps its sign and Natoms is made positive, matching the other series.
  const double ie = param(6), natoms = std::fabs(param(5));
  // Parameters 4 to 1 are the average size, box size, cl and cl/ct, passed in reverse index order.
  const UrbanElasticModel m = urbanElasticModel(natoms, param(4), param(3), param(2), param(1));
  // A symbol set by the eight-argument callback means p0 is a temperature, converted to B with the
  // element's atomic weight. Otherwise p0 is Biso in Å².
  const bool fromTemperature = atomSymbol[0] != '\0';
  const double bNm2 = fromTemperature ? urbanDisplacementNm2(m, param(0), atomicWeight(atomSymbol))
                                      : kNm2PerA2 * std::fabs(param(0));
  // A zero lattice parameter is rejected here because the shell series is built from it.
  if (!allFinite({r.sHkl, r.a}) || r.a == 0.0) return fillNaN(y, b);
  const UrbanShellSeries shells(m, r.a);
  const double q = m.cutoffPerNm, h = m.boxWaveNumberPerNm, surface = 6.0 / m.sizeNm;
  // The mode weight does not depend on the point, so it is computed once per reflection.
  const double modeWeight = m.atomDensityPerNm3 * r.mult / (4.0 * m.modeSumPerNm);
  fillWindow(y, b, reduced, (r.sHkl - q) / 2.0, (r.sHkl + q) / 2.0, [&](double c) {
    const double s = 2.0 * c;
    const double delta = std::fabs(s - r.sHkl);
    if (!(delta < q)) return 0.0;
    const double t = bNm2 * s * s / 2.0;
    // Distances are raised to the box wave number h, the role 1/D plays in SuorttiSeries.
    const double rho = std::max(delta, h);
    const double ssHkl = s * r.sHkl;
    // Both parts of the first-order term are zero when rho equals q, so the profile goes to zero
    // at the cut-off edge.
    const double first = (m.mu2 * (1.0 / rho - 1.0 / q) * surface / 16.0 +
                          m.mu3 * std::log(q * q / (rho * rho))) *
                         modeWeight / ssHkl * t;
    const double lattice = shells.sum(rho) * r.mult / (2.0 * ssHkl);
    // Orders two to five are written out as t²/2! through t⁵/5!. The remainder is added through
    // higherOrderFactor.
    const double orders = t * t / 2.0 + t * t * t / 6.0 + t * t * t * t / 24.0 + t * t * t * t * t / 120.0;
    return natoms * ie * (first + lattice * orders + higherOrderFactor(t) * lattice);
  });
}

}  // namespace varn
