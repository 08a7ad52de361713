// One evaluation of the whole-pattern model: every reflection's profile is built in Fourier
// space from the emission profile and the coefficient models, transformed back to s, read at
// the data points, scaled and summed; the attached y models shift, multiply and add.
#include "CMorlan.h"

#include "CBrowser.h"
#include "CException.h"
#include "ComponentFrame.h"
#include "Dumps.h"
#include "Geometry.h"
#include "OutputNames.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <numeric>

namespace varn {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kLn16 = 2.772588722239781;             // ln 16
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kTwiceRadToDeg = 114.59155902616465;   // 2theta in degrees from theta
constexpr double kInvTwoPiTimesTen = 1.5915494309189535;
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kNoWidth = 1e-14;                      // widths below this are none
constexpr double kWavelengthWidthUnit = 0.001;          // wavelength widths: thousandths
constexpr int kSpaceTwoTheta = 0;
constexpr int kSpaceQ10 = 1;                            // q in 1/Angstrom: s = 10 q / 2 pi
constexpr int kSpaceQ = 2;                              // q in 1/nm: s = q / 2 pi
constexpr int kSpaceFourierL = 7;
constexpr int kSpaceS = 3;

using Complex = std::complex<double>;

Complex& at(fftw_complex* array, int k) { return reinterpret_cast<Complex*>(array)[k]; }

IFunctionY* yModel(const ModelRef& ref) { return static_cast<IFunctionY*>(ref.get()); }
IFunctionCS* csModel(const ModelRef& ref) { return static_cast<IFunctionCS*>(ref.get()); }
IFunctionV* valueModel(const ModelRef& ref) { return static_cast<IFunctionV*>(ref.get()); }

double widthAsEnergy(const CWavelength& w, CParameter* width, double energyEv, double wavelengthNm) {
  const double value = width->getValue();
  if (value < kNoWidth) return 0.0;
  if (w.kind == kWavelengthNm) return energyEv * kWavelengthWidthUnit * value / wavelengthNm;
  return value;
}

}  // namespace

// What one evaluation shares between its steps.
struct CMorlan::Pass {
  CBrowser* data = nullptr;
  int space = 0;
  double lambda0 = 0.0;
  double intensity0 = 1.0;
  std::vector<double> unshiftedX;  // the abscissae every y and value model is evaluated on
  std::unique_ptr<CBrowser> lBrowser, sBrowser, xBrowser;
  int convolveFourierFiles = 0;

  double givenPoint(int k) const { return data->getPoint(k)[0]; }
};

void CMorlan::compute(CVectorCOW& y, CBrowser* b) {
  if (!work || b->getNrPoints() != work->points) {
    THROW_CEXCEPTION("Morlan: evaluated at %d points but prepared for %d", b->getNrPoints(),
                     work ? work->points : 0);
  }
  if (wavelengths.empty()) {
    THROW_CEXCEPTION("Morlan: no radiation component (addWavelength or addEnergy) to place reflections with");
  }
  WorkStorage& w = *work;
  Pass pass;
  pass.data = b;
  pass.space = b->getSpace();
  selectPrimaryWavelength();
  pass.lambda0 = getCurrentWavelength();
  pass.intensity0 = getCurrentIntensity();
  if (!(pass.lambda0 > 0.0) || !std::isfinite(pass.lambda0) || !(pass.intensity0 != 0.0)) {
    THROW_CEXCEPTION("Morlan: the primary radiation component gives wavelength %g nm, intensity %g",
                     pass.lambda0, pass.intensity0);
  }

  for (int k = 0; k < w.points; ++k) {
    const double given = pass.givenPoint(k);
    w.x[k] = pass.space == kSpaceTwoTheta ? given * kDegToRad : given;
  }
  pass.unshiftedX = w.x;
  pass.lBrowser = std::make_unique<CBrowser>(1, w.steps, w.lGrid.data(), kSpaceFourierL);
  pass.sBrowser = std::make_unique<CBrowser>(1, w.steps, w.sGrid.data(), kSpaceS);
  pass.xBrowser = std::make_unique<CBrowser>(1, w.points, pass.unshiftedX.data(), pass.space);

  std::fill(w.peakSum.begin(), w.peakSum.end(), 0.0);
  for (int k = 0; k < w.points; ++k) w.cycleTotal[k] = 0.0;

  shiftAbscissae(pass);
  computePointPositions(pass);
  placeReflections(pass.lambda0);
  for (int ph = 1; ph <= static_cast<int>(phases.size()); ++ph) {
    CPhase& phase = *phases[ph - 1];
    phasePass(pass, phase, ph);
    for (int pk = 1; pk <= static_cast<int>(phase.peaks.size()); ++pk) {
      reflectionPass(pass, phase, *phase.peaks[pk - 1], ph, pk);
    }
  }
  currentPeak = nullptr;
  combineTerms(pass, y);
}

void CMorlan::shiftAbscissae(Pass& pass) {
  WorkStorage& w = *work;
  auto apply = [&](const ModelList& list, bool clamp) {
    for (const ModelRef& ref : list) {
      IFunctionY* model = yModel(ref);
      model->eval(w.yTemp, pass.xBrowser.get());
      for (int k = 0; k < w.points; ++k) {
        w.x[k] -= w.yTemp.get(k);
        if (clamp) w.x[k] = std::clamp(w.x[k], -kPi, kPi);
      }
      if (model->savefile()) {
        std::vector<double> given(w.points), value(w.points);
        for (int k = 0; k < w.points; ++k) {
          given[k] = pass.givenPoint(k);
          value[k] = w.yTemp.get(k);
        }
        writeColumns(model->getOutFile(), given.data(), value.data(), w.points);
      }
    }
  };
  apply(shiftList, true);
  apply(shiftA0List, false);
}

void CMorlan::computePointPositions(Pass& pass) {
  WorkStorage& w = *work;
  for (int k = 0; k < w.points; ++k) {
    const double given = pass.givenPoint(k);
    switch (pass.space) {
      case kSpaceTwoTheta:
        w.sPoint[k] = 2.0 * std::sin(w.x[k] / 2.0) / pass.lambda0;
        break;
      case kSpaceQ10:
        w.sPoint[k] = given * kInvTwoPiTimesTen;
        break;
      case kSpaceQ:
        w.sPoint[k] = given * kInvTwoPi;
        break;
      default:
        w.sPoint[k] = given;
        break;
    }
  }
}

// Evaluates a y model on the unshifted abscissae and writes its output file.
static void evalY(IFunctionY* model, CVectorCOW& out, CBrowser* xBrowser, CBrowser* data, int points) {
  model->eval(out, xBrowser);
  if (!model->savefile()) return;
  std::vector<double> given(points), value(points);
  for (int k = 0; k < points; ++k) {
    given[k] = data->getPoint(k)[0];
    value[k] = out.get(k);
  }
  writeColumns(model->getOutFile(), given.data(), value.data(), points);
}

static void writeCoefficients(const char* base, const CPeak& peak, int pk, int ph,
                              const std::vector<double>& lGrid, const CVectorCOW& values) {
  std::vector<double> v(lGrid.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = values.get(static_cast<int>(i));
  writeColumns(reflectionFileName(base, peak.h, peak.k, peak.l, pk, ph), lGrid.data(), v.data(),
               static_cast<int>(v.size()));
}

void CMorlan::phasePass(Pass& pass, CPhase& phase, int ph) {
  WorkStorage& w = *work;
  currentPhase = &phase;
  for (int k = 0; k < w.steps; ++k) at(w.phaseFT.get(), k) = 1.0;
  currentPeak = phase.peaks.empty() ? nullptr : phase.peaks.front().get();
  for (const ModelRef& ref : phase.convolveFourierList) {
    IFunctionCS* model = csModel(ref);
    if (!model->isIsotropic()) continue;
    model->eval(w.c, w.s, pass.lBrowser.get());
    for (int k = 0; k < w.steps; ++k) at(w.phaseFT.get(), k) *= Complex(w.c.get(k), w.s.get(k));
    if (currentPeak == nullptr) continue;
    if (model->savefileC()) writeCoefficients(model->getOutFileC(), *currentPeak, 1, ph, w.lGrid, w.c);
    if (model->savefileS()) writeCoefficients(model->getOutFileS(), *currentPeak, 1, ph, w.lGrid, w.s);
  }
}

void CMorlan::reflectionPass(Pass& pass, CPhase& phase, CPeak& reflection, int ph, int pk) {
  bool needSplit = false;
  for (const ModelList* list : {&convolveFourierList, &phase.convolveFourierList}) {
    for (const ModelRef& ref : *list) needSplit |= csModel(ref)->getNeedSplitting();
  }
  const Hkl hkl{reflection.h, reflection.k, reflection.l};
  reflection.multiplicity = phase.useMultiplicity ? powderMultiplicity(hkl, phase.crystalFamily) : 1;

  const SplitContext context{phase.splitKind,
                             phase.crystalFamily,
                             needSplit || !phase.useLattice,
                             {axisOrientation[0], axisOrientation[1], axisOrientation[2]},
                             phase.a->getValue(),
                             phase.c->getValue()};
  const std::vector<CPeak> subs = subReflections(reflection, context);
  reflection.nrSubReflections = static_cast<int>(subs.size());
  const int total = std::accumulate(subs.begin(), subs.end(), 0,
                                    [](int sum, const CPeak& p) { return sum + p.mergedCount; });
  for (const CPeak& sub : subs) {
    currentPeak = &sub;
    if (sub.intensity->getValue() == 0.0) continue;
    // A degenerate cell gives no position: the reflection has no place in the pattern.
    if (sub.d < 0.0) {
      std::printf("2theta %8.3f %8.3f %8.3f %8.3f\n", sub.theta * kTwiceRadToDeg, sub.h, sub.k, sub.l);
    }
    if (!(sub.d > 0.0) || !std::isfinite(sub.d)) continue;
    reflectionPipeline(pass, phase, sub, total, ph, pk);
  }
  currentPeak = nullptr;
}

void CMorlan::buildEmission(const CPeak& sub, double lambda0, double intensity0) {
  WorkStorage& w = *work;
  for (int k = 0; k < w.steps; ++k) at(w.emission.get(), k) = 0.0;
  const double d = sub.d;
  for (const std::unique_ptr<CWavelength>& component : wavelengths) {
    const double value = component->value->getValue();
    if (!(value > 0.0) || !std::isfinite(value)) continue;  // a component refined to nothing emits nothing
    const bool isEnergy = component->kind == kEnergyEv;
    const double energy = isEnergy ? value : kEnergyToWavelength / value;
    const double lambda = isEnergy ? kEnergyToWavelength / value : value;
    const double position = lambda / (lambda0 * d);   // on the primary's s scale
    const double delta = 1.0 / d - position;
    const double gl = widthAsEnergy(*component, component->widthL, energy, lambda);
    const double gg = widthAsEnergy(*component, component->widthG, energy, lambda);
    const double aL = kPi * gl * position / energy;
    const double aG = std::pow(kPi * gg * position / energy, 2) / kLn16;
    const double weight = component->irel->getValue() / intensity0;
    for (int k = 0; k < w.steps; ++k) {
      const double l = w.lGrid[k];
      at(w.emission.get(), k) += weight * std::exp(-(aG * l + aL) * l) *
                                  std::polar(1.0, 2.0 * kPi * delta * l);
    }
  }
}

void CMorlan::applyCoefficientModels(Pass& pass, CPhase& phase, const CPeak& sub, int ph, int pk) {
  WorkStorage& w = *work;
  auto multiply = [&] {
    for (int k = 0; k < w.steps; ++k) at(w.profileFT.get(), k) *= Complex(w.c.get(k), w.s.get(k));
  };
  int fileNumber = 0;
  for (const ModelRef& ref : convolveFourierList) {
    IFunctionCS* model = csModel(ref);
    model->eval(w.c, w.s, pass.lBrowser.get());
    if (model->savefileC()) {
      std::vector<double> v(w.steps);
      for (int k = 0; k < w.steps; ++k) v[k] = w.c.get(k);
      writeColumns(joinOutputPath(outFolder, modelWideCoefficientFileName(fileNumber++)),
                   w.lGrid.data(), v.data(), w.steps);
    }
    multiply();
  }
  bool wroteCosine = false, wroteSine = false;
  for (const ModelRef& ref : phase.convolveFourierList) {
    IFunctionCS* model = csModel(ref);
    if (model->isIsotropic()) continue;
    model->eval(w.c, w.s, pass.lBrowser.get());
    multiply();
    if (model->savefileC()) {
      writeCoefficients(model->getOutFileC(), sub, pk, ph, w.lGrid, w.c);
      wroteCosine = true;
    }
    if (model->savefileS()) {
      writeCoefficients(model->getOutFileS(), sub, pk, ph, w.lGrid, w.s);
      wroteSine = true;
    }
  }
  auto dumpTransform = [&](const char* base, bool imaginary) {
    std::vector<double> v(w.steps);
    for (int k = 0; k < w.steps; ++k) {
      const Complex value = at(w.profileFT.get(), k);
      v[k] = imaginary ? value.imag() : value.real();
    }
    writeColumns(joinOutputPath(outFolder, reflectionFileName(base, sub.h, sub.k, sub.l, pk, ph)),
                 w.lGrid.data(), v.data(), w.steps);
  };
  if (wroteCosine) dumpTransform("fourierC", false);
  if (wroteSine) dumpTransform("fourierS", true);
}

void CMorlan::applyConvolveModels(Pass& pass, const ModelList& list) {
  WorkStorage& w = *work;
  const int n = w.steps;
  for (const ModelRef& ref : list) {
    IFunctionCS* model = csModel(ref);
    model->eval(w.c, w.s, pass.sBrowser.get());
    // S holds the profile at +s_j and C at -s_j; negative offsets wrap to the end.
    double* in = w.convolveIn.get();
    for (int j = 0; j < n; ++j) in[j] = w.s.get(j);
    in[n] = (w.s.get(n - 1) + w.c.get(n - 1)) / 2.0;
    for (int j = 1; j < n; ++j) in[n + j] = w.c.get(n - j);
    fftw_execute(w.forward.get());
    const double area = at(w.convolveFT.get(), 0).real();
    // A profile of no area cannot be normalised; it leaves the reflection as it is.
    if (!(area != 0.0) || !std::isfinite(area)) continue;
    for (int k = 0; k < n; ++k) at(w.profileFT.get(), k) *= at(w.convolveFT.get(), k) / area;
  }
}

// The profile at offset t in s, linear between the grid's nodes; 0 beyond the grid.
double CMorlan::profileAt(double t) const {
  const WorkStorage& w = *work;
  const int n = w.steps;
  const double distance = std::fabs(t);
  if (!std::isfinite(distance)) return 0.0;
  const double cell = std::floor(distance / w.sStep);
  if (cell + 1.0 >= n) return 0.0;
  const int j = static_cast<int>(cell) + 1;
  const double* profile = w.profile.get();
  double nearer, farther;
  if (t >= 0.0) {
    nearer = profile[j - 1];
    farther = profile[j];
  } else {
    nearer = profile[(2 * n - j + 1) % (2 * n)];  // element 2N stands for element 0
    farther = profile[2 * n - j];
  }
  return nearer + (distance - (j - 1) * w.sStep) * (farther - nearer) / w.sStep;
}

void CMorlan::reflectionPipeline(Pass& pass, CPhase& phase, const CPeak& sub, int total, int ph,
                                 int pk) {
  WorkStorage& w = *work;
  const int n = w.steps;
  buildEmission(sub, pass.lambda0, pass.intensity0);
  for (int k = 0; k < n; ++k) {
    at(w.profileFT.get(), k) = at(w.phaseFT.get(), k) * at(w.emission.get(), k);
  }
  for (int k = 0; k < w.points; ++k) w.cycleAcc[k] = 0.0;
  applyCoefficientModels(pass, phase, sub, ph, pk);
  at(w.profileFT.get(), n) = 0.0;
  applyConvolveModels(pass, phase.convolveList);
  applyConvolveModels(pass, convolveList);  // models attached before any phase act on all
  fftw_execute(w.inverse.get());

  double norm = 1.0 / (2.0 * sMax);  // the L step: the inverse transform's sum becomes an integral
  if (phase.unitIntensity && w.profile[0] != 0.0 && std::isfinite(w.profile[0])) norm = 1.0 / w.profile[0];

  double sq = 1.0 / sub.d;
  for (const ModelRef& ref : shiftPeakList) {
    double v = 0.0;
    valueModel(ref)->eval(v, pass.xBrowser.get());
    if (v + sub.theta < kPi) sq += 2.0 * std::sin(sub.theta + v / 2.0) / pass.lambda0 - 1.0 / sub.d;
  }
  sq += sub.positionOffset;

  for (int k = 0; k < w.points; ++k) {
    const double t = w.sPoint[k] - sq;
    double value = profileAt(t);
    if (patterson) {
      const double mirrored = std::fabs(w.sPoint[k] + sq);
      value -= profileAt(t >= 0.0 ? mirrored : -mirrored);
    }
    w.peakAtPoints[k] = value;
  }

  double z = sub.intensity->getValue() * sub.mergedCount / total * sub.multiplicity;
  if (phase.sinThetaFactor == 1) z *= 2.0 / sq;
  if (killPeaks) z = 0.0;
  for (const ModelList* list : {&phase.mulPeakList, &mulPeakList}) {
    for (const ModelRef& ref : *list) {
      yModel(ref)->eval(w.yTemp, pass.xBrowser.get());
      for (int k = 0; k < w.points; ++k) w.peakAtPoints[k] *= w.yTemp.get(k);
    }
  }
  z *= norm;
  for (int k = 0; k < w.points; ++k) {
    w.contribution[k] = z * w.peakAtPoints[k];
    if (runningsCorr) w.contribution[k] *= 2.0 * std::cos(w.x[k] / 2.0) / pass.lambda0;
  }
  if (sub.name) {
    std::vector<double> degrees(w.points);
    for (int k = 0; k < w.points; ++k) degrees[k] = w.x[k] * kRadToDeg;
    writeColumns(joinOutputPath(outFolder, namedReflectionFileName(sub.h, sub.k, sub.l, pk, ph)),
                 degrees.data(), w.contribution.data(), w.peakAtPoints.data(), w.points);
  }
  for (int k = 0; k < w.points; ++k) w.peakSum[k] += w.contribution[k];

  auto cycle = [&](const ModelList& list, bool multiply) {
    for (const ModelRef& ref : list) {
      IFunctionY* model = yModel(ref);
      model->eval(w.yTemp, pass.xBrowser.get());
      for (int k = 0; k < w.points; ++k) {
        if (multiply) {
          w.cycleAcc[k] *= w.yTemp.get(k);
        } else {
          w.cycleAcc[k] += w.yTemp.get(k);
        }
      }
      if (model->savefile()) {
        std::vector<double> given(w.points), value(w.points);
        for (int k = 0; k < w.points; ++k) {
          given[k] = pass.givenPoint(k);
          value[k] = w.yTemp.get(k);
        }
        writeColumns(cycleFileName(model->getOutFile(), sub.h, sub.k, sub.l, pk, ph), given.data(),
                     value.data(), w.points);
      }
    }
  };
  cycle(cycleAddList, false);
  cycle(cycleMulList, true);
  for (int k = 0; k < w.points; ++k) w.cycleTotal[k] += w.cycleAcc.get(k);
}

void CMorlan::combineTerms(Pass& pass, CVectorCOW& y) {
  WorkStorage& w = *work;
  for (int k = 0; k < w.points; ++k) y[k] = w.peakSum[k];
  auto apply = [&](const ModelList& list, bool multiply) {
    for (const ModelRef& ref : list) {
      evalY(yModel(ref), w.yTemp, pass.xBrowser.get(), pass.data, w.points);
      for (int k = 0; k < w.points; ++k) {
        if (multiply) {
          y[k] *= w.yTemp.get(k);
        } else {
          y[k] += w.yTemp.get(k);
        }
      }
    }
  };
  apply(mulList, true);
  apply(addList, false);
  for (int k = 0; k < w.points; ++k) y[k] += w.cycleTotal.get(k);
  apply(mulAllList, true);
  apply(addAllList, false);
}

}  // namespace varn
