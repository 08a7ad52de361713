// The intensity-factor models: a factor per point from x, the point's 2theta in radians
// (theta = x/2), or from the point's value on the browser's axis for the thermal factors.
#pragma once

#include "AberrationModel.h"

#include "ElementTable.h"

namespace varn::aberrations {

// Script Toraya1(alpha), with alpha in degrees. The factor is 0 where 2theta < alpha, and 2
// sin(2theta - alpha) / (sin alpha + sin(2theta - alpha)) elsewhere. For example, alpha = 10 and
// 2theta = 40 degrees give 2(0.5)/(0.174 + 0.5) = 1.48.
class CToraya1 final : public CAberrationModel {
 public:
  CToraya1();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script Toraya2(alpha, Hca, Hib), which compute reads back to front, with param(0) as Hib. If any
// of the three is below 0.00001 in size, every point gets 1. If Hca sin(alpha)/Hib falls outside
// [-1, 1], every point gets NaN.
class CToraya2 final : public CAberrationModel {
 public:
  CToraya2();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script ThermalParameter(Biso in A^2) gives exp(-2 B s^2), with s = sin(theta)/lambda in 1/A. So
// B = 1 and s = 0.3 give exp(-0.18) = 0.835.
class CFThermalParameter final : public CAberrationModel {
 public:
  CFThermalParameter();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CFThermalParameterUrbanfcc final : public CAberrationModel {
 public:
  CFThermalParameterUrbanfcc();
  void compute(CVectorCOW& y, CBrowser* b) override;
  // Zero-filled until urbanArguments fills it through lookupAtomSymbol. compute hands it to
  // atomicWeight, so it must be set before the first compute.
  char atomSymbol[kAtomSymbolSize] = {};  // set by the argument callback
};

class CThinFilm final : public CAberrationModel {
 public:
  CThinFilm();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Transmission, FrameTransmission and BathedTransmission all go through transmissionFactor. They
// take their parameters in script order: b, t, then f for the frame, and an optional tilt psi in
// degrees last.
class CFTransmission final : public CAberrationModel {
 public:
  CFTransmission();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CFFrameTransmission final : public CAberrationModel {
 public:
  CFFrameTransmission();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CFBathedTransmission final : public CAberrationModel {
 public:
  CFBathedTransmission();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script IPowderWarren(M, N, Z, Dave) gives the same value at every point: 3 M N Dave / (64 pi V
// Z), where V is the current phase's cell volume. It throws when the owner has no phase.
class CIPowderWarren final : public CAberrationModel {
 public:
  CIPowderWarren();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script IPowder(M, N, Z) gives the constant M N / (16 pi V Z), since 0.5/(8 pi) = 1/(16 pi).
class CIPowder final : public CAberrationModel {
 public:
  CIPowder();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

VARN_FUNCTION_DESC(CToraya1Desc, CToraya1, "Toraya1");
VARN_FUNCTION_DESC(CToraya2Desc, CToraya2, "Toraya2");
VARN_FUNCTION_DESC(CFThermalParameterDesc, CFThermalParameter, "ThermalParameter");
VARN_FUNCTION_DESC(CFThermalParameterUrbanfccDesc, CFThermalParameterUrbanfcc, "ThermalParameterUrbanfcc");
VARN_FUNCTION_DESC(CThinFilmDesc, CThinFilm, "ThinFilm");
VARN_FUNCTION_DESC(CFTransmissionDesc, CFTransmission, "Transmission");
VARN_FUNCTION_DESC(CFFrameTransmissionDesc, CFFrameTransmission, "FrameTransmission");
VARN_FUNCTION_DESC(CFBathedTransmissionDesc, CFBathedTransmission, "BathedTransmission");
VARN_FUNCTION_DESC(CIPowderWarrenDesc, CIPowderWarren, "IPowderWarren");
VARN_FUNCTION_DESC(CIPowderDesc, CIPowder, "IPowder");

}  // namespace varn::aberrations
