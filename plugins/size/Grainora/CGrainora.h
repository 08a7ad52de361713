// "Grainora": size broadening of crystallites of one shape whose sizes follow one distribution,
// as cosine Fourier coefficients A(L) on the whole-pattern model's grid of Fourier lengths.
#pragma once

#include "ComponentFrame.h"

#include <string>

namespace varn {

class IOwnerView;

class CGrainora final : public IFTestCS {
 public:
  static constexpr int kVersion = 6;
  static constexpr double kDefaultTolerance = 0.001;

  CGrainora() = default;
  ~CGrainora() override;

  void onInit() override;
  void onSetNrPoints(int n) override { nrPoints = n; }
  int getDataKind() override { return 1; }
  ParserFunc getFunc() override;
  void getCacheParams(double*& key) override { key = nullptr; }
  // C[i] = A(L_i) for the browser's Fourier lengths L_i; S = 0.
  void compute(CVectorCOW& C, CVectorCOW& S, CBrowser* b) override;

  // Writes the number density of the distribution to name (a path already mapped into the
  // session): 101 lines "x density" for lognormal and gamma, an empty file for the others.
  // Prints "CGrainora : Error saving distribution in <name>" when that fails.
  virtual void saveDistribution(const char* name);

  int domainCode = 0;
  int distributionCode = 0;
  int nrPoints = 0;
  double ext = 0.0;
  double H[4] = {1.0, 0.0, 0.0, 0.0};
  std::string outName;  // empty: no distribution file
  double tolerance = kDefaultTolerance;

 private:
  // The steps of compute, one per family of shapes; each writes c[0..count) and ends its series
  // early by filling the rest with zeros.
  void computeCylinderH(double* c, int count, CBrowser* b, const IOwnerView& owner);
  void computeCylinder(double* c, int count, CBrowser* b, const IOwnerView& owner);
  void computePolyhedron(double* c, int count, CBrowser* b);

  // The owner's view with a current reflection, or CException naming what the shape needs.
  const IOwnerView& reflectionOwner() const;
  // The angle between the cylinder axis and the current reflection for prisms and cylinders.
  double cylinderAngle(const IOwnerView& owner) const;
  // |M| and |V| of the current parameter values.
  double mean() const;
  double variance() const;
};

// The argument callback of "Grainora" (GrainoraArguments.cpp):
// Grainora(shape, distribution, mean, variance [, fifth [, sixth]]).
int readGrainoraArguments(IParser* parser);

}  // namespace varn
