// The peak-shift models: displacements of the 2theta axis in radians, from x, the point's
// 2theta in radians, and theta = x/2.
#pragma once

#include "AberrationModel.h"

namespace varn::aberrations {

// Script SpecimenDisplacement(Rg, d) gives -2 d cos(theta)/Rg, with d and Rg in one length unit.
class CSD final : public CAberrationModel {
 public:
  CSD();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script ZeroError(shift) gives the same shift at every point: the parameter times pi/180.
class CZE final : public CAberrationModel {
 public:
  CZE();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script Dispersion(W) gives 3 W tan^3(theta)/lambda^2, with lambda read from the owner on each
// compute.
class CDispersion final : public CAberrationModel {
 public:
  CDispersion();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script Transparency(Rg in mm, mu in 1/cm) gives -sin(2theta)/(2 mu Rg), after mu is turned into
// 1/mm.
class CTransparency final : public CAberrationModel {
 public:
  CTransparency();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script FlatSpecimen(alpha) gives -alpha^2/(6 tan theta), with alpha in degrees.
// TwoSollers(delta) uses tan(2theta) instead.
class CFlatSpecimen final : public CAberrationModel {
 public:
  CFlatSpecimen();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CTwoSollers final : public CAberrationModel {
 public:
  CTwoSollers();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script Refraction(r) gives -2 (1 - r) tan(theta).
class CRefraction final : public CAberrationModel {
 public:
  CRefraction();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// LaB6correction, LaB6fullcorrection and LaB6tancorrection take polynomial coefficients in
// degrees. The first two evaluate them at 2theta in degrees; the last uses powers of tan(theta),
// starting from -1.
class CLaB6correction final : public CAberrationModel {
 public:
  CLaB6correction();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CLaB6fullcorrection final : public CAberrationModel {
 public:
  CLaB6fullcorrection();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CLaB6tancorrection final : public CAberrationModel {
 public:
  CLaB6tancorrection();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script Sin(A, B, n) gives A sin^n(B x), and Cos(A, B, n) gives A cos^n(B x), at the point's x.
class CSin final : public CAberrationModel {
 public:
  CSin();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CCos final : public CAberrationModel {
 public:
  CCos();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script DebyeScherrerEccentricityV(Rg, e) gives e cos(2theta)/Rg. The H model gives e
// sin(2theta)/Rg.
class CDebyeScherrerEccentricityV final : public CAberrationModel {
 public:
  CDebyeScherrerEccentricityV();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

class CDebyeScherrerEccentricityH final : public CAberrationModel {
 public:
  CDebyeScherrerEccentricityH();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Script SpecimenDisplacementFIB(Rg, delta, alpha) gives the SpecimenDisplacement shift when alpha
// is nonzero, and 0 otherwise.
class CSpecimenDisplacementFIB final : public CAberrationModel {
 public:
  CSpecimenDisplacementFIB();
  void compute(CVectorCOW& y, CBrowser* b) override;
};

VARN_FUNCTION_DESC(CSDDesc, CSD, "SpecimenDisplacement");
VARN_FUNCTION_DESC(CZEDesc, CZE, "ZeroError");
VARN_FUNCTION_DESC(CDispersionDesc, CDispersion, "Dispersion");
VARN_FUNCTION_DESC(CTransparencyDesc, CTransparency, "Transparency");
VARN_FUNCTION_DESC(CFlatSpecimenDesc, CFlatSpecimen, "FlatSpecimen");
VARN_FUNCTION_DESC(CTwoSollersDesc, CTwoSollers, "TwoSollers");
VARN_FUNCTION_DESC(CRefractionDesc, CRefraction, "Refraction");
VARN_FUNCTION_DESC(CLaB6correctionDesc, CLaB6correction, "LaB6correction");
VARN_FUNCTION_DESC(CLaB6fullcorrectionDesc, CLaB6fullcorrection, "LaB6fullcorrection");
VARN_FUNCTION_DESC(CLaB6tancorrectionDesc, CLaB6tancorrection, "LaB6tancorrection");
VARN_FUNCTION_DESC(CSinDesc, CSin, "Sin");
VARN_FUNCTION_DESC(CCosDesc, CCos, "Cos");
VARN_FUNCTION_DESC(CDebyeScherrerEccentricityVDesc, CDebyeScherrerEccentricityV, "DebyeScherrerEccentricityV");
VARN_FUNCTION_DESC(CDebyeScherrerEccentricityHDesc, CDebyeScherrerEccentricityH, "DebyeScherrerEccentricityH");
VARN_FUNCTION_DESC(CSpecimenDisplacementFIBDesc, CSpecimenDisplacementFIB, "SpecimenDisplacementFIB");

}  // namespace varn::aberrations
