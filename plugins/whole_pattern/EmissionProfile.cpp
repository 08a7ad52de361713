// Emission profiles of the radiation components in Fourier space.
#include "EmissionProfile.h"

#include "CException.h"
#include "ComponentFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varn {

namespace {

// A width parameter below this is taken as no broadening at all.
constexpr double kNegligibleWidth = 1e-14;
// Wavelength widths are given in thousandths of the wavelength unit.
constexpr double kWidthUnit = 0.001;
// The emission lines are advanced by recurrences and recomputed exactly this often (relative
// rounding below 1e-13 between exact values).
constexpr int kExactEvery = 64;

double energyEv(const CWavelength& c) {
  const double v = c.value->getValue();
  return c.kind == kWavelengthNm ? kEnergyToWavelength / v : v;
}

double wavelengthNm(const CWavelength& c) {
  const double v = c.value->getValue();
  return c.kind == kWavelengthNm ? v : kEnergyToWavelength / v;
}

// A width parameter as an energy in eV.
double widthEv(const CWavelength& c, CParameter* width, double energy, double lambda) {
  const double w = width->getValue();
  if (w < kNegligibleWidth) return 0.0;
  return c.kind == kWavelengthNm ? energy * kWidthUnit * w / lambda : w;
}

}  // namespace

void checkRadiation(const std::vector<std::unique_ptr<CWavelength>>& components,
                    const PrimaryRadiation& primary) {
  if (components.empty()) {
    THROW_CEXCEPTION("Morlan: no radiation component (addWavelength or addEnergy) to place reflections with");
  }
  double sum = 0.0;
  for (const std::unique_ptr<CWavelength>& c : components) {
    const double v = c->value->getValue();
    if (!std::isfinite(v) || v <= 0.0) {
      THROW_CEXCEPTION("Morlan: %s of a radiation component must be positive, got %g",
                       c->kind == kWavelengthNm ? "wavelength" : "energy", v);
    }
    sum += c->irel->getValue();
  }
  if (!std::isfinite(sum) || sum <= 0.0 || !(primary.intensity > 0.0)) {
    THROW_CEXCEPTION("Morlan: the relative intensities of the radiation must add up to a positive "
                     "value (sum %g, primary %g)", sum, primary.intensity);
  }
}

std::vector<EmissionLine> emissionLines(const std::vector<std::unique_ptr<CWavelength>>& components,
                                        const PrimaryRadiation& primary, double dNm) {
  std::vector<EmissionLine> lines;
  lines.reserve(components.size());
  for (const std::unique_ptr<CWavelength>& c : components) {
    const double energy = energyEv(*c);
    const double lambda = wavelengthNm(*c);
    const double position = lambda / (primary.wavelengthNm * dNm);
    const double widthL = widthEv(*c, c->widthL, energy, lambda);
    const double widthG = widthEv(*c, c->widthG, energy, lambda);
    // Fourier transforms of unit-area profiles of FWHM G: Lorentzian exp(-pi G L),
    // Gaussian exp(-(pi G L)^2 / ln 16); G here is relative (G/E) times the position.
    // The breadth grows with |position|: a reflection placed at negative s (a negative cell
    // length) is damped like its mirror image instead of growing without bound.
    const double gaussRoot = std::numbers::pi * widthG * std::fabs(position) / energy;
    lines.push_back({c->irel->getValue() / primary.intensity, 1.0 / dNm - position,
                     std::numbers::pi * widthL * std::fabs(position) / energy,
                     gaussRoot * gaussRoot / std::log(16.0)});
  }
  return lines;
}

void fillEmission(fftw_complex* emission, int n, double lStepNm, const std::vector<EmissionLine>& lines) {
  for (int k = 0; k < n; ++k) emission[k][0] = emission[k][1] = 0.0;
  const double h = lStepNm;
  for (const EmissionLine& line : lines) {
    const double turn = 2.0 * std::numbers::pi * line.deltaPerNm;
    const double rotationCos = std::cos(turn * h), rotationSin = std::sin(turn * h);
    // From L_k to L_k+1 the damping exponent grows by aL h + aG h^2 (2k + 1).
    const double ratioGrowth = std::exp(-2.0 * line.gaussPerNm2 * h * h);
    for (int start = 0; start < n; start += kExactEvery) {
      // Exact values at the start of every block keep the rounding of the recurrences small.
      const double l = start * h;
      double amplitude = line.weight * std::exp(-(line.gaussPerNm2 * l + line.lorentzPerNm) * l);
      double ratio = std::exp(-line.lorentzPerNm * h - line.gaussPerNm2 * h * h * (2.0 * start + 1.0));
      double c = std::cos(turn * l), s = std::sin(turn * l);
      const int end = std::min(n, start + kExactEvery);
      for (int k = start; k < end; ++k) {
        emission[k][0] += amplitude * c;
        emission[k][1] += amplitude * s;
        const double nextC = c * rotationCos - s * rotationSin;
        s = c * rotationSin + s * rotationCos;
        c = nextC;
        amplitude *= ratio;
        ratio *= ratioGrowth;
      }
    }
  }
}

}  // namespace varn
