// The shared routines of the component plug-ins.
#include "ComponentFrame.h"

#include "OwnerView.h"

#include <cstdio>

namespace varn {

// Carries out the argument, wavelength, trace and descriptor helpers shared by the component
// plug-ins. The argument takers always read index getNrArgs() - 1. reportError returns 1, so a
// handler can return its result directly.
IFTestCS::IFTestCS() = default;
IFTestCS::~IFTestCS() = default;

int reportError(IParser* parser, const char* message) {
  parser->setError()->pushString(message);
  return 1;
}

bool checkParameter(int i, IParser* parser, const char* message) {
  // Returns false when the argument is usable. Returning true tells the handler to stop, with the
  // error already set.
  if (parser->isParameter(i, false)) return false;
  reportError(parser, message);
  return true;
}

CParameter* takeLastParameter(IParser* parser) { return parser->getParameter(parser->getNrArgs() - 1); }

std::unique_ptr<char[]> takeLastString(IParser* parser) {
  return std::unique_ptr<char[]>{parser->getString(parser->getNrArgs() - 1)};
}

void takeParametersFromBack(IParser* parser, IFunction* model, int count) {
  // The model's parameter 0 is the last argument, parameter 1 the one before it, and so on.
  for (int taken = 0; taken < count; ++taken) model->addParam(takeLastParameter(parser));
}

double getCurrentWavelength(IFunctionF* owner) {
  const IOwnerView* view = ownerViewOf(owner);
  // Without an owner view the result is 0.0, so callers must read 0 as no wavelength.
  return view == nullptr ? 0.0 : view->getCurrentWavelength();
}

void printTrace(const char* className, int version) {
  std::printf("%s v.%i ", className, version);
}

IClassDesc* describeClass(const DescMaker* makers, int count, int i) {
  // Keeps the exported getClassDesc from indexing past the maker table.
  if (i < 0 || i >= count) return nullptr;
  return makers[i]();
}

}  // namespace varn
