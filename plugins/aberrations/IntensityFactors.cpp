// The intensity-factor models but the elastic-model thermal factor: absorption and geometry
// factors of asymmetric, thin-film and transmission geometries, the Debye-Waller factor with a
// given B, and two intensity scales of a powder.
#include "IntensityFactors.h"

#include "CException.h"
#include "ThermalFactor.h"

#include <gsl/gsl_math.h>

#include <cmath>
#include <numbers>

namespace varn::aberrations {

namespace {

// Lengths t and f of the film and transmission geometries are given in micrometres and the
// absorption coefficient b in 1/cm: 1e-4 makes their product dimensionless.
constexpr double kMicrometreTimesPerCm = 0.0001;
// Below this the transmission exponent e = t b / cos(theta) is evaluated; above it the factor
// is 0, as exp(-50) is far below what a pattern can show.
constexpr double kExponentCutoff = 50.0;
constexpr double kEightPi = 25.132741228718345;
constexpr double kSixtyFourPi = 201.06192982974676;
// Toraya's factor is 1 where the angle or a slit height is this small.
constexpr double kToraya2Negligible = 0.00001;

int toraya1Arguments(IParser* parser) {
  static const char* const messages[] = {"Toraya1 arg 1: parameter (fixed incidence angle alpha)"};
  return parametersFromBack(parser, "Toraya1: expected 1 parameter (alpha)", messages);
}

int toraya2Arguments(IParser* parser) {
  static const char* const messages[] = {"Toraya2 arg 1: parameter (fixed incidence angle alpha)",
                                         "Toraya2 arg 2: parameter (Hca height of detector slit)",
                                         "Toraya2 arg 3: parameter (Hib height of incident beam)"};
  return parametersFromBack(parser, "Toraya2: expected 3 parameters (alpha, Hca, Hib)", messages);
}

int thermalParameterArguments(IParser* parser) {
  static const char* const messages[] = {"ThermalParameter: wrong parameter 1 (Biso in A^2)"};
  return parametersFromBack(parser, "ThermalParameter: wrong number of parameters (1 expected)", messages);
}

int thinFilmArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 2, kAnyCount, "ThinFilm: expected at least 2 parameters (a1, a2)");
}

int transmissionArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 2, 3, "Transmission: expected 2 or 3 parameters (b, t, psi)");
}

int frameTransmissionArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 3, 4, "FrameTransmission: expected 3 or 4 parameters (b, t, f, psi)");
}

int bathedTransmissionArguments(IParser* parser) {
  return parametersInScriptOrder(parser, 2, 3, "BathedTransmission: expected 2 or 3 parameters (b, t, psi)");
}

int iPowderWarrenArguments(IParser* parser) {
  static const char* const messages[] = {"IPowderWarren: wrong parameter 1 (M) nr of grains",
                                         "IPowderWarren: wrong parameter 2 (N) nr of atoms)",
                                         "IPowderWarren: wrong parameter 3 (Z) atoms/cell",
                                         "IPowderWarren: wrong parameter 4 (D average in nm) "};
  return parametersFromBack(parser, "IPowderWarren: expected 4 parameters (M,N,Z,Dave)", messages);
}

int iPowderArguments(IParser* parser) {
  static const char* const messages[] = {"IPowder: wrong parameter 1 (M) nr of grains",
                                         "IPowder: wrong parameter 2 (N) nr of atoms)",
                                         "IPowder: wrong parameter 3 (Z) atoms/cell"};
  return parametersFromBack(parser, "IPowder: expected 3 parameters (M,N,Z)", messages);
}

enum class Transmission { plain, frame, bathed };

// The transmission factor at x for absorption b (1/cm), thickness t (um) and frame f (um);
// tilt psi (rad) when the call gave one.
double transmissionFactor(Transmission kind, double b, double t, double f, bool hasPsi, double psi,
                          double x) {
  const double theta = x / 2.0;
  const double tb = kMicrometreTimesPerCm * t * b;
  if (hasPsi && psi != 0.0) {
    const double plus = std::cos(theta + psi), minus = std::cos(theta - psi);
    return (std::exp(-tb / plus) - std::exp(-tb / minus)) / ((1.0 - minus / plus) * b);
  }
  const double cosTheta = std::cos(theta);
  const double e = tb / cosTheta;
  if (e > kExponentCutoff) return 0.0;
  switch (kind) {
    case Transmission::plain: return std::exp(-e) * kMicrometreTimesPerCm * t / cosTheta;
    case Transmission::frame: return std::exp(-e) * kMicrometreTimesPerCm * f / cosTheta;
    case Transmission::bathed: return std::exp(-e);
  }
  return 0.0;
}

// The current phase's cell volume in nm^3, read through the owner.
double ownerCellVolume(const IOwnerView& view, const char* scriptName) {
  const CPhase* phase = view.getCurrentPhase();
  if (phase == nullptr) THROW_CEXCEPTION("%s: the whole-pattern model has no phase", scriptName);
  return phase->volume;
}

}  // namespace

CToraya1::CToraya1() : CAberrationModel({"CToraya1", CachePolicy::first, kSpaceTwoTheta, toraya1Arguments}) {}

void CToraya1::compute(CVectorCOW& y, CBrowser* b) {
  const double a = param(0) * kDegToRad;
  fillEachPoint(y, b, [&](double x) {
    if (x < a) return 0.0;  // the detector sits below the specimen surface
    return 2.0 * std::sin(x - a) / (std::sin(a) + std::sin(x - a));
  });
}

CToraya2::CToraya2() : CAberrationModel({"CToraya2", CachePolicy::firstThree, kSpaceTwoTheta, toraya2Arguments}) {}

void CToraya2::compute(CVectorCOW& y, CBrowser* b) {
  const double hib = param(0), hca = param(1), a = param(2) * kDegToRad;
  if (std::fabs(a) < kToraya2Negligible || std::fabs(hca) < kToraya2Negligible ||
      std::fabs(hib) < kToraya2Negligible) {
    fillEachPoint(y, b, [](double) { return 1.0; });
    return;
  }
  const double ratio = hca / hib * std::sin(a);
  const double beta = std::asin(ratio);
  // Without an angle at which the slit sees the whole beam no point has a factor: the
  // whole-pattern model stops at the first one instead of scaling by a made-up value.
  if (!std::isfinite(beta)) {
    fillEachPoint(y, b, [](double) { return GSL_NAN; });
    return;
  }
  fillEachPoint(y, b, [&](double x) {
    if (x <= beta + a || x >= 2.0 * std::numbers::pi - beta + a) return 1.0;
    return std::sin(x - a) / ratio;
  });
}

CFThermalParameter::CFThermalParameter()
    : CAberrationModel({"CFThermalParameter", CachePolicy::none, kSpaceS, thermalParameterArguments}) {}

void CFThermalParameter::compute(CVectorCOW& y, CBrowser* b) {
  const double bIsoA2 = param(0);
  const double lambdaNm = b->getSpace() == kSpaceTwoTheta ? ownerWavelength("ThermalParameter") : 0.0;
  const ReducedVariable c = thermalReducedVariable(b->getSpace(), lambdaNm, "ThermalParameter", ReducedUnit::PerAngstrom);
  fillEachPoint(y, b, [&](double x) {
    const double perAngstrom = c(x);
    return std::exp(-2.0 * bIsoA2 * perAngstrom * perAngstrom);
  });
}

CThinFilm::CThinFilm() : CAberrationModel({"CThinFilm", CachePolicy::none, kSpaceTwoTheta, thinFilmArguments}) {}

void CThinFilm::compute(CVectorCOW& y, CBrowser* b) {
  const double a1 = param(0), a2 = param(1);
  fillEachPoint(y, b, [&](double x) { return 1.0 - std::exp(-kMicrometreTimesPerCm * a1 * a2 / std::sin(x / 2.0)); });
}

CFTransmission::CFTransmission()
    : CAberrationModel({"CFTransmission", CachePolicy::none, kSpaceTwoTheta, transmissionArguments}) {}

void CFTransmission::compute(CVectorCOW& y, CBrowser* b) {
  const double absorption = param(0), t = param(1);
  const bool hasPsi = getNrParams() > 2;
  const double psi = paramOr(2, 0.0) * kDegToRad;
  fillEachPoint(y, b, [&](double x) { return transmissionFactor(Transmission::plain, absorption, t, 0.0, hasPsi, psi, x); });
}

CFFrameTransmission::CFFrameTransmission()
    : CAberrationModel({"CFFrameTransmission", CachePolicy::none, kSpaceTwoTheta, frameTransmissionArguments}) {}

void CFFrameTransmission::compute(CVectorCOW& y, CBrowser* b) {
  const double absorption = param(0), t = param(1), f = param(2);
  const bool hasPsi = getNrParams() > 3;
  const double psi = paramOr(3, 0.0) * kDegToRad;
  fillEachPoint(y, b, [&](double x) { return transmissionFactor(Transmission::frame, absorption, t, f, hasPsi, psi, x); });
}

CFBathedTransmission::CFBathedTransmission()
    : CAberrationModel({"CFBathedTransmission", CachePolicy::none, kSpaceTwoTheta, bathedTransmissionArguments}) {}

void CFBathedTransmission::compute(CVectorCOW& y, CBrowser* b) {
  const double absorption = param(0), t = param(1);
  const bool hasPsi = getNrParams() > 2;
  const double psi = paramOr(2, 0.0) * kDegToRad;
  fillEachPoint(y, b, [&](double x) { return transmissionFactor(Transmission::bathed, absorption, t, 0.0, hasPsi, psi, x); });
}

CIPowderWarren::CIPowderWarren()
    : CAberrationModel({"CIPowderWarren", CachePolicy::none, kNoSpace, iPowderWarrenArguments}) {}

void CIPowderWarren::compute(CVectorCOW& y, CBrowser* b) {
  const double dAverage = param(0), z = param(1), n = param(2), m = param(3);
  const double v = ownerCellVolume(ownerView("IPowderWarren"), "IPowderWarren");
  const double scale = 3.0 * m * n * dAverage / (kSixtyFourPi * v * z);
  fillEachPoint(y, b, [&](double) { return scale; });
}

CIPowder::CIPowder() : CAberrationModel({"CIPowder", CachePolicy::none, kNoSpace, iPowderArguments}) {}

void CIPowder::compute(CVectorCOW& y, CBrowser* b) {
  const double z = param(0), n = param(1), m = param(2);
  const double v = ownerCellVolume(ownerView("IPowder"), "IPowder");
  const double scale = 0.5 * m * n / (kEightPi * v * z);
  fillEachPoint(y, b, [&](double) { return scale; });
}

}  // namespace varn::aberrations
