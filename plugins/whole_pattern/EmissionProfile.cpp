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

namespace {

// The state of one block's recurrences: amplitude, its step ratio, and the phase's cosine and sine.
struct BlockState {
  double amplitude, ratio, c, s;
};

BlockState blockStart(const EmissionLine& line, double h, double turn, int start) {
  // Exact values at the start of every block keep the rounding of the recurrences small.
  const double l = start * h;
  return {line.weight * std::exp(-(line.gaussPerNm2 * l + line.lorentzPerNm) * l),
          std::exp(-line.lorentzPerNm * h - line.gaussPerNm2 * h * h * (2.0 * start + 1.0)), std::cos(turn * l),
          std::sin(turn * l)};
}

inline void advance(BlockState& b, fftw_complex& target, double rotationCos, double rotationSin, double ratioGrowth) {
  target[0] += b.amplitude * b.c;
  target[1] += b.amplitude * b.s;
  const double nextC = b.c * rotationCos - b.s * rotationSin;
  b.s = b.c * rotationSin + b.s * rotationCos;
  b.c = nextC;
  b.amplitude *= b.ratio;
  b.ratio *= ratioGrowth;
}

}  // namespace

void fillEmission(fftw_complex* emission, int n, double lStepNm, const std::vector<EmissionLine>& lines) {
  for (int k = 0; k < n; ++k) emission[k][0] = emission[k][1] = 0.0;
  const double h = lStepNm;
  // Four blocks advance side by side: each block's recurrence is serial, four of them are not.
  constexpr int kSideBySide = 4;
  const int fullBlocks = n / kExactEvery;
  for (const EmissionLine& line : lines) {
    const double turn = 2.0 * std::numbers::pi * line.deltaPerNm;
    const double rotationCos = std::cos(turn * h), rotationSin = std::sin(turn * h);
    // From L_k to L_k+1 the damping exponent grows by aL h + aG h^2 (2k + 1).
    const double ratioGrowth = std::exp(-2.0 * line.gaussPerNm2 * h * h);
    int block = 0;
    for (; block + kSideBySide <= fullBlocks; block += kSideBySide) {
      BlockState state[kSideBySide];
      for (int b = 0; b < kSideBySide; ++b) state[b] = blockStart(line, h, turn, (block + b) * kExactEvery);
      for (int i = 0; i < kExactEvery; ++i) {
        for (int b = 0; b < kSideBySide; ++b) {
          advance(state[b], emission[(block + b) * kExactEvery + i], rotationCos, rotationSin, ratioGrowth);
        }
      }
    }
    for (int start = block * kExactEvery; start < n; start += kExactEvery) {
      BlockState state = blockStart(line, h, turn, start);
      const int end = std::min(n, start + kExactEvery);
      for (int k = start; k < end; ++k) advance(state, emission[k], rotationCos, rotationSin, ratioGrowth);
    }
  }
}

}  // namespace varn
