// The Fourier transform of the radiation's emission profile for one reflection: one damped,
// phase-shifted line per radiation component, on the primary component's s scale.
#pragma once

#include "WholePatternRecords.h"

#include <fftw3.h>

#include <memory>
#include <vector>

namespace varn {

// The primary component of an evaluation.
struct PrimaryRadiation {
  double wavelengthNm;
  double intensity;  // its Irel: every component's weight is Irel / this
};

// Throws CException unless the radiation can place a reflection: at least one component, a
// positive finite value for each, a positive primary intensity and a positive intensity sum.
void checkRadiation(const std::vector<std::unique_ptr<CWavelength>>& components,
                    const PrimaryRadiation& primary);

// One component's line for a reflection of spacing dNm.
struct EmissionLine {
  double weight;        // Irel / I0
  double deltaPerNm;    // 1/d minus the component's position on the primary's s scale
  double lorentzPerNm;  // aL: the Lorentzian's damping per unit length
  double gaussPerNm2;   // aG: the Gaussian's damping per squared length
};

// The lines of every component, in list order.
std::vector<EmissionLine> emissionLines(const std::vector<std::unique_ptr<CWavelength>>& components,
                                        const PrimaryRadiation& primary, double dNm);

// emission_k = sum over lines of w exp(-(aG L_k + aL) L_k) exp(2 pi i delta L_k), k < n, on
// the lengths L_k = k lStepNm.
void fillEmission(fftw_complex* emission, int n, double lStepNm, const std::vector<EmissionLine>& lines);

}  // namespace varn
