// One evaluation of the whole-pattern model: every reflection's profile built in Fourier space
// from the emission lines and the attached coefficient models, transformed back once, read at
// the data points, scaled and summed; then the pattern-wide terms.
#include "CMorlan.h"

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ComponentFrame.h"
#include "Dumps.h"
#include "EmissionProfile.h"
#include "Geometry.h"
#include "Interpolation.h"
#include "ModelKind.h"
#include "MorlanWorkspace.h"
#include "OutputNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace varn {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kTwoThetaRadToDeg = 114.59155902616465;  // theta in rad to 2theta in degrees
constexpr double kQToS = 1.5915494309189535;              // q in 1/A to s in 1/nm: 10/(2 pi)
constexpr double kQnmToS = 0.15915494309189535;           // q in 1/nm to s in 1/nm: 1/(2 pi)
constexpr int kSpaceTwoTheta = 0;
constexpr int kSpaceQAngstrom = 1;
constexpr int kSpaceQNm = 2;

IFunctionY* yModel(const ModelRef& ref) {
  IFunctionY* model = asYModel(ref.get());
  if (model == nullptr) THROW_CEXCEPTION("Morlan: an attached model does not return a pattern");
  return model;
}

IFunctionCS* coefficientModel(const ModelRef& ref) {
  IFunctionCS* model = asCoefficientModel(ref.get());
  if (model == nullptr) THROW_CEXCEPTION("Morlan: an attached model does not return coefficients");
  return model;
}

IFunctionV* valueModel(const ModelRef& ref) {
  IFunctionV* model = asValueModel(ref.get());
  if (model == nullptr) THROW_CEXCEPTION("Morlan: an attached model does not return a value");
  return model;
}

// Element i of a result vector; a vector the model never wrote holds zeros.
class Values {
 public:
  explicit Values(const CVectorCOW& v) : data(v(0)), size(v.getSize()) {}
  double operator[](int i) const { return data != nullptr && i < size ? data[i] : 0.0; }

 private:
  const double* data;
  int size;
};

// target_k times (C_k + i S_k).
void multiplyCoefficients(fftw_complex* target, const CVectorCOW& cosines, const CVectorCOW& sines,
                          int n) {
  const Values c(cosines), s(sines);
  for (int k = 0; k < n; ++k) {
    const double re = target[k][0] * c[k] - target[k][1] * s[k];
    const double im = target[k][0] * s[k] + target[k][1] * c[k];
    target[k][0] = re;
    target[k][1] = im;
  }
}

std::vector<double> column(const CVectorCOW& v, int n) {
  const Values values(v);
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = values[i];
  return out;
}

bool anyNeedsSplitting(const ModelList& list) {
  for (const ModelRef& ref : list) {
    if (coefficientModel(ref)->getNeedSplitting()) return true;
  }
  return false;
}

// The passes of one evaluation, in the order the model's components expect them.
class PatternComputation {
 public:
  PatternComputation(CMorlan& model, MorlanWorkspace& work, CBrowser& data)
      : m(model), w(work), g(work.grid), data(data), f(work.nrPoints) {}

  void run(CVectorCOW& y);

 private:
  void selectRadiation();
  void convertAbscissae();
  void applyShifts(const ModelList& list, bool clamp);
  void computeSPoints();
  void phasePass(CPhase& phase, int ph);
  void reflectionPass(CPhase& phase, CPeak& reflection, int ph, int pk);
  void pipeline(CPhase& phase, const CPeak& q, int ph, int pk, int total);
  void applyModelWideCoefficients();
  void applyPhaseCoefficients(CPhase& phase, const CPeak& q, int ph, int pk);
  void applyConvolutions(const ModelList& list);
  double normalisation(const CPhase& phase);
  double position(const CPeak& q);
  void readProfile(double sq);
  void runCycleModels(const CPeak& q, int ph, int pk);
  void applyPatternModels(const ModelList& list, std::vector<double>& pattern, bool multiplies);
  void evalY(IFunctionY* model);
  void writeYOutput(const std::string& path);

  CMorlan& m;
  MorlanWorkspace& w;
  FourierGrid& g;
  CBrowser& data;
  const int f;
  PrimaryRadiation primary{0.0, 1.0};
};

void PatternComputation::run(CVectorCOW& y) {
  selectRadiation();
  convertAbscissae();
  w.unshifted.assign(w.x.data(), data.getSpace());
  std::fill(w.peakSum.begin(), w.peakSum.end(), 0.0);
  std::fill(w.cycleTotal.begin(), w.cycleTotal.end(), 0.0);
  applyShifts(m.shiftList, true);
  applyShifts(m.shiftA0List, false);
  computeSPoints();
  m.placeReflections(primary.wavelengthNm);
  int ph = 1;
  for (const std::unique_ptr<CPhase>& phase : m.phases) {
    phasePass(*phase, ph);
    int pk = 1;
    for (const std::unique_ptr<CPeak>& reflection : phase->peaks) {
      reflectionPass(*phase, *reflection, ph, pk++);
    }
    ++ph;
  }
  m.currentPeak = nullptr;

  std::vector<double>& pattern = w.pattern;
  std::copy(w.peakSum.begin(), w.peakSum.end(), pattern.begin());
  applyPatternModels(m.mulList, pattern, true);
  applyPatternModels(m.addList, pattern, false);
  for (int k = 0; k < f; ++k) pattern[k] += w.cycleTotal[k];
  applyPatternModels(m.mulAllList, pattern, true);
  applyPatternModels(m.addAllList, pattern, false);
  // A value that is not a number goes through: at a trial point the minimiser rejects it, at
  // the start values it refuses to fit.
  for (int k = 0; k < f; ++k) y[k] = pattern[k];
}

void PatternComputation::selectRadiation() {
  m.selectPrimaryWavelength();
  primary = {m.getCurrentWavelength(), m.getCurrentIntensity()};
  bool anyReflection = false;
  for (const std::unique_ptr<CPhase>& phase : m.phases) anyReflection |= !phase->peaks.empty();
  // Without reflections nothing is placed, so a pattern of background terms needs no radiation.
  if (anyReflection) checkRadiation(m.wavelengths, primary);
}

void PatternComputation::convertAbscissae() {
  const bool twoTheta = data.getSpace() == kSpaceTwoTheta;
  for (int k = 0; k < f; ++k) {
    const double given = data.getPoint(k)[0];
    w.x[k] = twoTheta ? given * kDegToRad : given;
  }
}

void PatternComputation::evalY(IFunctionY* model) { model->eval(w.yTemp, &w.unshifted); }

void PatternComputation::writeYOutput(const std::string& path) {
  std::vector<double> given(f);
  for (int k = 0; k < f; ++k) given[k] = data.getPoint(k)[0];
  const std::vector<double> values = column(w.yTemp, f);
  writeColumns(path, given.data(), values.data(), f);
}

void PatternComputation::applyShifts(const ModelList& list, bool clamp) {
  for (const ModelRef& ref : list) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values shift(w.yTemp);
    for (int k = 0; k < f; ++k) {
      // A point moved by a value that is not a number would read no profile and pass as zero.
      if (!std::isfinite(shift[k])) {
        THROW_CEXCEPTION("Morlan: a shift model gives %g at point %d (x = %g)", shift[k], k,
                         data.getPoint(k)[0]);
      }
      w.x[k] -= shift[k];
      if (clamp) w.x[k] = std::clamp(w.x[k], -std::numbers::pi, std::numbers::pi);
    }
    if (model->savefile()) writeYOutput(model->getOutFile());
  }
}

void PatternComputation::computeSPoints() {
  const int space = data.getSpace();
  for (int k = 0; k < f; ++k) {
    const double given = data.getPoint(k)[0];
    switch (space) {
      case kSpaceTwoTheta: w.sPoint[k] = 2.0 * std::sin(w.x[k] / 2.0) / primary.wavelengthNm; break;
      case kSpaceQAngstrom: w.sPoint[k] = given * kQToS; break;
      case kSpaceQNm: w.sPoint[k] = given * kQnmToS; break;
      default: w.sPoint[k] = given; break;
    }
  }
}

void PatternComputation::phasePass(CPhase& phase, int ph) {
  m.currentPhase = &phase;
  fftw_complex* phaseFT = g.phaseFT();
  for (int k = 0; k < g.size(); ++k) {
    phaseFT[k][0] = 1.0;
    phaseFT[k][1] = 0.0;
  }
  const CPeak* first = phase.peaks.empty() ? nullptr : phase.peaks.front().get();
  m.currentPeak = first;
  for (const ModelRef& ref : phase.convolveFourierList) {
    IFunctionCS* model = coefficientModel(ref);
    if (!model->isIsotropic()) continue;
    model->eval(w.cosines, w.sines, &w.lengths);
    multiplyCoefficients(phaseFT, w.cosines, w.sines, g.size());
    if (first == nullptr) continue;
    for (auto [name, values] : {std::pair{model->getOutFileC(), &w.cosines},
                                std::pair{model->getOutFileS(), &w.sines}}) {
      if (name == nullptr) continue;
      const std::vector<double> v = column(*values, g.size());
      writeColumns(reflectionFileName(name, first->h, first->k, first->l, 1, ph), g.lGrid(), v.data(),
                   g.size());
    }
  }
}

void PatternComputation::reflectionPass(CPhase& phase, CPeak& r, int ph, int pk) {
  const bool needSplit = anyNeedsSplitting(m.convolveFourierList) ||
                         anyNeedsSplitting(phase.convolveFourierList);
  const Hkl hkl{r.h, r.k, r.l};
  r.multiplicity = phase.useMultiplicity ? powderMultiplicity(hkl, phase.crystalFamily) : 1;
  const SplitContext context{phase.splitKind,
                             phase.crystalFamily,
                             needSplit || !phase.useLattice,
                             {m.axisOrientation[0], m.axisOrientation[1], m.axisOrientation[2]},
                             phase.a->getValue(),
                             phase.c->getValue()};
  const std::vector<CPeak> subs = subReflections(r, context);
  r.nrSubReflections = static_cast<int>(subs.size());
  int total = 0;
  for (const CPeak& q : subs) total += q.mergedCount;
  for (const CPeak& q : subs) {
    m.currentPeak = &q;
    if (q.intensity->getValue() == 0.0) continue;
    pipeline(phase, q, ph, pk, total);
  }
  m.currentPeak = nullptr;  // the sub-reflections end here
}

void PatternComputation::pipeline(CPhase& phase, const CPeak& q, int ph, int pk, int total) {
  if (!std::isfinite(q.d) || q.d == 0.0) {
    THROW_CEXCEPTION("Morlan: reflection (%g %g %g) of phase %d has no d-spacing (d = %g, cell "
                     "volume %g)", q.h, q.k, q.l, ph, q.d, phase.volume);
  }
  const int n = g.size();
  fillEmission(g.emission(), n, g.lStep(), emissionLines(m.wavelengths, primary, q.d));
  fftw_complex* profileFT = g.profileFT();
  const fftw_complex* phaseFT = g.phaseFT();
  const fftw_complex* emission = g.emission();
  for (int k = 0; k < n; ++k) {
    profileFT[k][0] = phaseFT[k][0] * emission[k][0] - phaseFT[k][1] * emission[k][1];
    profileFT[k][1] = phaseFT[k][0] * emission[k][1] + phaseFT[k][1] * emission[k][0];
  }
  std::fill(w.cycleAcc.begin(), w.cycleAcc.end(), 0.0);
  applyModelWideCoefficients();
  applyPhaseCoefficients(phase, q, ph, pk);
  profileFT[n][0] = profileFT[n][1] = 0.0;
  applyConvolutions(phase.convolveList);
  applyConvolutions(m.convolveList);  // attached before any phase: every phase's reflections
  g.inverse();
  const double norm = normalisation(phase);
  const double sq = position(q);
  readProfile(sq);

  double z = q.intensity->getValue() * (static_cast<double>(q.mergedCount) / total) * q.multiplicity;
  if (phase.sinThetaFactor == 1) z *= 2.0 / sq;
  if (m.killPeaks) z = 0.0;
  // mulPeak models attached before any phase act on the reflections of every phase.
  for (const ModelList* list : {&phase.mulPeakList, &m.mulPeakList}) {
    for (const ModelRef& ref : *list) {
      evalY(yModel(ref));
      const Values factor(w.yTemp);
      for (int k = 0; k < f; ++k) w.peakAtPoints[k] *= factor[k];
    }
  }
  z *= norm;
  for (int k = 0; k < f; ++k) {
    double c = z * w.peakAtPoints[k];
    if (m.runningsCorr) c *= 2.0 * std::cos(w.x[k] / 2.0) / primary.wavelengthNm;
    w.contribution[k] = c;
  }
  if (q.name) {
    std::vector<double> degrees(f);
    for (int k = 0; k < f; ++k) degrees[k] = w.x[k] * kRadToDeg;
    writeColumns(joinOutputPath(m.outFolder, namedReflectionFileName(q.h, q.k, q.l, pk, ph)),
                 degrees.data(), w.contribution.data(), w.peakAtPoints.data(), f);
  }
  for (int k = 0; k < f; ++k) w.peakSum[k] += w.contribution[k];
  runCycleModels(q, ph, pk);
}

void PatternComputation::applyModelWideCoefficients() {
  int dumpNumber = 0;
  for (const ModelRef& ref : m.convolveFourierList) {
    IFunctionCS* model = coefficientModel(ref);
    model->eval(w.cosines, w.sines, &w.lengths);
    if (model->getOutFileC() != nullptr) {
      const std::vector<double> c = column(w.cosines, g.size());
      writeColumns(joinOutputPath(m.outFolder, modelWideCoefficientFileName(dumpNumber++)), g.lGrid(),
                   c.data(), g.size());
    }
    multiplyCoefficients(g.profileFT(), w.cosines, w.sines, g.size());
  }
}

void PatternComputation::applyPhaseCoefficients(CPhase& phase, const CPeak& q, int ph, int pk) {
  bool wroteCosines = false, wroteSines = false;
  for (const ModelRef& ref : phase.convolveFourierList) {
    IFunctionCS* model = coefficientModel(ref);
    if (model->isIsotropic()) continue;
    model->eval(w.cosines, w.sines, &w.lengths);
    multiplyCoefficients(g.profileFT(), w.cosines, w.sines, g.size());
    if (const char* name = model->getOutFileC()) {
      const std::vector<double> c = column(w.cosines, g.size());
      writeColumns(reflectionFileName(name, q.h, q.k, q.l, pk, ph), g.lGrid(), c.data(), g.size());
      wroteCosines = true;
    }
    if (const char* name = model->getOutFileS()) {
      const std::vector<double> s = column(w.sines, g.size());
      writeColumns(reflectionFileName(name, q.h, q.k, q.l, pk, ph), g.lGrid(), s.data(), g.size());
      wroteSines = true;
    }
  }
  for (auto [wrote, base, part] : {std::tuple{wroteCosines, "fourierC", 0}, std::tuple{wroteSines, "fourierS", 1}}) {
    if (!wrote) continue;
    std::vector<double> values(g.size());
    for (int k = 0; k < g.size(); ++k) values[k] = g.profileFT()[k][part];
    writeColumns(joinOutputPath(m.outFolder, reflectionFileName(base, q.h, q.k, q.l, pk, ph)), g.lGrid(),
                 values.data(), g.size());
  }
}

// Each convolve model's profile in s (S at +s_j, C at -s_j), wrapped onto the 2N nodes,
// transformed and normalised to unit area before it multiplies the reflection's transform.
void PatternComputation::applyConvolutions(const ModelList& list) {
  const int n = g.size();
  for (const ModelRef& ref : list) {
    IFunctionCS* model = coefficientModel(ref);
    model->eval(w.cosines, w.sines, &w.offsets);
    const Values c(w.cosines), s(w.sines);
    double* in = g.convolveIn();
    for (int j = 0; j < n; ++j) in[j] = s[j];
    in[n] = (s[n - 1] + c[n - 1]) / 2.0;
    for (int j = 1; j < n; ++j) in[2 * n - j] = c[j];
    g.forward();
    const fftw_complex* ft = g.convolveFT();
    const double area = ft[0][0];
    if (!std::isfinite(area) || area == 0.0) {
      THROW_CEXCEPTION("Morlan: the profile of a convolve model sums to %g and cannot be normalised",
                       area);
    }
    fftw_complex* profileFT = g.profileFT();
    for (int k = 0; k < n; ++k) {
      const double re = (profileFT[k][0] * ft[k][0] - profileFT[k][1] * ft[k][1]) / area;
      const double im = (profileFT[k][0] * ft[k][1] + profileFT[k][1] * ft[k][0]) / area;
      profileFT[k][0] = re;
      profileFT[k][1] = im;
    }
  }
}

double PatternComputation::normalisation(const CPhase& phase) {
  if (!phase.unitIntensity) return 1.0 / (2.0 * g.sMax());
  const double top = g.profile()[0];
  if (!std::isfinite(top) || top == 0.0) {
    THROW_CEXCEPTION("Morlan: unitIntensityNormalisation of a reflection whose profile is %g at its "
                     "position", top);
  }
  return 1.0 / top;
}

double PatternComputation::position(const CPeak& q) {
  double sq = 1.0 / q.d;
  if (sq < 0.0) {
    std::printf("2theta %8.3f %8.3f %8.3f %8.3f\n", q.theta * kTwoThetaRadToDeg, q.h, q.k, q.l);
  }
  for (const ModelRef& ref : m.shiftPeakList) {
    double v = 0.0;
    valueModel(ref)->eval(v, &w.unshifted);
    if (v + q.theta < std::numbers::pi) {
      sq += 2.0 * std::sin(q.theta + v / 2.0) / primary.wavelengthNm - 1.0 / q.d;
    }
  }
  return sq + q.positionOffset;
}

void PatternComputation::readProfile(double sq) {
  const double* profile = g.profile();
  const int n = g.size();
  const double step = g.sStep();
  for (int k = 0; k < f; ++k) {
    const double t = w.sPoint[k] - sq;
    w.peakAtPoints[k] = m.patterson ? pattersonProfileAt(profile, n, step, t, w.sPoint[k] + sq)
                                    : profileAt(profile, n, step, t);
  }
}

void PatternComputation::runCycleModels(const CPeak& q, int ph, int pk) {
  for (const ModelRef& ref : m.cycleAddList) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values v(w.yTemp);
    for (int k = 0; k < f; ++k) w.cycleAcc[k] += v[k];
    if (model->savefile()) writeYOutput(cycleFileName(model->getOutFile(), q.h, q.k, q.l, pk, ph));
  }
  for (const ModelRef& ref : m.cycleMulList) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values v(w.yTemp);
    for (int k = 0; k < f; ++k) w.cycleAcc[k] *= v[k];
    if (model->savefile()) writeYOutput(cycleFileName(model->getOutFile(), q.h, q.k, q.l, pk, ph));
  }
  for (int k = 0; k < f; ++k) w.cycleTotal[k] += w.cycleAcc[k];
}

void PatternComputation::applyPatternModels(const ModelList& list, std::vector<double>& pattern,
                                            bool multiplies) {
  for (const ModelRef& ref : list) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values v(w.yTemp);
    for (int k = 0; k < f; ++k) pattern[k] = multiplies ? pattern[k] * v[k] : pattern[k] + v[k];
    if (model->savefile()) writeYOutput(model->getOutFile());
  }
}

// Leaves the owner contract's "no current reflection" in place however the evaluation ends.
struct CurrentPeakReset {
  CMorlan& model;
  ~CurrentPeakReset() { model.currentPeak = nullptr; }
};

}  // namespace

void CMorlan::onSetNrPoints(int n) {
  auto storage = std::make_unique<MorlanWorkspace>(nrFTSteps, sMax, n);
  storage->grid.printSteps();
  work = std::move(storage);
  sizeAttachedModels(n);
}

void CMorlan::compute(CVectorCOW& y, CBrowser* b) {
  const int f = b->getNrPoints();
  // Evaluated outside a fit (no prepare): the first data set seen fixes the point count.
  if (!work && getNrPointsCalls() == 0) setNrPoints(f);
  if (!work) THROW_CEXCEPTION("Morlan: its Fourier grids could not be built");
  if (f != work->nrPoints) {
    THROW_CEXCEPTION("Morlan: evaluated on %d points, prepared for %d", f, work->nrPoints);
  }
  CurrentPeakReset reset{*this};
  PatternComputation(*this, *work, *b).run(y);
}

}  // namespace varn
