// The read-only view a component has of the whole-pattern model that attached it.
//
// Modules never link each other and never cast to a class of another module. The owner
// publishes this view through its IFunctionF::handleReq slot when asked with the
// owner-view request below; the component then reads through the view's virtual calls.
#pragma once

#include "WholePatternRecords.h"

class IFunction;
class IFunctionF;
class IParser;

namespace varn {

class IOwnerView {
 public:
  // Wavelength in nm the owner computes with: 0 with no radiation component.
  virtual double getCurrentWavelength() const = 0;
  // Relative intensity of the primary component: 1 with no radiation component.
  virtual double getCurrentIntensity() const = 0;
  virtual int getNrWavelengths() const = 0;
  virtual const CWavelength* getWavelength(int i) const = 0;
  // While the script runs: the phase added last (null before the first). During an evaluation:
  // the phase being computed.
  virtual const CPhase* getCurrentPhase() const = 0;
  // Only inside the per-phase and per-reflection passes of an evaluation; null otherwise.
  virtual const CPeak* getCurrentPeak() const = 0;
  // Reference direction h, k, l for splitting and cylinder-shaped crystallites.
  virtual const double* getAxisOrientation() const = 0;

 protected:
  ~IOwnerView() = default;
};

// The request an owner answers with its view: reply is a new[] block holding one
// const IOwnerView* (length sizeof(void*)).
struct OwnerViewRequest {
  char tag[24] = "varn.owner-view.1";
};

// True when request is an owner-view request.
bool isOwnerViewRequest(const void* request);

// Answers an owner-view request with view; what a whole-pattern model calls in handleReq.
void replyOwnerView(const IOwnerView* view, void*& reply, int& length);

// The view of owner, or null when owner is null or publishes none.
const IOwnerView* ownerViewOf(IFunctionF* owner);

// The view of the interpreter's current model (what an argument callback reads), or null.
const IOwnerView* currentModelView(IParser* parser);

}  // namespace varn
