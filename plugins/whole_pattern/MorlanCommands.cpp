// The 28 script commands of the whole-pattern model: records, options and attaches.
#include "CMorlan.h"

#include "CParameter.h"
#include "ComponentFrame.h"
#include "Geometry.h"
#include "IParser.h"
#include "ModelKind.h"
#include "MorlanBounds.h"
#include "OutputNames.h"
#include "ScatteringFactorTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace varn {

namespace {

// Texts of the errors this model adds to the command set's own.
constexpr const char* kNoModel = "no whole-pattern model is current (call loadData first)";
// Records that belong to a phase go into model->currentPhase, which only addPhase sets; before the
// first addPhase, addPeak and addAtom report these texts and store nothing.
constexpr const char* kAddPeakNoPhase = "no phase to add the reflection to (call addPhase first)";
constexpr const char* kAddAtomNoPhase = "no phase to add the atom to (call addPhase first)";
constexpr const char* kZeroReflection = "reflection (0,0,0) has no position";
constexpr const char* kBadIndex = "Miller indices must be finite numbers";
constexpr const char* kBadCell = "cell volume must be positive";
constexpr const char* kBadFTSteps = "nr of Fourier transform steps must be between 2 and 1048576";
constexpr const char* kBadSMax = "smax must be positive";
constexpr const char* kZeroAxis = "axis orientation (0,0,0) has no direction";
constexpr const char* kBadWavelength = "wavelength must be positive";
constexpr const char* kBadEnergy = "energy must be positive";
constexpr const char* kBadOutName =
    "output file name must be a plain file name (no folders, no '..')";
constexpr const char* kDataKindMismatch = "function works on another kind of data than the model";

// Argument messages shared by several commands of the list below.
constexpr const char* kExpectedParameter = "expected parameter";
constexpr const char* kExpectedString = "expected string";
constexpr const char* kNoArguments = "no arguments expected";
constexpr const char* kExpectedZero = "expected 0 parameters";
constexpr const char* kFunctionExpected = "Wrong parameter type: Function expected";
constexpr const char* kWrongFunctionType = "Wrong type of function parameter";

// Record and option commands return reportError's own value, so a failed command gives whatever
// that function gives.
int fail(IParser* parser, const char* message) { return reportError(parser, message); }

// Attach commands report with -1.
int failAttach(IParser* parser, const char* message) {
  reportError(parser, message);
  return -1;
}

// Every command starts here: a null result, from no current model or from a current model of
// another class, makes the command fail with kNoModel before it reads any argument.
CMorlan* currentMorlan(IParser* parser) {
  // Same module as CMorlan, so the cast is sound; anything else current is not ours.
  return dynamic_cast<CMorlan*>(parser->getCurrentModel());
}

// The unique_ptr<char[]> releases the text with delete[] on every return of the caller, including
// the early error returns.
std::unique_ptr<char[]> takeString(IParser* parser, int i) {
  return std::unique_ptr<char[]>(parser->getString(i));  // ours to release
}

// Arguments i .. i+n-1 pass the number check (a number or a parameter).
bool numbersAt(IParser* parser, int first, int n) {
  for (int i = first; i < first + n; ++i) {
    if (!parser->isNumber(i, false)) return false;
  }
  return true;
}

// Like numbersAt, but each argument must pass isParameter; an empty range also gives true.
bool parametersAt(IParser* parser, int first, int n) {
  for (int i = first; i < first + n; ++i) {
    if (!parser->isParameter(i, false)) return false;
  }
  return true;
}

// ---- records --------------------------------------------------------------------------------

int addPeak(IParser* parser) {
  // All argument kinds and the current phase are checked before anything is created, so a call
  // that fails here leaves the phase's reflection list unchanged.
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  const int n = parser->getNrArgs();
  if (n != 4 && n != 5) return fail(parser, "expected 4 or 5 parameters");
  if (!numbersAt(parser, 0, 3) || !parser->isParameter(3, false)) {
    return fail(parser, kExpectedParameter);
  }
  if (n == 5 && !parser->isString(4)) return fail(parser, kExpectedString);
  if (model->currentPhase == nullptr) return fail(parser, kAddPeakNoPhase);

  auto peak = std::make_unique<CPeak>();
  // Each read of index 0 takes the next argument in script order, as addAtom's note on arguments
  // moving down shows, so h, k, l and then the intensity come out in turn.
  peak->h = parser->getNumber(0);
  peak->k = parser->getNumber(0);
  peak->l = parser->getNumber(0);
  // A non-finite index would give no usable position, so it is rejected before the record is
  // stored.
  if (!std::isfinite(peak->h) || !std::isfinite(peak->k) || !std::isfinite(peak->l)) {
    return fail(parser, kBadIndex);
  }
  // A (0,0,0) reflection has no d-spacing; the compute pass would otherwise throw on its zero or
  // non-finite d.
  if (peak->h == 0.0 && peak->k == 0.0 && peak->l == 0.0) return fail(parser, kZeroReflection);
  peak->intensity = parser->getParameter(0);
  // Only when the intensity's minimum equals -kUnset does it get a hardware floor of 0; a limit
  // the script set stays as it is.
  if (peak->intensity->getMin() == -kUnset) peak->intensity->setHardwareMin(0.0);
  if (n == 5) {
    std::unique_ptr<char[]> name = takeString(parser, 0);
    if (name) peak->name = std::string(name.get());
  }
  // The raw pointer is taken before the move, because after it the phase's list owns the record
  // and the same object is what pushObject receives.
  CPeak* pushed = peak.get();
  model->currentPhase->peaks.push_back(std::move(peak));
  parser->pushObject(pushed);
  return 1;
}

// Takes a, b, c, alpha, beta, gamma and then the lattice text; the LatticeKind looked up from that
// text sets the phase's split kind, crystal family and space group.
int addPhase(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 7) {
    return fail(parser, "addPhase: expected 7 parameters (a,b,c,al,be,ga,lattice)");
  }
  if (!parametersAt(parser, 0, 6)) return fail(parser, kExpectedParameter);
  if (!parser->isString(6)) return fail(parser, kExpectedString);

  auto phase = std::make_unique<CPhase>();
  phase->a = parser->getParameter(0);
  phase->b = parser->getParameter(0);
  phase->c = parser->getParameter(0);
  phase->alpha = parser->getParameter(0);
  phase->beta = parser->getParameter(0);
  phase->gamma = parser->getParameter(0);
  std::unique_ptr<char[]> lattice = takeString(parser, 0);
  const LatticeKind kind = latticeFromName(lattice.get());
  phase->latticeName = lattice ? lattice.get() : "";
  phase->splitKind = kind.splitKind;
  phase->crystalFamily = kind.crystalFamily;
  phase->spaceGroup = kind.spaceGroup;

  // The cell is built from the parameters' current values; the negated comparison also catches a
  // NaN volume, so the phase is dropped before it is stored.
  const CellGeometry cell =
      computeCell(phase->a->getValue(), phase->b->getValue(), phase->c->getValue(),
                  phase->alpha->getValue(), phase->beta->getValue(), phase->gamma->getValue());
  if (!(cell.volume > 0.0) || !std::isfinite(cell.volume)) return fail(parser, kBadCell);
  phase->metric = cell.metric;
  phase->volume = cell.volume;

  // Only a stored phase becomes current, so addPeak, addAtom, splitPeaks and the per-phase options
  // act on it until the next addPhase.
  CPhase* pushed = phase.get();
  model->phases.push_back(std::move(phase));
  model->currentPhase = pushed;
  parser->pushObject(pushed);
  return 1;
}

// One record type serves both wavelengths (kWavelengthNm) and energies (kEnergyEv); kind picks the
// error text and the names of the default widths, and is kept in the record.
int addRadiation(IParser* parser, int kind) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  const int n = parser->getNrArgs();
  if (n < 2 || n > 4) {
    return fail(parser, "expected 2-4 parameters (wl, Irel, [width_L_eV], [width_G_eV])");
  }
  if (!parametersAt(parser, 0, n)) return fail(parser, kExpectedParameter);

  auto component = std::make_unique<CWavelength>();
  component->value = parser->getParameter(0);
  component->irel = parser->getParameter(0);
  // Written as a negated comparison so that a NaN value is rejected as well as zero or negative
  // ones.
  if (!(component->value->getValue() > 0.0)) {
    return fail(parser, kind == kWavelengthNm ? kBadWavelength : kBadEnergy);
  }
  // A width not given is a parameter of value 0 that only this record knows: never refined.
  auto ownWidth = [&](const char* name) {
    // The record keeps ownership through ownWidths, so the raw pointer stored in widthL or widthG
    // stays valid as long as the record does.
    component->ownWidths.push_back(std::make_unique<CParameter>(name));
    return component->ownWidths.back().get();
  };
  const bool energy = kind == kEnergyEv;
  component->widthL = n >= 3 ? parser->getParameter(0) : ownWidth(energy ? "eWL" : "lWL");
  component->widthG = n >= 4 ? parser->getParameter(0) : ownWidth(energy ? "eWG" : "lWG");
  // Both widths, whether given or default, get a hardware floor of 0.
  component->widthL->setHardwareMin(0.0);
  component->widthG->setHardwareMin(0.0);
  component->kind = kind;
  CWavelength* pushed = component.get();
  model->wavelengths.push_back(std::move(component));
  parser->pushObject(pushed);
  return 1;
}

int addWavelength(IParser* parser) { return addRadiation(parser, kWavelengthNm); }
int addEnergy(IParser* parser) { return addRadiation(parser, kEnergyEv); }

// The type is checked against the scattering-factor table before occ, biso and the current phase,
// so an unknown type is the first error reported.
int addAtom(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 6) return fail(parser, "expected 6 parameters (x,y,z, type, occ, biso)");
  if (!parametersAt(parser, 0, 3)) return fail(parser, kExpectedParameter);
  if (!parser->isString(3)) return fail(parser, kExpectedString);
  // From here on, the index of the arguments after the taken string drops by one.
  std::unique_ptr<char[]> type = takeString(parser, 3);  // occ and biso move to 3 and 4
  if (findScatteringFactorRow(type.get()) < 0) return fail(parser, "atom type not recognised");
  if (!parametersAt(parser, 3, 2)) return fail(parser, kExpectedParameter);
  if (model->currentPhase == nullptr) return fail(parser, kAddAtomNoPhase);

  auto atom = std::make_unique<CAtom>();
  atom->x = parser->getParameter(0);
  atom->y = parser->getParameter(0);
  atom->z = parser->getParameter(0);
  atom->occ = parser->getParameter(0);
  atom->biso = parser->getParameter(0);
  // strncpy writes no terminator when the text has kAtomTypeLength characters or more, so the next
  // line ends it; "Fe3+ab", for example, is kept as "Fe3+a".
  std::strncpy(atom->type, type.get(), kAtomTypeLength);
  atom->type[kAtomTypeLength] = '\0';
  CAtom* pushed = atom.get();
  model->currentPhase->atoms.push_back(std::move(atom));
  parser->pushObject(pushed);
  return 1;
}

// ---- model-wide options ---------------------------------------------------------------------

int setFTSteps(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 1) return fail(parser, "expected 1 parameter (nr of Fourier transform steps)");
  if (!parser->isNumber(0, false)) return fail(parser, kExpectedParameter);
  // Truncation comes before the range check: 2.9 becomes 2 and passes, 1.9 becomes 1 and fails.
  // NaN fails the negated test, and values beyond the int range fail before the cast.
  const double steps = std::trunc(parser->getNumber(0));
  if (!(steps >= kMinFTSteps && steps <= kMaxFTSteps)) return fail(parser, kBadFTSteps);
  // Only the count is stored; onSetNrPoints builds the workspace from nrFTSteps, so the new count
  // takes effect when the point count is next set.
  model->nrFTSteps = static_cast<int>(steps);
  return 0;
}

int setSMax(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 1) return fail(parser, "expected 1 parameter (smax)");
  if (!parser->isNumber(0, false)) return fail(parser, kExpectedParameter);
  const double s = parser->getNumber(0);
  // NaN fails the first test and +infinity fails the second, so sMax only ever holds a positive
  // finite value.
  if (!(s > 0.0) || !std::isfinite(s)) return fail(parser, kBadSMax);
  model->sMax = s;
  return 0;
}

// One handler per bool member of CMorlan; each call only sets its flag to true, and no command
// here sets it back.
template <bool CMorlan::*flag>
int setFlag(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 0) return fail(parser, kNoArguments);
  model->*flag = true;
  return 0;
}

int setAxisOrientation(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 3) return fail(parser, "expected 3 parameters (h,k,l)");
  if (!parser->isParameter(0, false)) return fail(parser, "h parameter expected");
  if (!parser->isParameter(1, false)) return fail(parser, "k parameter expected");
  if (!parser->isParameter(2, false)) return fail(parser, "l parameter expected");
  // After the three parameter checks, each argument must also pass the number check before any
  // value is read.
  if (!numbersAt(parser, 0, 3)) return fail(parser, kExpectedParameter);
  double axis[3];
  // The three reads of index 0 take h, k and l in order.
  for (double& v : axis) v = parser->getNumber(0);
  for (double v : axis) {
    if (!std::isfinite(v)) return fail(parser, kZeroAxis);
  }
  // An all-zero axis is rejected; any other axis is stored as given, with no normalisation.
  if (axis[0] == 0.0 && axis[1] == 0.0 && axis[2] == 0.0) return fail(parser, kZeroAxis);
  for (int i = 0; i < 3; ++i) model->axisOrientation[i] = axis[i];
  return 0;
}

// ---- per-phase options ----------------------------------------------------------------------

int splitPeaks(IParser* parser) {
  // With no argument the call succeeds and changes nothing, even when no phase is current.
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  const int n = parser->getNrArgs();
  if (n > 1) {
    return fail(parser,
                "splitPeaks: 0 or 1 parameters expected (lattice if needed to supersede SG settings)");
  }
  if (n == 0) return 0;
  constexpr const char* kKinds = "expected 1 string parameter (fcc, bcc, all, none)";
  if (!parser->isString(0)) return fail(parser, kKinds);
  if (model->currentPhase == nullptr) {
    return fail(parser, "splitPeaks should be applied to each phase and not globally");
  }
  std::unique_ptr<char[]> kindText = takeString(parser, 0);
  // A negative kind means the text is none of the accepted names.
  const int kind = splitKindFromName(kindText.get());
  if (kind < 0) return fail(parser, kKinds);
  model->currentPhase->splitKind = kind;
  // Clearing useLattice makes reflectionPass pass true for the split flag of this phase, so this
  // kind replaces the settings from the lattice text.
  model->currentPhase->useLattice = false;
  return 0;
}

int setVarnweight(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 1) return fail(parser, "expected 1 parameter: weight");
  if (!parser->isParameter(0, false)) return fail(parser, "expected 1 parameter (Varn weight)");
  if (model->currentPhase == nullptr) {
    return fail(parser, "setVarnweight should be used for each phase and not globally");
  }
  // The argument must pass isParameter, but weight receives its number.
  model->currentPhase->weight = parser->getNumber(0);
  return 0;
}

// A per-phase switch without arguments.
template <class Apply>
int phaseSwitch(IParser* parser, const char* countMessage, const char* globalMessage, Apply apply) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return fail(parser, kNoModel);
  if (parser->getNrArgs() != 0) return fail(parser, countMessage);
  if (model->currentPhase == nullptr) return fail(parser, globalMessage);
  apply(*model->currentPhase);
  return 0;
}

int useMultiplicity(IParser* parser) {
  return phaseSwitch(parser, "useMultiplicity expected 0 parameters",
                     "useMultiplicity should be applied to each phase and not globally",
                     [](CPhase& p) { p.useMultiplicity = true; });
}

int unitIntensityNormalisation(IParser* parser) {
  return phaseSwitch(parser, kExpectedZero,
                     "unitIntensityNormalisation should be applied to each phase and not globally",
                     [](CPhase& p) { p.unitIntensity = true; });
}

// unitOf multiplies by 2/s only when sinThetaFactor is 1, so setting it to 0 removes that scaling
// for this phase.
int noSinThBragg(IParser* parser) {
  return phaseSwitch(parser, kExpectedZero,
                     "noSinThBragg should be applied to each phase and not globally",
                     [](CPhase& p) { p.sinThetaFactor = 0; });
}

// ---- attaches -------------------------------------------------------------------------------

// Appends the model to list with one reference and writes its owner link, when its data kind
// is the whole-pattern model's. The link goes only into models whose class declares one.
// The data kind is checked by the caller before anything of the component changes.
int attach(CMorlan* model, ModelList& list, IFunction* component) {
  // The list takes the reference first. The owner link then goes to the first of the three model
  // kinds the component matches, and to none when it matches none of them.
  list.emplace_back(component);
  if (IFunctionY* y = asYModel(component)) {
    y->owner = model;
  } else if (IFunctionV* v = asValueModel(component)) {
    v->owner = model;
  } else if (IFTestCS* cs = asFourierComponent(component)) {
    cs->owner = model;
  }
  return 0;
}

// add, cycleadd, mul, cyclemul, mulAll, addAll, shift, shifta0: a y model, optionally with
// the output file it writes at every evaluation.
template <ModelList CMorlan::*place>
int attachY(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  // All attach commands report errors through failAttach, so they return -1 rather than
  // reportError's value.
  if (model == nullptr) return failAttach(parser, kNoModel);
  const int n = parser->getNrArgs();
  if (n != 1 && n != 2) return failAttach(parser, "Wrong number of parameters (1 or 2 expected)");
  if (n == 2 && !parser->isString(1)) {
    return failAttach(parser, "Wrong parameter type. String expected (output file)");
  }
  if (!parser->isFunction(0)) return failAttach(parser, kFunctionExpected);
  std::unique_ptr<char[]> fileName;
  if (n == 2) {
    fileName = takeString(parser, 1);
    // The name is echoed to the console before the function argument is checked.
    std::printf("%s\n", fileName.get());
  }
  IFunction* component = parser->getFunction(0);
  // A null function and a function that does not return ReturnY are both reported as the wrong
  // function type.
  if (component == nullptr || component->getReturnType() != ReturnY) {
    return failAttach(parser, kWrongFunctionType);
  }
  // The data kind is compared before setOutFile, so a mismatch leaves the component's output file
  // untouched.
  if (component->getDataKind() != model->getDataKind()) return failAttach(parser, kDataKindMismatch);
  if (fileName) {
    // An empty optional means the name is not a plain file name; the command then fails without
    // attaching anything.
    const std::optional<std::string> mapped = mapOutputName(parser, fileName.get());
    if (!mapped) return failAttach(parser, kBadOutName);
    component->setOutFile(mapped->c_str());
  }
  return attach(model, model->*place, component);
}

// convolveFourier and convolve: a coefficient model, optionally with cosine and sine files;
// into the current phase's list, or the model-wide one before any phase.
template <ModelList CMorlan::*modelPlace, ModelList CPhase::*phasePlace>
int attachCS(IParser* parser) {
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return failAttach(parser, kNoModel);
  const int n = parser->getNrArgs();
  if (n < 1 || n > 3) return failAttach(parser, "Wrong number of parameters (1 to 3 expected)");
  // Argument 2 is checked before argument 1, but for n == 3 both must be strings.
  if (n == 3 && !parser->isString(2)) {
    return failAttach(parser, "Wrong parameter type. String expected (output file for sin coefficients)");
  }
  if (n >= 2 && !parser->isString(1)) {
    return failAttach(parser, "Wrong parameter type. String expected (output file for cos coefficients)");
  }
  if (!parser->isFunction(0)) return failAttach(parser, kFunctionExpected);
  std::unique_ptr<char[]> sineName, cosineName;
  // Strings are taken from the last one down, so taking index 2 first leaves index 1 where the
  // next take expects it.
  if (n == 3) {
    sineName = takeString(parser, 2);
    std::printf("%s\n", sineName.get());
  }
  if (n >= 2) {
    cosineName = takeString(parser, 1);
    std::printf("%s\n", cosineName.get());
  }
  IFunction* component = parser->getFunction(0);
  IFunctionCS* coefficients = asCoefficientModel(component);
  // Both the coefficient-model cast and the ReturnCS type must match.
  if (coefficients == nullptr || component->getReturnType() != ReturnCS) {
    return failAttach(parser, kWrongFunctionType);
  }
  if (component->getDataKind() != model->getDataKind()) return failAttach(parser, kDataKindMismatch);
  std::optional<std::string> cosinePath, sinePath;
  // Both names are mapped before either is set, so a bad sine name also leaves the cosine file
  // unset.
  if (cosineName && !(cosinePath = mapOutputName(parser, cosineName.get()))) {
    return failAttach(parser, kBadOutName);
  }
  if (sineName && !(sinePath = mapOutputName(parser, sineName.get()))) {
    return failAttach(parser, kBadOutName);
  }
  if (cosinePath) coefficients->setOutFileC(cosinePath->c_str());
  if (sinePath) coefficients->setOutFileS(sinePath->c_str());
  // With a current phase the model joins that phase's list; before the first addPhase it joins the
  // model-wide list, which the compute pass applies to the reflections of every phase.
  ModelList& list =
      model->currentPhase ? model->currentPhase->*phasePlace : model->*modelPlace;
  return attach(model, list, component);
}

// mulPeak and shiftPeak: exactly one model of the given return type, into the list pick chooses.
template <typename PickList>
int attachOne(IParser* parser, FunctionReturnType kind, PickList pick) {
  // Shared by mulPeak and shiftPeak; only the return type and the choice of list differ between
  // them.
  CMorlan* model = currentMorlan(parser);
  if (model == nullptr) return failAttach(parser, kNoModel);
  if (parser->getNrArgs() != 1) return failAttach(parser, "Wrong number of parameters (1 expected)");
  if (!parser->isFunction(0)) return failAttach(parser, kFunctionExpected);
  IFunction* component = parser->getFunction(0);
  if (component == nullptr || component->getReturnType() != kind) {
    return failAttach(parser, kWrongFunctionType);
  }
  if (component->getDataKind() != model->getDataKind()) return failAttach(parser, kDataKindMismatch);
  return attach(model, pick(*model), component);
}

int attachMulPeak(IParser* parser) {
  // mulPeak models join the current phase's list, or the model-wide one before any phase; unitOf
  // multiplies a reflection by both lists.
  return attachOne(parser, ReturnY, [](CMorlan& m) -> ModelList& {
    return m.currentPhase ? m.currentPhase->mulPeakList : m.mulPeakList;
  });
}

int attachShiftPeak(IParser* parser) {
  // shiftPeak takes a value model (ReturnV) and always goes into the model-wide list, wherever it
  // is called.
  return attachOne(parser, ReturnV, [](CMorlan& m) -> ModelList& { return m.shiftPeakList; });
}

// Pairs a script name with its handler; loadCmd and unloadCmd walk the same table, so registering
// and unregistering cover the same names.
struct Command {
  const char* name;
  ParserFunc handler;
};

// In registration order.
const Command kCommands[] = {
    {"addPeak", addPeak},
    {"addPhase", addPhase},
    {"add", attachY<&CMorlan::addList>},
    {"cycleadd", attachY<&CMorlan::cycleAddList>},
    {"convolveFourier", attachCS<&CMorlan::convolveFourierList, &CPhase::convolveFourierList>},
    {"convolve", attachCS<&CMorlan::convolveList, &CPhase::convolveList>},
    {"addWavelength", addWavelength},
    {"addEnergy", addEnergy},
    {"setFTSteps", setFTSteps},
    {"setSMax", setSMax},
    {"mul", attachY<&CMorlan::mulList>},
    {"cyclemul", attachY<&CMorlan::cycleMulList>},
    {"mulAll", attachY<&CMorlan::mulAllList>},
    {"addAll", attachY<&CMorlan::addAllList>},
    {"shift", attachY<&CMorlan::shiftList>},
    {"shifta0", attachY<&CMorlan::shiftA0List>},
    {"mulPeak", attachMulPeak},
    {"shiftPeak", attachShiftPeak},
    {"setPatterson", setFlag<&CMorlan::patterson>},
    {"killpeaks", setFlag<&CMorlan::killPeaks>},
    {"setRunningscorr", setFlag<&CMorlan::runningsCorr>},
    {"splitPeaks", splitPeaks},
    {"setAxisOrientation", setAxisOrientation},
    {"setVarnweight", setVarnweight},
    {"useMultiplicity", useMultiplicity},
    {"unitIntensityNormalisation", unitIntensityNormalisation},
    {"noSinThBragg", noSinThBragg},
    {"addAtom", addAtom},
};
// Fails the build if an entry is added to or removed from the table without this count changing.
static_assert(std::size(kCommands) == 28, "the whole-pattern model has 28 commands");

}  // namespace

// outFolder is taken from the parser on each load; the compute pass later joins named reflection
// and coefficient files onto it.
void CMorlan::loadCmd(IParser* parser) {
  for (const Command& command : kCommands) parser->registerFunction(command.name, command.handler);
  outFolder = outputFolder(parser);
}

// Removes exactly the names loadCmd registered.
void CMorlan::unloadCmd(IParser* parser) {
  for (const Command& command : kCommands) parser->unregisterFunction(command.name);
}

}  // namespace varn
