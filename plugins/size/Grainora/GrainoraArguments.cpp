// The argument callback of "Grainora": shape and distribution words from the front, then the
// optional tolerance or file name, the optional third parameter, variance and mean from the back.
#include "CGrainora.h"

#include "CParameter.h"
#include "CrystalShapes.h"
#include "OutputNames.h"
#include "OwnerView.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace varn {

namespace {

// Argument positions once the two words are taken.
constexpr int kMeanArg = 0;
constexpr int kVarianceArg = 1;
constexpr int kFifthArg = 2;
constexpr int kSixthArg = 3;

constexpr int kSpaceGroupFcc = 225;
constexpr int kSpaceGroupBcc = 229;
constexpr int kSpaceGroupHcp = 194;

bool isCylinderShape(int shape) { return shape == kShapeCylinder || shape == kShapePrism; }

// Prisms and cylinders take their axis from the phase they are attached to.
bool needsAxisRule(int shape, int distribution) {
  if (shape == kShapeCylinder) return true;
  return shape == kShapePrism &&
         (distribution == kDistributionDelta || distribution == kDistributionLognormal);
}

// A word argument at index 0 looked up in table; reports and returns nothing when it fails.
std::optional<int> takeWord(IParser* parser, const ShapeName* table, const char* notAString,
                            const char* notRecognised) {
  if (!parser->isString(0)) {
    reportError(parser, notAString);
    return std::nullopt;
  }
  std::unique_ptr<char[]> word{parser->getString(0)};
  const std::optional<int> code = lookupShapeName(table, word.get());
  if (!code) reportError(parser, notRecognised);
  return code;
}

// The session path of the name argument at the back, or nothing after reporting message.
std::optional<std::string> takeOutputName(IParser* parser, const char* message) {
  std::unique_ptr<char[]> name{parser->getString(parser->getNrArgs() - 1)};
  std::optional<std::string> path = mapOutputName(parser, name.get());
  if (!path) reportError(parser, message);
  return path;
}

// The phase rule of prisms and cylinders; nonzero after reporting.
int checkPhase(IParser* parser, int shape) {
  const IOwnerView* view = currentModelView(parser);
  const CPhase* phase = view != nullptr ? view->getCurrentPhase() : nullptr;
  if (phase == nullptr) {
    return reportError(parser, shape == kShapeCylinder
                                   ? "Grainora: cylinders need a phase: call loadData with a Morlan model and addPhase first"
                                   : "Grainora: prisms need a phase: call loadData with a Morlan model and addPhase first");
  }
  if (phase->spaceGroup != kSpaceGroupHcp && phase->spaceGroup != kSpaceGroupFcc &&
      phase->spaceGroup != kSpaceGroupBcc) {
    return reportError(parser, shape == kShapeCylinder ? "Grainora: for cylinders only fcc, bcc, hcp allowed"
                                                       : "Grainora: for prisms only fcc, bcc, hcp allowed");
  }
  return 0;
}

}  // namespace

int readGrainoraArguments(IParser* parser) {
  const int n = parser->getNrArgs();
  if (n < 4 || n > 6) return reportError(parser, "Grainora: expected 4, 5 or 6 arguments");

  const std::optional<int> shape = takeWord(parser, domainShapeTable, "Grainora arg 1: string (domain shape)",
                                            "Grainora arg 1: domain shape not recognised");
  if (!shape) return 1;
  const std::optional<int> distribution =
      takeWord(parser, distributionShapeTable, "Grainora arg 2: string (distribution shape)",
               "Grainora arg 2: distribution shape not recognised");
  if (!distribution) return 1;
  if (*distribution == kDistributionGeneralisedGamma) {
    return reportError(parser, "Grainora arg 2: the generalised gamma distribution has no formula "
                               "(use delta, lognormal, york or gamma)");
  }

  if (!parser->isParameter(kMeanArg, false)) return reportError(parser, "Grainora arg 3: parameter (mean)");
  if (!parser->isParameter(kVarianceArg, false)) return reportError(parser, "Grainora par 4: parameter (variance)");
  if (*shape == kShapeCylinder && *distribution != kDistributionDelta && n == 4) {
    return reportError(parser, "Grainora: when using a distribution of cylinders, the h/w ratio need being specified");
  }
  if (needsAxisRule(*shape, *distribution) && checkPhase(parser, *shape) != 0) return 1;

  const bool fifthIsParameter = n >= 5 && parser->isParameter(kFifthArg, false);
  if (n >= 5 && !fifthIsParameter && !parser->isString(kFifthArg)) {
    return reportError(parser, "Grainora par 5: distribution output name");
  }
  const bool tolerancesArgument = n == 6 && *shape == kShapeCylinder;
  if (n == 6 && !tolerancesArgument && !parser->isString(kSixthArg)) {
    return reportError(parser, "Grainora par 6: distribution output name");
  }
  if (tolerancesArgument && !parser->isNumber(kSixthArg, false)) {
    return reportError(parser, "Grainora par 6: number (integration tolerance)");
  }
  // The computations below read the third parameter; without it they have nothing to read.
  if (*shape == kShapeCylinderH && !fifthIsParameter) {
    return reportError(parser, "Grainora: cylinderH needs the diameter as fifth argument");
  }
  if (isCylinderShape(*shape) && *distribution == kDistributionLognormal && !fifthIsParameter) {
    return reportError(parser, "Grainora: when using a distribution of cylinders, the h/w ratio need being specified");
  }

  CGrainora* model = dynamic_cast<CGrainora*>(parser->getNewFunction());
  if (model == nullptr) {
    std::printf("Grainora !?!|?!|");
    return reportError(parser, "Grainora: no model object to fill");
  }

  double tolerance = CGrainora::kDefaultTolerance;
  std::string outName;
  if (n == 6) {
    if (tolerancesArgument) {
      tolerance = parser->getNumber(parser->getNrArgs() - 1);
      if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
        return reportError(parser, "Grainora par 6: the integration tolerance must be above 0");
      }
    } else {
      std::optional<std::string> path =
          takeOutputName(parser, "Grainora par 6: distribution output name must be a plain file name");
      if (!path) return 1;
      outName = *path;
    }
  }
  CParameter* third = nullptr;
  if (n >= 5) {
    if (fifthIsParameter) {
      third = parser->getParameter(parser->getNrArgs() - 1);
    } else {
      std::optional<std::string> path =
          takeOutputName(parser, "Grainora par 5: distribution output name must be a plain file name");
      if (!path) return 1;
      outName = *path;  // the fifth argument's name wins over the sixth's
    }
  }
  CParameter* variance = parser->getParameter(parser->getNrArgs() - 1);
  CParameter* mean = parser->getParameter(parser->getNrArgs() - 1);

  model->domainCode = *shape;
  model->distributionCode = *distribution;
  model->tolerance = tolerance;
  model->outName = outName;
  for (CParameter* p : {mean, variance, third}) {
    if (p == nullptr) continue;
    p->setHardwareMin(0.0);
    model->addParam(p);
  }
  model->isotropic = *shape == kShapeSphere;
  model->needSplitting = *shape == kShapeCylinder || *shape == kShapeCylinderH;
  return 0;
}

}  // namespace varn
