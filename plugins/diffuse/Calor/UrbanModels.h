// The Urban and Suortti models of thermal diffuse scattering around one reflection of a small
// fcc crystal: the surface term alone, the series with size factors plus the surface term (on
// the pattern's points or on the Fourier grid around the reflection), and the elastic variant.
#pragma once

#include "CalorModel.h"
#include "DebyeModels.h"

namespace varn {

// The surface term with the Debye cut-off. Parameters: p0 beta1, p1 Dmax, p2 Biso, p3 Natoms,
// p4 Ie.
class CUrbanSurfaceCalor : public CCalorY {
 public:
  ~CUrbanSurfaceCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// The line form of the surface term. Parameters as CUrbanSurfaceCalor.
class CUrbanLineCalor : public CCalorY {
 public:
  ~CUrbanLineCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// The series with size factors plus the surface term, times the cubic anisotropy factor.
// Parameters: p0 BB, p1 AA, p2 beta1, p3 Dmax, p4 Biso, p5 Natoms, p6 Ie.
class CUrbanFullCalor : public CCalorY {
 public:
  ~CUrbanFullCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// "Calor": the second script name of CUrbanFullCalor.
class CCalor : public CUrbanFullCalor {};

// CUrbanFullCalor on the owner's grid of distances x from the reflection (1/nm): the sine
// output holds the side s_hkl + x, the cosine output the side s_hkl - x. Parameters as
// CUrbanFullCalor.
class CCalorSuortti : public IFTestCS {
 public:
  ~CCalorSuortti() override;
  void onInit() override;
  int getDataKind() override;
  void getCacheParams(double*& key) override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override;

  int nrParams = 0;
};

// The series of the elastic model. Seven arguments: p0 Biso, p1 cl/ct, p2 cl, p3 box size,
// p4 Daverage, p5 Natoms, p6 Ie; eight: p0 Tcurr instead of Biso, the element in atomSymbol.
class CUrbanFullCalorNew : public CCalorY {
 public:
  ~CUrbanFullCalorNew() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

}  // namespace varn
