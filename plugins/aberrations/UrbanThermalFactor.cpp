// The Debye-Waller factor of a small face-centred cubic crystallite whose displacement
// coefficient B follows from the elastic model shared with the thermal diffuse scattering
// library.
#include "IntensityFactors.h"

#include "ThermalFactor.h"
#include "UrbanDisplacement.h"

#include <cmath>
#include <memory>

namespace varn::aberrations {

namespace {

// Six numeric parameters plus the atom symbol, which is the last script argument.
constexpr int kUrbanArgumentCount = 7;

int urbanArguments(IParser* parser) {
  static const char* const messages[] = {
      "ThermalParameterUrbanfcc arg 1: parameter (N atoms)",
      "ThermalParameterUrbanfcc arg 2: parameter (Daverage)",
      "ThermalParameterUrbanfcc arg 3: parameter (box size)",
      "ThermalParameterUrbanfcc arg 4: parameter (cl)",
      "ThermalParameterUrbanfcc arg 5: parameter (cl/ct)",
      "ThermalParameterUrbanfcc arg 6: parameter (Tcurr)"};
  // The count is checked before anything is read, so messages[k] below stays in range for k < 6.
  const int n = parser->getNrArgs();
  if (n != kUrbanArgumentCount) {
    return reportError(parser,
                       "ThermalParameterUrbanfcc: expected 7 parameters (Natoms, Daverage, box size, cl, "
                       "cl/ct, Tcurr, atom)");
  }
  for (int k = 0; k < kUrbanArgumentCount - 1; ++k) {
    if (checkParameter(k, parser, messages[k])) return 1;
  }
  // The atom must be a string; a number in this place is reported as an error.
  if (!parser->isString(kUrbanArgumentCount - 1)) {
    return reportError(parser, "ThermalParameterUrbanfcc arg 7: parameter (atom specie)");
  }
  // The callback belongs to this class: the kernel runs it with the object it just made.
  auto* model = static_cast<CFThermalParameterUrbanfcc*>(parser->getNewFunction());
  // A null new function stops the callback before atomSymbol is written.
  if (model == nullptr) return reportError(parser, "ThermalParameterUrbanfcc !?!|?!|");
  // unique_ptr<char[]> owns the returned buffer and deletes it with delete[] on every return
  // below, including the error return.
  std::unique_ptr<char[]> symbol{parser->getString(parser->getNrArgs() - 1)};
  // Writes straight into the new model's atomSymbol, which compute later hands to atomicWeight. An
  // unknown symbol is reported before any parameter is taken.
  if (!lookupAtomSymbol(symbol.get(), model->atomSymbol)) {
    return reportError(parser, "ThermalParameterUrbanfcc: atomic type not recognised");
  }
  // Taken back to front, so compute reads Tcurr at 0 and Natoms at 5.
  takeParametersFromBack(parser, model, kUrbanArgumentCount - 1);
  return 0;
}

}  // namespace

CFThermalParameterUrbanfcc::CFThermalParameterUrbanfcc()
    : CAberrationModel({"CFThermalParameterUrbanfcc", CachePolicy::none, kSpaceS, urbanArguments}) {}

void CFThermalParameterUrbanfcc::compute(CVectorCOW& y, CBrowser* b) {
  const double temperatureK = param(0), clOverCt = param(1), clMps = param(2), boxNm = param(3),
               dAverageNm = param(4), natoms = param(5);
  // Every input is passed as its magnitude, so a refinement that drives one negative still hands a
  // positive value to the elastic model.
  const double bNm2 = urbanDisplacementNm2(std::fabs(natoms), std::fabs(dAverageNm), std::fabs(boxNm),
                                           std::fabs(clMps), std::fabs(clOverCt), std::fabs(temperatureK),
                                           atomicWeight(atomSymbol));
  // The wavelength is read only for 2theta points; other axis kinds pass 0, which
  // thermalReducedVariable does not read for them.
  const double lambdaNm = b->getSpace() == kSpaceTwoTheta ? ownerWavelength("ThermalParameterUrbanfcc") : 0.0;
  const ReducedVariable c =
      thermalReducedVariable(b->getSpace(), lambdaNm, "ThermalParameterUrbanfcc", ReducedUnit::PerNm);
  // B = 0.005 and s = 5 in 1/nm give exp(-2 x 0.005 x 25) = exp(-0.25) = 0.78.
  fillEachPoint(y, b, [&](double x) {
    const double perNm = c(x);
    return std::exp(-2.0 * bNm2 * perNm * perNm);
  });
}

}  // namespace varn::aberrations
