// The argument callback of "Nivo": counts and kinds first, then everything taken from the back,
// then the shape words looked up and the parameters added in script order.
#include "CNivo.h"

#include "ComponentFrame.h"
#include "CrystalShapes.h"
#include "NivoForms.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace varn {

namespace {

const char* const kMissingObject = "Nivo: wrong fNivo !?!|?!|";

// Script arguments 4 to 7, by their parser index.
struct Fixed {
  int index;
  const char* message;
};
const Fixed kFixedParameters[] = {
    {3, "Nivo arg 4: parameter (mean)"},
    {4, "Nivo arg 5: parameter (variance)"},
    {5, "Nivo par 6: parameter (Delta D)"},
    {6, "Nivo par 7: parameter (Dmax)"},
};
constexpr int kFirstExtraIndex = 7;  // parser index of script argument 8

bool checkCommonArguments(IParser* parser) {
  const auto failed = [parser](bool ok, const char* message) {
    if (!ok) reportError(parser, message);
    return !ok;
  };
  if (failed(parser->isParameter(0, false), "Nivo arg 1: (scale)") ||
      failed(parser->isString(1), "Nivo arg 2: string (domain shape)") ||
      failed(parser->isString(2), "Nivo arg 3: string (distribution shape)")) {
    return false;
  }
  for (const Fixed& f : kFixedParameters) {
    if (checkParameter(f.index, parser, f.message)) return false;
  }
  return true;
}

bool checkExtra(IParser* parser, const NivoForm& form, std::size_t position) {
  const int index = kFirstExtraIndex + static_cast<int>(position);
  char message[96];
  std::snprintf(message, sizeof message, "Nivo arg %d: parameter (%s)", index + 1, form.extras[position]);
  return !checkParameter(index, parser, message);
}

bool checkFormArguments(IParser* parser, const NivoForm& form) {
  const std::size_t n = form.extras.size();
  if (form.lastCheckedFirst && !checkExtra(parser, form, n - 1)) return false;
  const std::size_t inOrder = form.lastCheckedFirst ? n - 1 : n;
  for (std::size_t position = 0; position < inOrder; ++position) {
    if (!checkExtra(parser, form, position)) return false;
  }
  return true;
}

// The arguments as taken from the back: parameters in script order, scale first.
struct Taken {
  std::vector<CParameter*> parameters;
  std::unique_ptr<char[]> domainShape;
  std::unique_ptr<char[]> distributionShape;
};

Taken takeFromBack(IParser* parser) {
  const int count = parser->getNrArgs();
  Taken taken;
  taken.parameters.resize(count - 2);
  for (int index = count - 1; index >= 3; --index) taken.parameters[index - 2] = parser->getParameter(index);
  taken.distributionShape.reset(parser->getString(2));  // ours now
  taken.domainShape.reset(parser->getString(1));
  taken.parameters[0] = parser->getParameter(0);
  return taken;
}

}  // namespace

int nivoArguments(IParser* parser) {
  const NivoForm* form = findNivoForm(parser->getNrArgs());
  if (form == nullptr) return reportError(parser, kNivoCountMessage);
  if (!checkCommonArguments(parser) || !checkFormArguments(parser, *form)) return 1;

  // The kernel always runs a callback with its new object; without one, fail the call rather
  // than the kernel.
  auto* nivo = static_cast<CNivo*>(parser->getNewFunction());
  if (nivo == nullptr) {
    std::printf("%s", kMissingObject);
    return reportError(parser, kMissingObject);
  }

  Taken taken = takeFromBack(parser);
  const auto domain = findDomainShape(taken.domainShape.get());
  if (!domain) return reportError(parser, "Nivo: wrong cShape !?!?!?!?");
  const auto distribution = findDistributionShape(taken.distributionShape.get());
  if (!distribution) return reportError(parser, "Nivo: wrong dShape !?!?!?!?");

  nivo->cShape = *domain;
  nivo->dShape = *distribution;
  nivo->form = form;
  for (CParameter* p : taken.parameters) nivo->addParam(p);
  if (const std::string problem = nivo->problem(); !problem.empty()) {
    return reportError(parser, problem.c_str());
  }
  return 0;
}

}  // namespace varn
