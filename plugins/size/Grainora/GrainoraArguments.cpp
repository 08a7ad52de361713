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
  if (!hasCylinderAxisRule(phase->spaceGroup)) {
    return reportError(parser, shape == kShapeCylinder ? "Grainora: for cylinders only fcc, bcc, hcp allowed"
                                                       : "Grainora: for prisms only fcc, bcc, hcp allowed");
  }
  return 0;
}

}  // namespace

namespace {

// What the count and the two words decide about the remaining arguments.
struct CallForm {
  int n = 0;
  int shape = 0;
  int distribution = 0;
  bool fifthIsParameter = false;
  bool toleranceArgument = false;  // a cylinder's sixth argument is the integration tolerance
};

// The kinds of mean, variance and the optional arguments, tested without taking anything;
// nonzero after reporting.
int checkArguments(IParser* parser, CallForm& form) {
  if (!parser->isParameter(kMeanArg, false)) return reportError(parser, "Grainora arg 3: parameter (mean)");
  if (!parser->isParameter(kVarianceArg, false)) return reportError(parser, "Grainora par 4: parameter (variance)");
  if (form.shape == kShapeCylinder && form.distribution != kDistributionDelta && form.n == 4) {
    return reportError(parser, "Grainora: when using a distribution of cylinders, the h/w ratio need being specified");
  }
  if (needsAxisRule(form.shape, form.distribution) && checkPhase(parser, form.shape) != 0) return 1;

  form.fifthIsParameter = form.n >= 5 && parser->isParameter(kFifthArg, false);
  if (form.n >= 5 && !form.fifthIsParameter && !parser->isString(kFifthArg)) {
    return reportError(parser, "Grainora par 5: distribution output name");
  }
  form.toleranceArgument = form.n == 6 && form.shape == kShapeCylinder;
  if (form.n == 6 && !form.toleranceArgument && !parser->isString(kSixthArg)) {
    return reportError(parser, "Grainora par 6: distribution output name");
  }
  if (form.toleranceArgument && !parser->isNumber(kSixthArg, false)) {
    return reportError(parser, "Grainora par 6: number (integration tolerance)");
  }
  // Their computations read the third parameter: without it there is nothing to read.
  if (form.shape == kShapeCylinderH && !form.fifthIsParameter) {
    return reportError(parser, "Grainora: cylinderH needs the diameter as fifth argument");
  }
  if (isCylinderShape(form.shape) && form.distribution == kDistributionLognormal && !form.fifthIsParameter) {
    return reportError(parser, "Grainora: when using a distribution of cylinders, the h/w ratio need being specified");
  }
  return 0;
}

// Takes the arguments from the back into model: the sixth, the fifth, variance and mean.
int fillModel(IParser* parser, const CallForm& form, CGrainora* model) {
  double tolerance = CGrainora::kDefaultTolerance;
  std::string outName;
  if (form.n == 6) {
    if (form.toleranceArgument) {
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
  if (form.n >= 5) {
    if (form.fifthIsParameter) {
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

  // Only a complete call fills the model: a refused one leaves no file name to write at its end.
  model->domainCode = form.shape;
  model->distributionCode = form.distribution;
  model->tolerance = tolerance;
  model->outName = outName;
  for (CParameter* p : {mean, variance, third}) {
    if (p == nullptr) continue;
    p->setHardwareMin(0.0);
    model->addParam(p);
  }
  model->isotropic = form.shape == kShapeSphere;
  model->needSplitting = form.shape == kShapeCylinder || form.shape == kShapeCylinderH;
  return 0;
}

}  // namespace

int readGrainoraArguments(IParser* parser) {
  CallForm form;
  form.n = parser->getNrArgs();
  if (form.n < 4 || form.n > 6) return reportError(parser, "Grainora: expected 4, 5 or 6 arguments");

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
  form.shape = *shape;
  form.distribution = *distribution;
  if (checkArguments(parser, form) != 0) return 1;

  CGrainora* model = dynamic_cast<CGrainora*>(parser->getNewFunction());
  if (model == nullptr) {
    std::printf("Grainora !?!|?!|");
    return reportError(parser, "Grainora: no model object to fill");
  }
  return fillModel(parser, form, model);
}

}  // namespace varn
