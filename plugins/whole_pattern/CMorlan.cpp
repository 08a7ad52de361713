// The whole-pattern model object: records, primary wavelength, owner view, grids and lifetime.
#include "CMorlan.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentFrame.h"
#include "EvaluationReuse.h"
#include "Geometry.h"
#include "ModelKind.h"
#include "MorlanWorkspace.h"

#include <cstdio>

namespace varn {

CMorlan::CMorlan() = default;

CMorlan::~CMorlan() {
  // Attached models go first, so that their traces come before this model's own line.
  releaseAttachedModels();
  // The records and the workspace go next, all before the closing trace.
  phases.clear();
  wavelengths.clear();
  work.reset();
  std::printf("CMorlan ");
}

void CMorlan::releaseAttachedModels() {
  // Only the twelve model-wide lists are cleared here; each phase's own lists are not touched.
  for (ModelList* list : {&addList, &mulList, &mulAllList, &addAllList, &cycleMulList,
                          &cycleAddList, &shiftList, &shiftA0List, &mulPeakList, &shiftPeakList,
                          &convolveFourierList, &convolveList}) {
    list->clear();
  }
}

void CMorlan::onInit() {
  // Takes no script parameters and resets the Fourier grid and option flags to their defaults.
  // reuseResults and currentWavelength are left as they are.
  requireNrParams("Morlan", 0, 0);  // everything it reads comes through its commands
  nrFTSteps = kDefaultFTSteps;
  sMax = kDefaultSMax;
  axisOrientation[0] = axisOrientation[1] = axisOrientation[2] = 1.0;
  patterson = false;
  killPeaks = false;
  runningsCorr = false;
}

void CMorlan::getCacheParams(double*& key) { key = nullptr; }  // the cache stays off

void CMorlan::handleReq(void* request, void*& reply, int& length) {
  if (isOwnerViewRequest(request)) {
    replyOwnerView(view(), reply, length);
    return;
  }
  // A reuse request switches reuseResults and answers with an empty reply. Any other request falls
  // through to IFunctionF.
  if (isReuseRequest(request)) {
    reuseResults = static_cast<const ReuseRequest*>(request)->enabled != 0;
    reply = nullptr;
    length = 0;
    return;
  }
  IFunctionF::handleReq(request, reply, length);
}

void CMorlan::selectPrimaryWavelength() {
  if (wavelengths.empty()) return;
  int best = 0;
  double bestIrel = wavelengths[0]->irel->getValue();
  for (int i = 1; i < static_cast<int>(wavelengths.size()); ++i) {
    const double irel = wavelengths[i]->irel->getValue();
    // Strict > keeps the earlier component on a tie: Irel values 1, 0.5, 1 pick index 0.
    if (irel > bestIrel) {
      best = i;
      bestIrel = irel;
    }
  }
  currentWavelength = best;
}

double CMorlan::getCurrentWavelength() const {
  // With no components the wavelength is 0, and getCurrentIntensity gives 1.
  if (wavelengths.empty()) return 0.0;
  const CWavelength& w = *wavelengths[currentWavelength];
  const double value = w.value->getValue();
  // A component not given in nm is taken as an energy and converted by kEnergyToWavelength /
  // value.
  return w.kind == kWavelengthNm ? value : kEnergyToWavelength / value;
}

double CMorlan::getCurrentIntensity() const {
  if (wavelengths.empty()) return 1.0;
  return wavelengths[currentWavelength]->irel->getValue();
}

const CWavelength* CMorlan::getWavelength(int i) const {
  // Out-of-range indices give null instead of indexing the vector.
  if (i < 0 || i >= static_cast<int>(wavelengths.size())) return nullptr;
  return wavelengths[i].get();
}

void CMorlan::placeReflections(double wavelengthNm) {
  for (const std::unique_ptr<CPhase>& phase : phases) {
    // The cell is rebuilt from the six current lattice values on every call, so refined values
    // reach d, s and theta of every reflection of the phase.
    const CellGeometry cell =
        computeCell(phase->a->getValue(), phase->b->getValue(), phase->c->getValue(),
                    phase->alpha->getValue(), phase->beta->getValue(), phase->gamma->getValue());
    phase->metric = cell.metric;
    phase->volume = cell.volume;
    for (const std::unique_ptr<CPeak>& peak : phase->peaks) {
      const ReflectionPlace place = placeReflection(cell, {peak->h, peak->k, peak->l}, wavelengthNm);
      peak->d = place.d;
      peak->s = place.s;
      peak->theta = place.theta;
    }
  }
}

// Profile-side lists get nrPoints. Both convolution lists, model-wide and per phase, get
// nrFTSteps, the Fourier grid length.
void CMorlan::sizeAttachedModels(int nrPoints) {
  auto size = [](const ModelList& list, int count) {
    for (const ModelRef& ref : list) ref.get()->setNrPoints(count);
  };
  for (const ModelList* list : {&addList, &mulList, &mulAllList, &addAllList, &cycleMulList,
                                &cycleAddList, &shiftList, &shiftA0List, &shiftPeakList,
                                &mulPeakList}) {
    size(*list, nrPoints);
  }
  size(convolveFourierList, nrFTSteps);
  size(convolveList, nrFTSteps);
  for (const std::unique_ptr<CPhase>& phase : phases) {
    size(phase->mulPeakList, nrPoints);
    size(phase->convolveFourierList, nrFTSteps);
    size(phase->convolveList, nrFTSteps);
  }
}

}  // namespace varn
