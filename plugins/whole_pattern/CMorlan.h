// The whole-pattern line-profile model "Morlan": phases with their reflections and atoms,
// radiation components, and the component models attached to the places of the calculation.
#pragma once

#include "CVectorCOW.h"
#include "FftwPlans.h"
#include "IFunction.h"
#include "OwnerView.h"
#include "WholePatternRecords.h"

#include <memory>
#include <vector>

namespace varn {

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

  void placeReflections(double wavelengthNm);
  void sizeAttachedModels(int nrPoints);
  void releaseAttachedModels();

  // Grids, transform storage and per-evaluation vectors, built by onSetNrPoints for the final
  // nrFTSteps N, sMax and kept-point count f.
  struct WorkStorage {
    WorkStorage(int steps, int points);
    int steps;                         // N
    int points;                        // f
    double lStep = 0.0;                // nm
    double sStep = 0.0;                // 1/nm, D
    std::vector<double> lGrid;         // N
    std::vector<double> sGrid;         // 2N: +i D, then the negative offsets wrapped to the end
    FftComplexes phaseFT, emission, profileFT, convolveFT;  // N + 1 each
    FftReals convolveIn, profile;      // 2N each
    FftPlan forward, inverse;
    CVectorCOW c, s;                   // N: coefficients of coefficient models
    CVectorCOW yTemp;                  // f: values of y models
    CVectorCOW cycleAcc, cycleTotal;   // f
    std::vector<double> x, sPoint, peakAtPoints, contribution, peakSum;  // f
  };

  // The steps of one evaluation (MorlanCompute.cpp).
  struct Pass;
  void shiftAbscissae(Pass& pass);
  void computePointPositions(Pass& pass);
  void phasePass(Pass& pass, CPhase& phase, int ph);
  void reflectionPass(Pass& pass, CPhase& phase, CPeak& reflection, int ph, int pk);
  void reflectionPipeline(Pass& pass, CPhase& phase, const CPeak& sub, int total, int ph, int pk);
  void buildEmission(const CPeak& sub, double lambda0, double intensity0);
  void applyCoefficientModels(Pass& pass, CPhase& phase, const CPeak& sub, int ph, int pk);
  void applyConvolveModels(Pass& pass, const ModelList& list);
  double profileAt(double t) const;
  void combineTerms(Pass& pass, CVectorCOW& y);

  std::unique_ptr<WorkStorage> work;
};

}  // namespace varn
