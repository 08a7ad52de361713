// The whole-pattern line-profile model "Morlan": phases with their reflections and atoms,
// radiation components, and the component models attached to the places of the calculation.
#pragma once

#include "CVectorCOW.h"
#include "IFunction.h"
#include "OwnerView.h"
#include "WholePatternRecords.h"

#include <memory>
#include <vector>

namespace varn {

struct MorlanWorkspace;

constexpr int kDefaultFTSteps = 4096;
constexpr double kDefaultSMax = 9.0;   // 1/nm
constexpr int kMorlanDataKind = 1;

class CMorlan final : public IFunctionF, private IOwnerView {
 public:
  CMorlan();
  ~CMorlan() override;

  void onInit() override;
  void onSetNrPoints(int n) override;
  int getDataKind() override { return kMorlanDataKind; }
  void getCacheParams(double*& key) override;
  void compute(CVectorCOW& y, CBrowser* b) override;
  void loadCmd(IParser* parser) override;
  void unloadCmd(IParser* parser) override;
  // Answers the owner-view request of attached components; everything else as IFunctionF.
  void handleReq(void* request, void*& reply, int& length) override;

  // currentWavelength = the component with the largest Irel (the first of equal ones).
  void selectPrimaryWavelength();
  double getCurrentWavelength() const override;  // nm
  double getCurrentIntensity() const override;

  const IOwnerView* view() const { return this; }

  // d, s and theta of every reflection, and every phase's metric and volume, for wavelengthNm.
  void placeReflections(double wavelengthNm);

  // The record and option state that the commands build (see MorlanCommands.cpp).
  CPhase* currentPhase = nullptr;
  const CPeak* currentPeak = nullptr;
  std::vector<std::unique_ptr<CPhase>> phases;
  ModelList addList, mulList, mulAllList, addAllList, cycleMulList, cycleAddList, shiftList,
      shiftA0List, mulPeakList, shiftPeakList, convolveFourierList, convolveList;
  std::vector<std::unique_ptr<CWavelength>> wavelengths;
  int nrFTSteps = kDefaultFTSteps;
  double sMax = kDefaultSMax;
  bool patterson = false;
  bool killPeaks = false;
  bool runningsCorr = false;
  // Parts of an evaluation whose inputs did not change are taken from the last evaluations.
  bool reuseResults = true;
  double axisOrientation[3] = {1.0, 1.0, 1.0};
  int currentWavelength = 0;
  // Where the model's own dumps ("A_", "I_", "fourierC", "fourierS") go: the session's out
  // folder, taken from the interpreter's name mapping when the commands are loaded.
  std::string outFolder;

 private:
  // IOwnerView
  int getNrWavelengths() const override { return static_cast<int>(wavelengths.size()); }
  const CWavelength* getWavelength(int i) const override;
  const CPhase* getCurrentPhase() const override { return currentPhase; }
  const CPeak* getCurrentPeak() const override { return currentPeak; }
  const double* getAxisOrientation() const override { return axisOrientation; }

  void sizeAttachedModels(int nrPoints);
  void releaseAttachedModels();

  // Grids, transforms and work storage of the computation (MorlanCompute.cpp), built by
  // onSetNrPoints for the final nrFTSteps and sMax.
  std::unique_ptr<MorlanWorkspace> work;
};

}  // namespace varn
