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
#include "IParameterManager.h"
#include "OutputNames.h"
#include "ReuseStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>
#include <unordered_set>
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
// Profile values below this fraction of the profile's largest node are not read at the points:
// leaving them out changes a reflection's contribution by less than 1e-15 of its maximum.
constexpr double kNegligibleProfile = 1e-15;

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

// Which sub-reflection a stored result belongs to: h, k, l, merged count, total, multiplicity
// and phase number.
using Identity = std::array<double, 7>;

// The inputs an evaluation's parts are computed from, as key ids of the model's store: equal
// ids mean equal inputs, so a stored result with that id is what a new computation would give.
struct PartIds {
  int shift = 0;
  std::vector<int> profile, unit, cycle;  // per phase
};

// The passes of one evaluation, in the order the model's components expect them.
class PatternComputation {
 public:
  PatternComputation(CMorlan& model, MorlanWorkspace& work, CBrowser& data)
      : m(model), w(work), g(work.grid), data(data), f(work.nrPoints), store(work.store) {}

  void run(CVectorCOW& y);

 private:
  void selectRadiation();
  void convertAbscissae();
  bool writesFiles() const;
  void computeKeys();
  void placeAbscissae();
  void applyShifts(const ModelList& list, bool clamp);
  void computeSPoints();
  void phasePass(CPhase& phase, int ph);
  void preparePhase(CPhase& phase, int ph);
  void reflectionPass(CPhase& phase, CPeak& reflection, int ph, int pk);
  void pipeline(CPhase& phase, const CPeak& q, int ph, int pk, int total, std::size_t slot);
  const StoredResult& profileOf(CPhase& phase, const CPeak& q, int ph, int pk,
                                ReuseStore::SubReflection* slot, const Identity& identity);
  // With added set, the contribution z * unit has been added to the sum while reading.
  const StoredResult& unitOf(CPhase& phase, const CPeak& q, const StoredResult& profile,
                             ReuseStore::SubReflection* slot, const Identity& identity, double z, bool& added);
  const StoredResult& cycleOf(const CPeak& q, int ph, int pk, ReuseStore::SubReflection* slot,
                              const Identity& identity);
  void applyModelWideCoefficients();
  void applyPhaseCoefficients(CPhase& phase, const CPeak& q, int ph, int pk);
  void applyConvolutions(const ModelList& list);
  double normalisation(const CPhase& phase);
  double position(const CPeak& q);
  void runCycleModels(const CPeak& q, int ph, int pk, double* acc);
  void applyPatternModels(const ModelList& list, std::vector<double>& pattern, bool multiplies);
  void evalY(IFunctionY* model);
  void writeYOutput(const std::string& path);
  // A stored version for key id, or a scratch one that nothing keeps.
  StoredResult& claimOrScratch(ResultVersions* versions, std::size_t size, StoredResult& scratch);

  CMorlan& m;
  MorlanWorkspace& w;
  FourierGrid& g;
  CBrowser& data;
  const int f;
  ReuseStore& store;
  PrimaryRadiation primary{0.0, 1.0};
  bool reuse = false;
  PartIds ids;
  InputKey global, cells;
  std::size_t nextSubReflection = 0, nextPatternTerm = 0;
  int currentPhaseIndex = 0;
  bool phaseReady = false;
  bool phaseIsOne = true;  // phaseFT is 1 everywhere: no isotropic coefficient model
};

void PatternComputation::run(CVectorCOW& y) {
  selectRadiation();
  convertAbscissae();
  w.unshifted.assign(w.x.data(), data.getSpace());
  reuse = m.reuseResults && !writesFiles();
  if (reuse) computeKeys();
  std::fill(w.peakSum.begin(), w.peakSum.end(), 0.0);
  if (!m.cycleAddList.empty() || !m.cycleMulList.empty()) std::fill(w.cycleTotal.begin(), w.cycleTotal.end(), 0.0);
  placeAbscissae();
  m.placeReflections(primary.wavelengthNm);
  int ph = 1;
  for (const std::unique_ptr<CPhase>& phase : m.phases) {
    currentPhaseIndex = ph - 1;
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
  if (!m.cycleAddList.empty() || !m.cycleMulList.empty()) {
    for (int k = 0; k < f; ++k) pattern[k] += w.cycleTotal[k];
  }
  applyPatternModels(m.mulAllList, pattern, true);
  applyPatternModels(m.addAllList, pattern, false);
  for (int k = 0; k < f; ++k) {
    // Say where a value that is not a number came from: at the start values that ends the run,
    // at a trial point the minimiser rejects the trial.
    if (!std::isfinite(pattern[k])) {
      THROW_CEXCEPTION("Morlan: the calculated pattern is %g at point %d (x = %g)", pattern[k], k,
                       data.getPoint(k)[0]);
    }
  }
  if (y.getSize() < f) THROW_CEXCEPTION("Morlan: a result of %d values for %d points", y.getSize(), f);
  if (f > 0) {
    double* out = &y[0];  // made writable once, then written as the plain array it is
    std::copy(pattern.begin(), pattern.end(), out);
  }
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
  bool same = store.givenSpace == data.getSpace() && static_cast<int>(store.givenPoints.size()) == f;
  store.givenPoints.resize(f);
  for (int k = 0; k < f; ++k) {
    const double given = data.getPoint(k)[0];
    same = same && std::memcmp(&given, &store.givenPoints[k], sizeof given) == 0;
    store.givenPoints[k] = given;
    w.x[k] = twoTheta ? given * kDegToRad : given;
  }
  store.givenSpace = data.getSpace();
  if (!same) store.dataEpoch += 1.0;  // nothing computed on other points is taken again
}

bool PatternComputation::writesFiles() const {
  auto anyOutput = [](const ModelList& list) {
    for (const ModelRef& ref : list) {
      IFunction* model = ref.get();
      if (model->savefile()) return true;
      if (IFunctionCS* cs = asCoefficientModel(model)) {
        if (cs->getOutFileC() != nullptr || cs->getOutFileS() != nullptr) return true;
      }
    }
    return false;
  };
  for (const ModelList* list : {&m.addList, &m.mulList, &m.mulAllList, &m.addAllList, &m.cycleMulList,
                                &m.cycleAddList, &m.shiftList, &m.shiftA0List, &m.convolveFourierList}) {
    if (anyOutput(*list)) return true;
  }
  for (const std::unique_ptr<CPhase>& phase : m.phases) {
    if (anyOutput(phase->convolveFourierList)) return true;
    for (const std::unique_ptr<CPeak>& peak : phase->peaks) {
      if (peak->name) return true;
    }
  }
  return false;
}

void addPointer(InputKey& key, const void* p) {
  key.add(static_cast<double>(reinterpret_cast<std::uintptr_t>(p)));
}

void addList(InputKey& key, const ModelList& list) {
  key.add(static_cast<double>(list.size()));
  for (const ModelRef& ref : list) addPointer(key, ref.get());
}

void addListParameters(InputKey& key, const ModelList& list) {
  for (const ModelRef& ref : list) key.addParameters(ref.get());
}

void addCell(InputKey& key, const CPhase& phase) {
  for (CParameter* p : {phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma}) key.add(p);
  for (const std::unique_ptr<CAtom>& atom : phase.atoms) {
    for (CParameter* p : {atom->x, atom->y, atom->z, atom->occ, atom->biso}) key.add(p);
  }
}

// Every value an evaluation reads besides the components' and records' parameters: options,
// the records' layout, the attached models, the data points, the radiation, and the values of
// the session's parameters that no record or attached model holds (a model may read them in a
// way this model cannot see, so any change of theirs renews everything).
void PatternComputation::computeKeys() {
  global.clear();
  for (double v : {double(g.size()), g.sMax(), double(m.patterson), double(m.killPeaks), double(m.runningsCorr),
                   m.axisOrientation[0], m.axisOrientation[1], m.axisOrientation[2], double(m.currentWavelength),
                   double(data.getSpace()), store.dataEpoch}) {
    global.add(v);
  }
  std::unordered_set<const CParameter*> known;
  auto know = [&known](const CParameter* p) { known.insert(p); };
  for (const std::unique_ptr<CWavelength>& c : m.wavelengths) {
    global.add(double(c->kind));
    for (CParameter* p : {c->value, c->irel, c->widthL, c->widthG}) {
      global.add(p);
      know(p);
    }
  }
  auto listKey = [&](const ModelList& list) {
    addList(global, list);
    for (const ModelRef& ref : list) {
      IFunction* model = ref.get();
      for (int i = 0; i < model->getNrParams(); ++i) know(model->getParameter(i));
      if (IFunctionCS* cs = asCoefficientModel(model)) {
        global.add(double(cs->isIsotropic()));
        global.add(double(cs->getNeedSplitting()));
      }
    }
  };
  for (const ModelList* list : {&m.addList, &m.mulList, &m.mulAllList, &m.addAllList, &m.cycleMulList,
                                &m.cycleAddList, &m.shiftList, &m.shiftA0List, &m.mulPeakList, &m.shiftPeakList,
                                &m.convolveFourierList, &m.convolveList}) {
    listKey(*list);
  }
  cells.clear();
  for (const std::unique_ptr<CPhase>& phase : m.phases) {
    for (double v : {double(phase->splitKind), double(phase->useLattice), double(phase->unitIntensity),
                     double(phase->useMultiplicity), double(phase->sinThetaFactor), double(phase->crystalFamily),
                     double(phase->peaks.size()), double(phase->atoms.size())}) {
      global.add(v);
    }
    for (const ModelList* list : {&phase->convolveFourierList, &phase->convolveList, &phase->mulPeakList}) {
      listKey(*list);
    }
    for (const std::unique_ptr<CPeak>& peak : phase->peaks) {
      for (double v : {peak->h, peak->k, peak->l, peak->positionOffset}) global.add(v);
      know(peak->intensity);
    }
    addCell(cells, *phase);
    for (CParameter* p : {phase->a, phase->b, phase->c, phase->alpha, phase->beta, phase->gamma}) know(p);
    for (const std::unique_ptr<CAtom>& atom : phase->atoms) {
      for (CParameter* p : {atom->x, atom->y, atom->z, atom->occ, atom->biso}) know(p);
    }
  }
  if (const IParameterManager* manager = m.getParameterMgr()) {
    for (const std::unique_ptr<CParameter>& p : manager->parameters) {
      if (known.count(p.get()) == 0) global.add(p.get());
    }
  }

  InputKey key;
  key.append(global);
  key.append(cells);
  addListParameters(key, m.shiftList);
  addListParameters(key, m.shiftA0List);
  ids.shift = store.shiftKeys.idOf(key);
  const InputKey shiftKey = key;

  const std::size_t nrPhases = m.phases.size();
  store.profileKeys.resize(nrPhases);
  store.unitKeys.resize(nrPhases);
  store.cycleKeys.resize(nrPhases);
  ids.profile.assign(nrPhases, 0);
  ids.unit.assign(nrPhases, 0);
  ids.cycle.assign(nrPhases, 0);
  for (std::size_t p = 0; p < nrPhases; ++p) {
    const CPhase& phase = *m.phases[p];
    key.clear();
    key.append(global);
    addCell(key, phase);
    for (const ModelList* list : std::initializer_list<const ModelList*>{
             &phase.convolveFourierList, &phase.convolveList, &m.convolveFourierList, &m.convolveList}) {
      addListParameters(key, *list);
    }
    ids.profile[p] = store.profileKeys[p].idOf(key);
    key.append(shiftKey);
    for (const ModelList* list : std::initializer_list<const ModelList*>{&m.shiftPeakList, &phase.mulPeakList,
                                                                          &m.mulPeakList}) {
      addListParameters(key, *list);
    }
    ids.unit[p] = store.unitKeys[p].idOf(key);
    key.clear();
    key.append(global);
    addCell(key, phase);
    addListParameters(key, m.cycleAddList);
    addListParameters(key, m.cycleMulList);
    ids.cycle[p] = store.cycleKeys[p].idOf(key);
  }
}

StoredResult& PatternComputation::claimOrScratch(ResultVersions* versions, std::size_t size,
                                                 StoredResult& scratch) {
  StoredResult* target = versions != nullptr ? versions->claim(size, store.budget) : nullptr;
  if (target != nullptr) return *target;
  scratch.id = 0;
  scratch.values.resize(size);
  return scratch;
}

// The shifted abscissae and the s of every point, taken as they are when no shift model's
// input changed (the sines of 13,000 points are a large part of a cheap evaluation).
void PatternComputation::placeAbscissae() {
  const Identity none{};
  if (reuse) {
    if (const StoredResult* kept = store.abscissae.find(ids.shift, none)) {
      std::copy(kept->values.begin(), kept->values.begin() + f, w.x.begin());
      std::copy(kept->values.begin() + f, kept->values.end(), w.sPoint.begin());
      w.sAscending = kept->scalar != 0.0;
      return;
    }
  }
  applyShifts(m.shiftList, true);
  applyShifts(m.shiftA0List, false);
  computeSPoints();
  w.sAscending = std::is_sorted(w.sPoint.begin(), w.sPoint.end());
  if (!reuse) return;
  StoredResult& out = claimOrScratch(&store.abscissae, 2 * static_cast<std::size_t>(f), store.scratchAbscissae);
  std::copy(w.x.begin(), w.x.end(), out.values.begin());
  std::copy(w.sPoint.begin(), w.sPoint.end(), out.values.begin() + f);
  out.scalar = w.sAscending ? 1.0 : 0.0;
  out.identity = none;
  out.id = ids.shift;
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

// The phase's own transform is built only when one of its sub-reflections needs its profile
// computed; the components see the phase's first reflection, as in the phase's own pass.
void PatternComputation::phasePass(CPhase& phase, int ph) {
  m.currentPhase = &phase;
  phaseReady = false;
  phaseIsOne = true;
  for (const ModelRef& ref : phase.convolveFourierList) {
    if (coefficientModel(ref)->isIsotropic()) phaseIsOne = false;
  }
  m.currentPeak = phase.peaks.empty() ? nullptr : phase.peaks.front().get();
  if (!reuse) preparePhase(phase, ph);  // files and counts exactly as every evaluation makes them
}

void PatternComputation::preparePhase(CPhase& phase, int ph) {
  const CPeak* current = m.currentPeak;
  fftw_complex* phaseFT = g.phaseFT();
  for (int k = 0; k < g.size(); ++k) {
    phaseFT[k][0] = 1.0;
    phaseFT[k][1] = 0.0;
  }
  const CPeak* first = phase.peaks.empty() ? nullptr : phase.peaks.front().get();
  m.currentPeak = first;
  phaseReady = true;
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
  m.currentPeak = current;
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
    const std::size_t slot = nextSubReflection++;
    if (q.intensity->getValue() == 0.0) continue;
    pipeline(phase, q, ph, pk, total, slot);
  }
  m.currentPeak = nullptr;  // the sub-reflections end here
}

// A sub-reflection's contribution is its intensity factor times its contribution per unit
// intensity; the latter is read from its profile. Each of the three, and the cycle terms, is
// taken from the store when its inputs are those of a stored version.
void PatternComputation::pipeline(CPhase& phase, const CPeak& q, int ph, int pk, int total, std::size_t slot) {
  if (!std::isfinite(q.d) || q.d == 0.0) {
    THROW_CEXCEPTION("Morlan: reflection (%g %g %g) of phase %d has no d-spacing (d = %g, cell "
                     "volume %g)", q.h, q.k, q.l, ph, q.d, phase.volume);
  }
  const Identity identity{q.h, q.k, q.l, double(q.mergedCount), double(total), double(q.multiplicity), double(ph)};
  ReuseStore::SubReflection* stored = reuse ? &store.subReflection(slot) : nullptr;
  const StoredResult& profile = profileOf(phase, q, ph, pk, stored, identity);
  const double z = m.killPeaks ? 0.0
                               : q.intensity->getValue() * (static_cast<double>(q.mergedCount) / total) *
                                     q.multiplicity;
  bool added = false;
  const StoredResult& unit = unitOf(phase, q, profile, stored, identity, z, added);
  const double* u = unit.values.data();
  double* sum = w.peakSum.data();
  if (!added) {
    for (int k = unit.first; k < unit.last; ++k) sum[k] += z * u[k];
  }
  if (q.name) {
    std::fill(w.contribution.begin(), w.contribution.end(), 0.0);
    for (int k = unit.first; k < unit.last; ++k) w.contribution[k] = z * u[k];
    std::vector<double> degrees(f);
    for (int k = 0; k < f; ++k) degrees[k] = w.x[k] * kRadToDeg;
    writeColumns(joinOutputPath(m.outFolder, namedReflectionFileName(q.h, q.k, q.l, pk, ph)),
                 degrees.data(), w.contribution.data(), w.peakAtPoints.data(), f);
  }
  if (!m.cycleAddList.empty() || !m.cycleMulList.empty()) {
    const StoredResult& cycle = cycleOf(q, ph, pk, stored, identity);
    for (int k = 0; k < f; ++k) w.cycleTotal[k] += cycle.values[k];
  }
}

// The reflection's profile on the offset grid (laid out by offset) and its norm.
const StoredResult& PatternComputation::profileOf(CPhase& phase, const CPeak& q, int ph, int pk,
                                                  ReuseStore::SubReflection* slot, const Identity& identity) {
  const int id = reuse ? ids.profile[currentPhaseIndex] : 0;
  if (slot != nullptr) {
    if (const StoredResult* kept = slot->profile.find(id, identity)) return *kept;
  }
  if (!phaseReady) preparePhase(phase, ph);
  const int n = g.size();
  fftw_complex* profileFT = g.profileFT();
  const std::vector<EmissionLine> lines = emissionLines(m.wavelengths, primary, q.d);
  // The emission is filled in place and multiplied by the phase's transform (when not 1) there.
  fillEmission(profileFT, n, g.lStep(), lines);
  if (!phaseIsOne) {
    const fftw_complex* phaseFT = g.phaseFT();
    for (int k = 0; k < n; ++k) {
      const double re = phaseFT[k][0] * profileFT[k][0] - phaseFT[k][1] * profileFT[k][1];
      const double im = phaseFT[k][0] * profileFT[k][1] + phaseFT[k][1] * profileFT[k][0];
      profileFT[k][0] = re;
      profileFT[k][1] = im;
    }
  }
  applyModelWideCoefficients();
  applyPhaseCoefficients(phase, q, ph, pk);
  profileFT[n][0] = profileFT[n][1] = 0.0;
  applyConvolutions(phase.convolveList);
  applyConvolutions(m.convolveList);  // attached before any phase: every phase's reflections
  g.inverse();
  const double norm = normalisation(phase);
  StoredResult& out = claimOrScratch(slot != nullptr ? &slot->profile : nullptr, 2 * static_cast<std::size_t>(n) - 1,
                                     store.scratchProfile);
  unwrapProfile(g.profile(), n, out.values.data());
  out.scalar = norm;
  out.identity = identity;
  out.id = id;
  return out;
}

// The contribution per unit intensity at every point: the profile read at the points' offsets
// from the reflection's position, scaled by the norm (and 2/s), times the mulPeak factors and
// the Runnings correction. Points where the profile is negligible are left out when the points
// are in order and nothing multiplies them afterwards.
const StoredResult& PatternComputation::unitOf(CPhase& phase, const CPeak& q, const StoredResult& profile,
                                               ReuseStore::SubReflection* slot, const Identity& identity, double z,
                                               bool& added) {
  const int id = reuse ? ids.unit[currentPhaseIndex] : 0;
  if (slot != nullptr) {
    if (StoredResult* kept = slot->unit.find(id, identity)) return *kept;
  }
  const double sq = position(q);
  double scale = profile.scalar;
  if (phase.sinThetaFactor == 1) scale *= 2.0 / sq;
  StoredResult& out = claimOrScratch(slot != nullptr ? &slot->unit : nullptr, f, store.scratchUnit);
  const bool multiplied = !phase.mulPeakList.empty() || !m.mulPeakList.empty();
  // The scale goes into the reading unless the profile at the points is wanted on its own.
  const bool scaleWhileReading = !multiplied && !q.name;
  int first = 0, last = f;
  const int n = g.size();
  const double step = g.sStep();
  if (w.sAscending && !m.patterson && scaleWhileReading) {
    const ProfileSupport support = profileSupport(profile.values.data(), n, step, kNegligibleProfile);
    first = static_cast<int>(std::lower_bound(w.sPoint.begin(), w.sPoint.end(), sq + support.loPerNm) -
                             w.sPoint.begin());
    last = static_cast<int>(std::upper_bound(w.sPoint.begin(), w.sPoint.end(), sq + support.hiPerNm) -
                            w.sPoint.begin());
    last = std::max(first, last);
  }
  double* u = out.values.data();
  const double readScale = scaleWhileReading ? scale : 1.0;
  if (m.patterson) {
    readPattersonProfile(profile.values.data(), n, step, w.sPoint.data(), first, last, sq, readScale, u);
  } else if (scaleWhileReading && !m.runningsCorr) {
    // Nothing changes the values after the reading: the contribution is added in the same pass.
    readProfileAdding(profile.values.data(), n, step, w.sPoint.data(), first, last, sq, readScale, z, u,
                      w.peakSum.data());
    added = true;
  } else {
    readProfile(profile.values.data(), n, step, w.sPoint.data(), first, last, sq, readScale, u);
  }
  if (!scaleWhileReading) {
    // mulPeak models attached before any phase act on the reflections of every phase.
    for (const ModelList* list : {&phase.mulPeakList, &m.mulPeakList}) {
      for (const ModelRef& ref : *list) {
        evalY(yModel(ref));
        const Values factor(w.yTemp);
        for (int k = 0; k < f; ++k) u[k] *= factor[k];
      }
    }
    if (q.name) std::copy(u, u + f, w.peakAtPoints.begin());
    for (int k = 0; k < f; ++k) u[k] *= scale;
  }
  if (m.runningsCorr) {
    for (int k = first; k < last; ++k) u[k] *= 2.0 * std::cos(w.x[k] / 2.0) / primary.wavelengthNm;
  }
  out.first = first;
  out.last = last;
  out.scalar = scale;
  out.identity = identity;
  // The console line of a reflection at negative s is printed by every evaluation: not kept.
  out.id = sq < 0.0 ? 0 : id;
  return out;
}

// The reflection's cycle terms; the intensity is part of their inputs, since a cycle model may
// read the reflection it is evaluated for.
const StoredResult& PatternComputation::cycleOf(const CPeak& q, int ph, int pk, ReuseStore::SubReflection* slot,
                                                const Identity& identity) {
  const int id = reuse ? ids.cycle[currentPhaseIndex] : 0;
  const double intensity = q.intensity->getValue();
  if (slot != nullptr) {
    StoredResult* kept = slot->cycle.find(id, identity);
    if (kept != nullptr && std::memcmp(&kept->scalar, &intensity, sizeof intensity) == 0) return *kept;
  }
  StoredResult& out = claimOrScratch(slot != nullptr ? &slot->cycle : nullptr, f, store.scratchCycle);
  runCycleModels(q, ph, pk, out.values.data());
  out.scalar = intensity;
  out.identity = identity;
  out.id = id;
  return out;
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


void PatternComputation::runCycleModels(const CPeak& q, int ph, int pk, double* acc) {
  std::fill(acc, acc + f, 0.0);
  for (const ModelRef& ref : m.cycleAddList) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values v(w.yTemp);
    for (int k = 0; k < f; ++k) acc[k] += v[k];
    if (model->savefile()) writeYOutput(cycleFileName(model->getOutFile(), q.h, q.k, q.l, pk, ph));
  }
  for (const ModelRef& ref : m.cycleMulList) {
    IFunctionY* model = yModel(ref);
    evalY(model);
    const Values v(w.yTemp);
    for (int k = 0; k < f; ++k) acc[k] *= v[k];
    if (model->savefile()) writeYOutput(cycleFileName(model->getOutFile(), q.h, q.k, q.l, pk, ph));
  }
}

// Each pattern-wide model's values are kept with the values of its parameters, the cells and
// everything global: an evaluation that changes none of them applies the kept values.
void PatternComputation::applyPatternModels(const ModelList& list, std::vector<double>& pattern,
                                            bool multiplies) {
  for (const ModelRef& ref : list) {
    IFunctionY* model = yModel(ref);
    const std::size_t index = nextPatternTerm++;
    const Identity none{};
    ResultVersions* versions = nullptr;
    int id = 0;
    if (reuse) {
      InputKey key;
      key.append(global);
      key.append(cells);
      key.addParameters(model);
      if (store.patternKeys.size() <= index) store.patternKeys.resize(index + 1);
      id = store.patternKeys[index].idOf(key);
      versions = &store.patternTerm(index);
    }
    const StoredResult* kept = versions != nullptr ? versions->find(id, none) : nullptr;
    if (kept == nullptr) {
      evalY(model);
      StoredResult& out = claimOrScratch(versions, f, store.scratchTerm);
      const Values v(w.yTemp);
      for (int k = 0; k < f; ++k) out.values[k] = v[k];
      out.identity = none;
      out.id = id;
      if (model->savefile()) writeYOutput(model->getOutFile());
      kept = &out;
    }
    const double* v = kept->values.data();
    if (multiplies) {
      for (int k = 0; k < f; ++k) pattern[k] *= v[k];
    } else {
      for (int k = 0; k < f; ++k) pattern[k] += v[k];
    }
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
