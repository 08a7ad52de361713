// The Debye and Warren models: arguments and computation.
#include "DebyeModels.h"

#include "CException.h"
#include "ThermalSeries.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_debye.h>

#include <cmath>
#include <memory>

namespace varn {

namespace {

// 12 h^2 N_A 1000 / (k_B 1e-20): with T in K and M in g/mol, 2B comes out in A^2
// (h = 6.62606896e-34 J s, N_A = 6.02214179e23 /mol, k_B = 1.3806505e-23 J/K).
constexpr double kDebyeConstant = 5.268574783521058e-66 * 6.02214179e26 / 1.3806505000000002e-43;
// This is used in the Warren first-order coefficient 2 qD^2 mult / 12.
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kThreeOverPi = 0.954929658551372;
// This converts Biso from A^2 to nm^2 for the Warren model, whose c is in 1/nm.
constexpr double kNm2PerA2 = 0.01;

// Every check runs before the object is made, so a failed check reports without creating a model;
// takeParametersFromBack then numbers the parameters from the last argument, giving p0 Biso, p1
// Natoms and p2 Ie.
int debyeCalorArguments(IParser* parser) {
  if (checkCount(parser, {3}, "DebyeCalor: expected 3 parameters (Ie, Natoms, Biso)")) return 1;
  if (checkParameters(parser, {"DebyeCalor arg 1: parameter (Intensity scale Ie)",
                               "DebyeCalor arg 2: parameter (N atoms)",
                               "DebyeCalor arg 3: parameter (Biso)"})) {
    return 1;
  }
  IFunction* model = newModel(parser, "DebyeCalor !?!|?!|");
  if (model == nullptr) return 1;
  takeParametersFromBack(parser, model, 3);
  return 0;
}

int debyeFullCalorArguments(IParser* parser) {
  if (checkCount(parser, {5},
                 "DebyeFullCalor: expected 5 parameters (Ie, Natoms, DebyeT, currentT, atom)")) {
    return 1;
  }
  if (checkParameters(parser, {"DebyeFullCalor arg 1: parameter (Intensity scale Ie)",
                               "DebyeFullCalor arg 2: parameter (N atoms)",
                               "DebyeFullCalor arg 3: parameter (Debye temperature)",
                               "DebyeFullCalor arg 4: parameter (current temperature)"})) {
    return 1;
  }
  // Argument 5 is either a string naming the element or a parameter holding the atomic weight, and
  // the string test comes first.
  const bool symbolForm = parser->isString(4);
  if (!symbolForm && !parser->isParameter(4, false)) {
    return reportError(parser, "DebyeFullCalor arg 5: parameter (atomic weight or symbol)");
  }
  // The cast gives access to atomSymbol; the result is null both when newModel reported a failure
  // and when the new object is of another type.
  auto* model = dynamic_cast<CDebyeFullCalor*>(newModel(parser, "DebyeFullCalor !?!|?!|"));
  if (model == nullptr) return 1;
  if (symbolForm) {
    // The count check fixed getNrArgs() at 5, so this reads argument index 4; unique_ptr<char[]>
    // frees the returned buffer with delete[] on every path out.
    std::unique_ptr<char[]> symbol{parser->getString(parser->getNrArgs() - 1)};
    if (!lookupAtomSymbol(symbol.get(), model->atomSymbol)) {
      return reportError(parser, "DebyeFullCalor: atomic type not recognised");
    }
  }
  // compute treats nrParams == 5 as the weight form, so the count handed over here is what selects
  // the form.
  takeParametersFromBack(parser, model, symbolForm ? 4 : 5);
  return 0;
}

int warrenFullCalorArguments(IParser* parser) {
  if (checkCount(parser, {4}, "WarrenFullCalor: expected 4 parameters")) return 1;
  if (checkParameters(parser, {"WarrenFullCalor arg 1: parameter (Intensity scale Ie)",
                               "WarrenFullCalor arg 2: parameter (N atoms)",
                               "WarrenFullCalor arg 3: parameter (Biso)",
                               "WarrenFullCalor arg 4: parameter (Dmax)"})) {
    return 1;
  }
  IFunction* model = newModel(parser, "WarrenFullCalor !?!|?!|");
  if (model == nullptr) return 1;
  takeParametersFromBack(parser, model, 4);
  return 0;
}

int warren1storderArguments(IParser* parser) {
  if (checkCount(parser, {3}, "Warren1storderCalor000: expected 3 parameters (Ie, Natoms, Biso)")) {
    return 1;
  }
  if (checkParameters(parser, {"Warren1storderCalor000 arg 1: parameter (Intensity scale Ie)",
                               "Warren1storderCalor000 arg 2: parameter (N atoms)",
                               "Warren1storderCalor000 arg 3: parameter (Biso)"})) {
    return 1;
  }
  IFunction* model = newModel(parser, "Warren1storderCalor000 !?!|?!|");
  if (model == nullptr) return 1;
  takeParametersFromBack(parser, model, 3);
  return 0;
}

}  // namespace

double debyeTwoB(double thetaK, double temperatureK, double atomicWeight) {
  // Both temperatures are taken as magnitudes; perTheta2M = C / (Theta^2 M) is shared by both
  // branches below.
  const double theta = std::fabs(thetaK), t = std::fabs(temperatureK);
  const double perTheta2M = kDebyeConstant / (theta * theta * atomicWeight);
  // At 0 K only the zero-point motion remains: T (D1(x) + x/4) tends to Theta/4.
  if (t == 0.0) return theta * 0.25 * perTheta2M;
  // T = Theta gives x = 1 and 2B = T (D1(1) + 0.25) C / (Theta^2 M); as T grows, x shrinks and
  // D1(x) tends to 1.
  const double x = theta / t;
  gsl_sf_result d1;
  const int status = gsl_sf_debye_1_e(x, &d1);
  // Any status other than success becomes a CException that carries x and GSL's message.
  if (status != GSL_SUCCESS) {
    THROW_CEXCEPTION("DebyeFullCalor: Debye function D1(%g) failed: %s", x, gsl_strerror(status));
  }
  return t * (d1.val + x / 4.0) * perTheta2M;
}

// Each destructor reports its class name and kCalorVersion through printTrace.
CDebyeCalor::~CDebyeCalor() { printTrace("CDebyeCalor", kCalorVersion); }

// getFunc hands over the argument callback of this model.
ParserFunc CDebyeCalor::getFunc() { return &debyeCalorArguments; }

void CDebyeCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  const OwnerRecords o = readOwner("DebyeCalor", OwnerNeeds::Wavelength, space);
  const ReducedVariable reduced = reducedVariableOf("DebyeCalor", space, o.wavelengthNm, ReducedUnit::PerAngstrom);
  // param(0) is Biso, the last script argument; Natoms and Ie enter only as their product.
  const double biso = param(0), scale = param(1) * param(2);
  // expm1 keeps precision where exp(x) - 1 would cancel: B = 0.5 A^2 and c = 0.1 /A give 2Bc^2 =
  // 0.01 and a value of about 0.01005 N Ie.
  fillPoints(y, b, reduced, [&](double c) { return std::expm1(2.0 * biso * c * c) * scale; });
}

CDebyeFullCalor::~CDebyeFullCalor() { printTrace("CDebyeFullCalor", kCalorVersion); }

ParserFunc CDebyeFullCalor::getFunc() { return &debyeFullCalorArguments; }

void CDebyeFullCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  const OwnerRecords o = readOwner("DebyeFullCalor", OwnerNeeds::Wavelength, space);
  const ReducedVariable reduced = reducedVariableOf("DebyeFullCalor", space, o.wavelengthNm, ReducedUnit::PerAngstrom);
  const bool weightForm = nrParams == 5;
  const int first = weightForm ? 1 : 0;  // the weight form has M as parameter 0
  // In the symbol form, the weight comes from the symbol that the argument callback stored.
  const double weight = weightForm ? param(0) : atomicWeight(atomSymbol);
  // debyeTwoB takes Theta before T, so param(first + 1) is passed first.
  const double twoB = debyeTwoB(param(first + 1), param(first), weight);
  const double scale = param(first + 2) * param(first + 3);
  fillPoints(y, b, reduced, [&](double c) { return std::expm1(twoB * c * c) * scale; });
}

CWarrenFullCalor::~CWarrenFullCalor() { printTrace("CWarrenFullCalor", kCalorVersion); }

ParserFunc CWarrenFullCalor::getFunc() { return &warrenFullCalorArguments; }

void CWarrenFullCalor::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  // Reflection is the strongest need, so readOwner has already thrown unless both the phase and
  // the peak are present; the dereferences below rely on that.
  const OwnerRecords o = readOwner("WarrenFullCalor", OwnerNeeds::Reflection, space);
  const ReducedVariable reduced = reducedVariableOf("WarrenFullCalor", space, o.wavelengthNm, ReducedUnit::PerNm);
  // Natoms enters as its magnitude, while Ie keeps its sign.
  const double scale = param(3) * std::fabs(param(2));
  const double bNm2 = kNm2PerA2 * std::fabs(param(1));
  const double d = std::fabs(param(0));
  const double a = o.phase->a->getValue();
  // A d of 0 makes sHkl infinite, and the finiteness test below catches it.
  const double sHkl = 1.0 / o.peak->d;
  const double mult = o.peak->multiplicity;
  // A smaller D raises qD: with a = 0.4 nm and D = 10 nm, the size term adds 0.001 /nm^3 to 3 /
  // (pi 0.064), about 14.9.
  const double qD = debyeCutoff(a, d);
  const double nearest = 1.0 / d;
  // A D, cell or d of 0 makes one of these infinite, and the NaN fill then replaces a window with
  // infinite bounds.
  if (!std::isfinite(qD) || !std::isfinite(nearest) || !std::isfinite(sHkl)) return fillNaN(y, b);
  // The shell weights need special functions, so they are built once for this reflection and
  // reused at every point of the window.
  const ShellSeries series = ShellSeries::warren(a, qD);
  const double firstOrder = 2.0 * qD * qD * kOneTwelfth * mult;

  // With c = s/2, the window spans s from sHkl - qD to sHkl + qD; for example, sHkl = 5 and qD = 3
  // give c from 1 to 4.
  fillWindow(y, b, reduced, (sHkl - qD) / 2.0, (sHkl + qD) / 2.0, [&](double c) {
    const double s = 2.0 * c;
    const double v = std::max(std::fabs(s - sHkl), nearest);  // held at 1/D at the reflection
    // Points on or beyond the cut-off sphere around the reflection contribute nothing.
    if (v >= qD) return 0.0;
    // t is dimensionless, nm^2 times nm^-2, and serves as the expansion variable of every order.
    const double t = 2.0 * bNm2 * c * c;
    const double ssHkl = s * sHkl;
    // The first order is ln(qD/v) times 2 qD^2 mult / 12, divided by s sHkl and multiplied by t;
    // with v held at 1/D or more, the logarithm stays finite.
    double sum = (std::log(qD) - std::log(v)) * firstOrder / ssHkl * t;
    const auto lattice = series.sums(v);
    // Each pass multiplies by t/n, so order 2 uses t^2/2 and order 5 uses t^5/120, each with its
    // own lattice[n - 2].
    double term = t;  // t^n / n!
    for (int n = 2; n <= kHighestOrder; ++n) {
      term *= t / n;
      sum += lattice[n - 2] * mult / (2.0 * ssHkl) * term;
    }
    // Orders 6 and above reuse the fifth-order lattice sum, weighted by the summed tail of t^n/n!.
    sum += higherOrderFactor(t) * lattice[kHighestOrder - 2] * mult / (2.0 * ssHkl);
    return sum * scale;
  });
}

CWarren1storderCalor000::~CWarren1storderCalor000() {
  printTrace("CWarren1storderCalor000", kCalorVersion);
}

ParserFunc CWarren1storderCalor000::getFunc() { return &warren1storderArguments; }

void CWarren1storderCalor000::compute(CVectorCOW& y, CBrowser* b) {
  const int space = b->getSpace();
  // Phase is needed only for the cell length a; no reflection is read.
  const OwnerRecords o = readOwner("Warren1storderCalor000", OwnerNeeds::Phase, space);
  const ReducedVariable reduced = reducedVariableOf("Warren1storderCalor000", space, o.wavelengthNm,
                                                          ReducedUnit::PerAngstrom);
  // k1 = (3/pi)^(2/3) / 3, the same on every call.
  const double k1 = std::cbrt(kThreeOverPi * kThreeOverPi) / 3.0;
  // A = 20 a is twice the cell length in A. The cut-off K1 > c^2 A compares c^2 (1/A^2) with
  // K1/A (1/A), so it is not dimensionally a sphere in c; it is kept as the model defines it
  // and is consistent because c is always in 1/A and a always in nm here.
  const double area = 20.0 * o.phase->a->getValue();
  // level = Ie k1 2 Biso Natoms / A^2; for example, a = 0.4 nm gives A = 8 and a divisor of 64.
  const double level = param(2) * k1 * (2.0 * param(0)) * param(1) / (area * area);
  // Points with c^2 A below k1 get level, and all others get 0.
  fillPoints(y, b, reduced, [&](double c) { return k1 > c * c * area ? level : 0.0; });
}

}  // namespace varn
