// The records of the whole-pattern model that attached components may read through their
// owner view: a phase, a reflection, a radiation component and an atom.
#pragma once

#include "CParameter.h"
#include "ModelRef.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace varn {

// Unclassified values of the index classification fields.
constexpr int kUnclassifiedClass = -2;
constexpr int kUnclassifiedIndexSum = -255;
constexpr int kUnclassifiedIndexSumAbs = 255;

// Splitting kinds (CPhase::splitKind).
constexpr int kSplitNone = 0;
constexpr int kSplitFcc = 1;
constexpr int kSplitBcc = 2;
constexpr int kSplitHcp = 3;
constexpr int kSplitAll = 100;

// Crystal families (CPhase::crystalFamily).
constexpr int kFamilyNone = 0;
constexpr int kFamilyCubic = 1;
constexpr int kFamilyHexagonal = 2;

// One reflection, or a transient sub-reflection (a copy with other indices).
struct CPeak {
  double h = 0.0, k = 0.0, l = 0.0;
  double s = 0.0;                 // 1/nm; 0 when d is not positive
  double d = 0.0;                 // nm
  double theta = 0.0;             // rad, for the primary wavelength; 0 when undefined
  double positionOffset = 0.0;    // 1/nm, added to the position in s
  CParameter* intensity = nullptr;
  int multiplicity = 1;
  int mergedCount = 1;
  int nrSubReflections = 1;
  int sumClass = kUnclassifiedClass;
  int indexSum = kUnclassifiedIndexSum;
  int indexSumAbs = kUnclassifiedIndexSumAbs;
  int absClass = kUnclassifiedClass;
  std::optional<std::string> name;  // a named reflection writes its own profile file
};

struct CAtom {
  CParameter* x = nullptr;
  CParameter* y = nullptr;
  CParameter* z = nullptr;
  CParameter* occ = nullptr;
  CParameter* biso = nullptr;
  char type[6] = {};  // at most 5 characters of a scattering-factor table name
};

// Reciprocal-metric terms, in the order S11, S22, S33, S12, S23, S13.
using CellMetric = std::array<double, 6>;

struct CPhase {
  std::vector<std::unique_ptr<CAtom>> atoms;  // stable addresses: scripts hold them
  std::vector<std::unique_ptr<CPeak>> peaks;
  CParameter* a = nullptr;      // nm
  CParameter* b = nullptr;
  CParameter* c = nullptr;
  CParameter* alpha = nullptr;  // degrees
  CParameter* beta = nullptr;
  CParameter* gamma = nullptr;
  double volume = 0.0;          // nm^3, recomputed at every evaluation
  CellMetric metric{};
  ModelList convolveFourierList;
  ModelList convolveList;
  ModelList mulPeakList;
  int splitKind = kSplitNone;
  bool useLattice = true;
  double weight = 1.0;
  bool unitIntensity = false;
  bool useMultiplicity = false;
  int sinThetaFactor = 1;
  std::string latticeName = "None";
  int spaceGroup = 1;
  int crystalFamily = kFamilyNone;
};

// Radiation component kinds (CWavelength::kind).
constexpr int kWavelengthNm = 0;
constexpr int kEnergyEv = 1;
constexpr int kKindBeingBuilt = 255;

struct CWavelength {
  int kind = kKindBeingBuilt;
  CParameter* value = nullptr;
  CParameter* irel = nullptr;
  CParameter* widthL = nullptr;  // eV for an energy, thousandths of the wavelength otherwise
  CParameter* widthG = nullptr;
  // Width parameters the command made itself ("lWL", "eWG", ...): nobody else owns them.
  std::vector<std::unique_ptr<CParameter>> ownWidths;
};

}  // namespace varn
