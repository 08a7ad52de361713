// The Debye and Warren models of thermal diffuse scattering: the Debye form with a given or a
// Debye-temperature displacement parameter, Warren's series around one reflection of an fcc
// crystal, and the first-order scattering around the origin.
#pragma once

#include "CalorModel.h"

namespace varn {

constexpr int kCalorVersion = 1;

// Ie N (exp(2 B c^2) - 1), c in 1/A, B ("Biso") in A^2. Parameters: p0 Biso, p1 Natoms, p2 Ie.
class CDebyeCalor : public CCalorY {
 public:
  ~CDebyeCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// As CDebyeCalor with 2B from the Debye temperature, the temperature and the atomic weight.
// Symbol form: p0 T, p1 Theta, p2 Natoms, p3 Ie, the weight from atomSymbol; weight form:
// p0 M, p1 T, p2 Theta, p3 Natoms, p4 Ie.
class CDebyeFullCalor : public CCalorY {
 public:
  ~CDebyeFullCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// Warren's series of orders 1 to 5 and the remainder around the current reflection.
// Parameters: p0 Dmax (nm), p1 Biso (A^2), p2 Natoms, p3 Ie.
class CWarrenFullCalor : public CCalorY {
 public:
  ~CWarrenFullCalor() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// The first-order scattering around the origin: a constant inside the Debye sphere of the
// current phase. Parameters: p0 Biso, p1 Natoms, p2 Ie.
class CWarren1storderCalor000 : public CCalorY {
 public:
  ~CWarren1storderCalor000() override;
  ParserFunc getFunc() override;
  void compute(CVectorCOW& y, CBrowser* b) override;
};

// 2B in A^2 of the Debye model: T (D1(Theta/T) + Theta/(4T)) 12 h^2 / (Theta^2 m k_B), with
// its zero-temperature limit at T = 0. Temperatures in K, weight in g/mol.
double debyeTwoB(double thetaK, double temperatureK, double atomicWeight);

}  // namespace varn
