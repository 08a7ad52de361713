// The whole-pattern commands driven through an argument stack: exact messages, records made,
// options set, attaches and their owner links, and the checks that keep the model sound.
#include "CMorlan.h"

#include "../support/ArgumentStackParser.h"
#include "CParameter.h"
#include "TestComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varn;
using varn::test::ArgumentStackParser;
using varn::test::CallResult;
using varn::test::Value;

namespace {

// A model current in an interpreter, as loadData leaves it.
class MorlanCommands : public ::testing::Test {
 protected:
  // The fixture holds one reference to the model, and loadCmd registers the model's commands with
  // the parser. Later tests rely on this exact command set.
  void SetUp() override {
    model = new CMorlan;
    model->init();
    model->addRef();
    parser.currentModel = model;
    model->loadCmd(&parser);
  }
  // Releases the fixture's reference. Tests that release the model themselves create a fresh one
  // first, so there is always a model to release here.
  void TearDown() override {
    testing::internal::CaptureStdout();  // the destructor's trace
    model->release();
    testing::internal::GetCapturedStdout();
  }

  CallResult call(const std::string& name, std::vector<Value> args) {
    return parser.call(name, std::move(args));
  }
  // The created parameter is kept in params, so it outlives every command that stores a pointer to
  // it. forceValue sets its starting value.
  CParameter* par(const char* name, double value) {
    params.push_back(std::make_unique<CParameter>(name));
    params.back()->forceValue(value);
    return params.back().get();
  }
  // A cubic cell with a = b = c = 0.4 nm and right angles. Because ASSERT_FALSE in a void helper
  // only leaves the helper, the calling test keeps running after a failure.
  void addCubicPhase(const char* lattice = "fm-3m") {
    ASSERT_FALSE(call("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string(lattice)}).failed);
  }

  ArgumentStackParser parser;
  CMorlan* model = nullptr;
  std::vector<std::unique_ptr<CParameter>> params;
};

// Used to check that a command rejects a non-number, not just a number out of range.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Every row must fail with its exact message, including the "calling <command>:" prefix. Some
// messages repeat the command name after the prefix.
TEST_F(MorlanCommands, ErrorMessages) {
  test::YComponent y;
  test::FourierComponent cs;
  // The test takes the only reference to each stack object, so a count above 1 at the end would
  // show that a failed call kept the function.
  y.addRef();
  cs.addRef();
  // withPhase marks a row whose command needs a current phase. Without one, the per-phase commands
  // report that they should not be applied globally.
  struct Row {
    const char* command;
    bool withPhase;
    std::vector<Value> args;
    const char* message;
  };
  // A string passed where a number or parameter is expected.
  const std::string s = "x";
  const Row rows[] = {
      {"addPeak", true, {1.0, 1.0, 1.0}, "calling addPeak: expected 4 or 5 parameters"},
      {"addPeak", true, {1.0, s, 1.0, 1.0}, "calling addPeak: expected parameter"},
      {"addPeak", true, {1.0, 1.0, 1.0, 1.0, 2.0}, "calling addPeak: expected string"},
      {"addPhase", false, {1.0}, "calling addPhase: addPhase: expected 7 parameters (a,b,c,al,be,ga,lattice)"},
      {"addPhase", false, {1.0, 1.0, s, 90.0, 90.0, 90.0, s}, "calling addPhase: expected parameter"},
      {"addPhase", false, {1.0, 1.0, 1.0, 90.0, 90.0, 90.0, 1.0}, "calling addPhase: expected string"},
      {"addWavelength", false, {0.15}, "calling addWavelength: expected 2-4 parameters (wl, Irel, [width_L_eV], [width_G_eV])"},
      {"addEnergy", false, {8048.0, s}, "calling addEnergy: expected parameter"},
      {"setFTSteps", false, {}, "calling setFTSteps: expected 1 parameter (nr of Fourier transform steps)"},
      {"setFTSteps", false, {s}, "calling setFTSteps: expected parameter"},
      {"setSMax", false, {1.0, 2.0}, "calling setSMax: expected 1 parameter (smax)"},
      {"setPatterson", false, {1.0}, "calling setPatterson: no arguments expected"},
      {"killpeaks", false, {1.0}, "calling killpeaks: no arguments expected"},
      {"setRunningscorr", false, {1.0}, "calling setRunningscorr: no arguments expected"},
      {"splitPeaks", true, {s, s}, "calling splitPeaks: splitPeaks: 0 or 1 parameters expected (lattice if needed to supersede SG settings)"},
      {"splitPeaks", true, {1.0}, "calling splitPeaks: expected 1 string parameter (fcc, bcc, all, none)"},
      {"splitPeaks", false, {std::string("fcc")}, "calling splitPeaks: splitPeaks should be applied to each phase and not globally"},
      {"splitPeaks", true, {std::string("cubic")}, "calling splitPeaks: expected 1 string parameter (fcc, bcc, all, none)"},
      {"setAxisOrientation", false, {1.0}, "calling setAxisOrientation: expected 3 parameters (h,k,l)"},
      {"setAxisOrientation", false, {s, 1.0, 1.0}, "calling setAxisOrientation: h parameter expected"},
      {"setAxisOrientation", false, {1.0, s, 1.0}, "calling setAxisOrientation: k parameter expected"},
      {"setAxisOrientation", false, {1.0, 1.0, s}, "calling setAxisOrientation: l parameter expected"},
      {"setVarnweight", true, {}, "calling setVarnweight: expected 1 parameter: weight"},
      {"setVarnweight", true, {s}, "calling setVarnweight: expected 1 parameter (Varn weight)"},
      {"setVarnweight", false, {1.0}, "calling setVarnweight: setVarnweight should be used for each phase and not globally"},
      {"useMultiplicity", true, {1.0}, "calling useMultiplicity: useMultiplicity expected 0 parameters"},
      {"useMultiplicity", false, {}, "calling useMultiplicity: useMultiplicity should be applied to each phase and not globally"},
      {"unitIntensityNormalisation", true, {1.0}, "calling unitIntensityNormalisation: expected 0 parameters"},
      {"unitIntensityNormalisation", false, {}, "calling unitIntensityNormalisation: unitIntensityNormalisation should be applied to each phase and not globally"},
      {"noSinThBragg", true, {1.0}, "calling noSinThBragg: expected 0 parameters"},
      {"noSinThBragg", false, {}, "calling noSinThBragg: noSinThBragg should be applied to each phase and not globally"},
      {"addAtom", true, {1.0}, "calling addAtom: expected 6 parameters (x,y,z, type, occ, biso)"},
      {"addAtom", true, {0.0, s, 0.0, std::string("Fe"), 1.0, 0.5}, "calling addAtom: expected parameter"},
      {"addAtom", true, {0.0, 0.0, 0.0, 1.0, 1.0, 0.5}, "calling addAtom: expected string"},
      {"addAtom", true, {0.0, 0.0, 0.0, std::string("Xx"), 1.0, 0.5}, "calling addAtom: atom type not recognised"},
      {"addAtom", true, {0.0, 0.0, 0.0, std::string("Fe"), s, 0.5}, "calling addAtom: expected parameter"},
      {"add", false, {}, "calling add: Wrong number of parameters (1 or 2 expected)"},
      {"mul", false, {static_cast<IFunction*>(&y), 1.0}, "calling mul: Wrong parameter type. String expected (output file)"},
      {"shift", false, {1.0}, "calling shift: Wrong parameter type: Function expected"},
      {"add", false, {static_cast<IFunction*>(&cs)}, "calling add: Wrong type of function parameter"},
      {"convolve", false, {static_cast<IFunction*>(&cs), 1.0}, "calling convolve: Wrong parameter type. String expected (output file for cos coefficients)"},
      {"convolveFourier", false, {static_cast<IFunction*>(&cs), s, 1.0}, "calling convolveFourier: Wrong parameter type. String expected (output file for sin coefficients)"},
      {"convolveFourier", false, {1.0}, "calling convolveFourier: Wrong parameter type: Function expected"},
      {"convolve", false, {static_cast<IFunction*>(&y)}, "calling convolve: Wrong type of function parameter"},
      {"convolve", false, {}, "calling convolve: Wrong number of parameters (1 to 3 expected)"},
      {"mulPeak", false, {static_cast<IFunction*>(&cs)}, "calling mulPeak: Wrong type of function parameter"},
      {"shiftPeak", false, {static_cast<IFunction*>(&y)}, "calling shiftPeak: Wrong type of function parameter"},
      {"shiftPeak", false, {}, "calling shiftPeak: Wrong number of parameters (1 expected)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    // A new phase is added only when none is current. Because rows without a phase clear
    // currentPhase, phases accumulate in the model over the loop.
    if (r.withPhase && model->currentPhase == nullptr) addCubicPhase();
    // Clearing currentPhase does not delete the phase. It only makes the next command act
    // model-wide.
    if (!r.withPhase) model->currentPhase = nullptr;
    testing::internal::CaptureStdout();  // file names are echoed
    const CallResult result = call(r.command, r.args);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, r.message);
  }
  EXPECT_EQ(y.getRefCount(), 1);  // nothing failed was attached
  EXPECT_EQ(cs.getRefCount(), 1);
}

// Out-of-range values must fail without changing the model. setFTSteps accepts 2 to 1048576 steps,
// so 1 and 1e9 both fail. With all three angles at 170 degrees, 1 - 3cos² + 2cos³ is about -3.8,
// so no real cell exists.
TEST_F(MorlanCommands, ImpossibleValuesAreScriptErrors) {
  addCubicPhase();
  struct Row {
    const char* command;
    std::vector<Value> args;
    const char* message;
  };
  const Row rows[] = {
      {"setFTSteps", {1.0}, "calling setFTSteps: nr of Fourier transform steps must be between 2 and 1048576"},
      {"setFTSteps", {1e9}, "calling setFTSteps: nr of Fourier transform steps must be between 2 and 1048576"},
      {"setFTSteps", {kNaN}, "calling setFTSteps: nr of Fourier transform steps must be between 2 and 1048576"},
      {"setSMax", {0.0}, "calling setSMax: smax must be positive"},
      {"setSMax", {-2.0}, "calling setSMax: smax must be positive"},
      {"setSMax", {kNaN}, "calling setSMax: smax must be positive"},
      {"setAxisOrientation", {0.0, 0.0, 0.0}, "calling setAxisOrientation: axis orientation (0,0,0) has no direction"},
      {"addPeak", {0.0, 0.0, 0.0, 10.0}, "calling addPeak: reflection (0,0,0) has no position"},
      {"addPeak", {kNaN, 1.0, 0.0, 10.0}, "calling addPeak: Miller indices must be finite numbers"},
      {"addPhase", {0.0, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("fcc")}, "calling addPhase: cell volume must be positive"},
      {"addPhase", {0.4, 0.4, 0.4, 0.0, 90.0, 90.0, std::string("fcc")}, "calling addPhase: cell volume must be positive"},
      {"addPhase", {0.4, 0.4, 0.4, 170.0, 170.0, 170.0, std::string("fcc")}, "calling addPhase: cell volume must be positive"},
      {"addWavelength", {0.0, 1.0}, "calling addWavelength: wavelength must be positive"},
      {"addEnergy", {-8048.0, 1.0}, "calling addEnergy: energy must be positive"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    const CallResult result = call(r.command, r.args);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, r.message);
  }
  // After all the refused calls, the model is checked to still hold its defaults, the single phase
  // from addCubicPhase with no reflections, and no radiation component.
  EXPECT_EQ(model->nrFTSteps, kDefaultFTSteps);
  EXPECT_EQ(model->sMax, kDefaultSMax);
  EXPECT_EQ(model->phases.size(), 1u);
  EXPECT_TRUE(model->phases[0]->peaks.empty());
  EXPECT_TRUE(model->wavelengths.empty());
}

// Each bad name is tried on both a plain attach and the sine-file slot of convolveFourier. The
// names cover a parent folder, an absolute path, a subfolder, a backslash, ".." alone and the
// empty name.
TEST_F(MorlanCommands, OutputNamesStayInTheOutFolder) {
  test::YComponent y;
  test::FourierComponent cs;
  y.addRef();
  cs.addRef();
  for (const char* bad : {"../x.dat", "/tmp/x.dat", "a/b.dat", "a\\b.dat", "..", ""}) {
    SCOPED_TRACE(bad);
    testing::internal::CaptureStdout();
    const CallResult yResult = call("add", {static_cast<IFunction*>(&y), std::string(bad)});
    const CallResult csResult = call("convolveFourier", {static_cast<IFunction*>(&cs), std::string("c.dat"), std::string(bad)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(yResult.message, "calling add: output file name must be a plain file name (no folders, no '..')");
    EXPECT_EQ(csResult.message, "calling convolveFourier: output file name must be a plain file name (no folders, no '..')");
  }
  // A refused name leaves the function with no output file and no reference held by the model.
  EXPECT_FALSE(y.savefile());
  EXPECT_EQ(y.getRefCount(), 1);

  testing::internal::CaptureStdout();
  // Plain names are accepted, echoed one per line, and joined to the parser's out folder.
  EXPECT_FALSE(call("add", {static_cast<IFunction*>(&y), std::string("bg")}).failed);
  EXPECT_FALSE(call("convolve", {static_cast<IFunction*>(&cs), std::string("cos")}).failed);
  const std::string echoed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(echoed, "bg\ncos\n");
  EXPECT_STREQ(y.getOutFile(), "/session/out/bg");
  EXPECT_STREQ(cs.getOutFileC(), "/session/out/cos");  // mapped too, and only the cosine file
  EXPECT_FALSE(cs.savefileS());
  // The model's own dumps go to the same folder.
  EXPECT_EQ(model->outFolder, "/session/out");
  // The new model gives TearDown something to release once the old model has dropped its
  // references to y and cs.
  model->release();  // the attached models go with the model; take them off before y and cs
  model = new CMorlan;
  model->init();
  model->addRef();
}

// The arguments are empty, yet the failure is not an argument-count error. This shows that the
// missing model is reported before any argument is checked.
TEST_F(MorlanCommands, NoCurrentModelIsAScriptError) {
  parser.currentModel = nullptr;
  for (const char* command : {"addPhase", "setFTSteps", "add", "killpeaks"}) {
    SCOPED_TRACE(command);
    const CallResult result = call(command, {});
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, std::string("calling ") + command +
                                  ": no whole-pattern model is current (call loadData first)");
  }
}

// Reflections and atoms need a current phase. Both are refused on a fresh model with a message
// that names the command to call first.
TEST_F(MorlanCommands, RecordsBeforeAnyPhase) {
  EXPECT_EQ(call("addPeak", {1.0, 1.0, 1.0, 5.0}).message,
            "calling addPeak: no phase to add the reflection to (call addPhase first)");
  EXPECT_EQ(call("addAtom", {0.0, 0.0, 0.0, std::string("Fe"), 1.0, 0.5}).message,
            "calling addAtom: no phase to add the atom to (call addPhase first)");
}

// addPhase makes the new phase current and pushes it on the argument stack. "fm-3m" sets
// face-centred splitting, space group 225 and the cubic family.
TEST_F(MorlanCommands, PhasesAndReflections) {
  const CallResult phase = call("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("fm-3m")});
  ASSERT_FALSE(phase.failed);
  ASSERT_EQ(model->phases.size(), 1u);
  CPhase& p = *model->phases[0];
  EXPECT_EQ(model->currentPhase, &p);
  EXPECT_EQ(std::get<test::Object>(phase.pushed.at(0)).pointer, &p);
  EXPECT_EQ(p.splitKind, kSplitFcc);
  EXPECT_EQ(p.spaceGroup, 225);
  EXPECT_EQ(p.crystalFamily, kFamilyCubic);
  EXPECT_EQ(p.latticeName, "fm-3m");
  EXPECT_NEAR(p.volume, 0.064, 1e-15);  // 0.4^3

  // Intensity with an unset minimum gets hardware minimum 0; with a minimum set it keeps its own.
  CParameter* free = par("I1", 10.0);
  // A minimum of 1.0 set by the caller must survive addPeak, in contrast to the parameter created
  // with no minimum.
  CParameter* limited = par("I2", 10.0);
  limited->setMin(1.0);
  ASSERT_FALSE(call("addPeak", {1.0, 1.0, 1.0, free}).failed);
  ASSERT_FALSE(call("addPeak", {2.0, 0.0, 0.0, limited, std::string("two")}).failed);
  EXPECT_EQ(free->getHardwareMin(), 0.0);
  // A parameter that came with its own minimum keeps its hardware minimum unchanged.
  EXPECT_EQ(limited->getHardwareMin(), -kUnset);
  ASSERT_EQ(p.peaks.size(), 2u);
  // The optional fifth argument names a reflection. Without it, the name stays empty.
  EXPECT_FALSE(p.peaks[0]->name.has_value());
  EXPECT_EQ(p.peaks[1]->name.value(), "two");
  EXPECT_EQ(p.peaks[1]->intensity, limited);

  // A second phase becomes current and takes the next reflection.
  ASSERT_FALSE(call("addPhase", {0.3, 0.3, 0.5, 90.0, 90.0, 120.0, std::string("hcp")}).failed);
  // The reflection goes to the newest phase, while the first phase keeps its two.
  ASSERT_FALSE(call("addPeak", {1.0, 0.0, 1.0, 3.0}).failed);
  EXPECT_EQ(model->phases[1]->peaks.size(), 1u);
  EXPECT_EQ(p.peaks.size(), 2u);
}

// The phase is built with the lattice "None", so splitting is only set by splitPeaks.
TEST_F(MorlanCommands, PerPhaseOptions) {
  addCubicPhase("None");
  CPhase& p = *model->phases[0];
  // Without an argument, splitPeaks keeps the lattice-driven setting.
  EXPECT_FALSE(call("splitPeaks", {}).failed);  // no argument: nothing changes
  EXPECT_TRUE(p.useLattice);
  // The split name is matched without regard to case: "HCP" selects hcp splitting and turns off
  // the use of the lattice.
  EXPECT_FALSE(call("splitPeaks", {std::string("HCP")}).failed);
  EXPECT_EQ(p.splitKind, kSplitHcp);
  EXPECT_FALSE(p.useLattice);
  EXPECT_FALSE(call("splitPeaks", {std::string("none")}).failed);
  EXPECT_EQ(p.splitKind, kSplitNone);
  EXPECT_FALSE(p.useLattice);  // still every reflection on the split path
  EXPECT_FALSE(call("setVarnweight", {0.25}).failed);
  EXPECT_EQ(p.weight, 0.25);
  EXPECT_FALSE(call("useMultiplicity", {}).failed);
  EXPECT_FALSE(call("unitIntensityNormalisation", {}).failed);
  EXPECT_FALSE(call("noSinThBragg", {}).failed);
  EXPECT_TRUE(p.useMultiplicity);
  EXPECT_TRUE(p.unitIntensity);
  // noSinThBragg sets the phase's sin-theta factor to zero.
  EXPECT_EQ(p.sinThetaFactor, 0);
}

// None of these options needs a phase, and each may take a parameter instead of a number, in which
// case its current value is read.
TEST_F(MorlanCommands, ModelWideOptions) {
  CParameter* h = par("h", 0.0);
  EXPECT_FALSE(call("setFTSteps", {1024.9}).failed);
  EXPECT_EQ(model->nrFTSteps, 1024);  // truncated
  // The parameter's value of 4.5 is stored as a plain number.
  EXPECT_FALSE(call("setSMax", {par("s", 4.5)}).failed);
  EXPECT_EQ(model->sMax, 4.5);
  // With h at 0 and l at 1, the axis lies along (0,0,1).
  EXPECT_FALSE(call("setAxisOrientation", {h, 0.0, 1.0}).failed);  // no phase needed
  EXPECT_EQ(model->axisOrientation[2], 1.0);
  for (const char* flag : {"setPatterson", "killpeaks", "setRunningscorr"}) {
    EXPECT_FALSE(call(flag, {}).failed);
  }
  // The three switches take no arguments and each sets its flag on the model.
  EXPECT_TRUE(model->patterson && model->killPeaks && model->runningsCorr);
}

// Width parameters that are not given are created by the model. Those of a wavelength are named
// lWL and lWG, those of an energy eWL. A created width starts at 0 with hardware minimum 0, and a
// width passed in also gets hardware minimum 0.
TEST_F(MorlanCommands, RadiationComponents) {
  CParameter* width = par("w", 0.3);
  ASSERT_FALSE(call("addWavelength", {0.154056, 1.0}).failed);
  ASSERT_FALSE(call("addWavelength", {0.154439, 0.5, width}).failed);
  ASSERT_FALSE(call("addEnergy", {8048.0, 1.0}).failed);
  ASSERT_EQ(model->wavelengths.size(), 3u);
  const CWavelength& first = *model->wavelengths[0];
  EXPECT_EQ(first.kind, kWavelengthNm);
  EXPECT_STREQ(first.widthL->getName(), "lWL");
  EXPECT_STREQ(first.widthG->getName(), "lWG");
  EXPECT_EQ(first.widthL->getValue(), 0.0);
  EXPECT_EQ(first.widthG->getHardwareMin(), 0.0);
  const CWavelength& second = *model->wavelengths[1];
  EXPECT_EQ(second.widthL, width);
  EXPECT_EQ(width->getHardwareMin(), 0.0);
  EXPECT_STREQ(second.widthG->getName(), "lWG");
  EXPECT_STREQ(model->wavelengths[2]->widthL->getName(), "eWL");
  EXPECT_EQ(model->wavelengths[2]->kind, kEnergyEv);

  // Irel 1.0, 0.5, 1.0: the first of the equal largest is primary.
  model->selectPrimaryWavelength();
  EXPECT_EQ(model->currentWavelength, 0);
  EXPECT_DOUBLE_EQ(model->getCurrentWavelength(), 0.154056);
}

// With no radiation component, the current wavelength is 0 and the intensity is 1. An energy of
// 8048 eV becomes 1239.8 / 8048 ≈ 0.1541 nm, and its Irel of 0.5 becomes the current intensity.
TEST_F(MorlanCommands, WavelengthOfAnEnergy) {
  EXPECT_EQ(model->getCurrentWavelength(), 0.0);  // no component yet
  EXPECT_EQ(model->getCurrentIntensity(), 1.0);
  ASSERT_FALSE(call("addEnergy", {8048.0, 0.5}).failed);
  model->selectPrimaryWavelength();
  EXPECT_DOUBLE_EQ(model->getCurrentWavelength(), 1239.8 / 8048.0);
  EXPECT_EQ(model->getCurrentIntensity(), 0.5);
}

// The atom type is stored as given, including case and charge. "one" and "cval" are accepted,
// while "Xx" is refused in ErrorMessages.
TEST_F(MorlanCommands, Atoms) {
  addCubicPhase();
  const CallResult atom = call("addAtom", {0.0, 0.5, 0.5, std::string("fe+2"), 1.0, 0.4});
  ASSERT_FALSE(atom.failed);
  ASSERT_EQ(model->phases[0]->atoms.size(), 1u);
  EXPECT_STREQ(model->phases[0]->atoms[0]->type, "fe+2");  // the text as given
  EXPECT_EQ(model->phases[0]->atoms[0]->y->getValue(), 0.5);
  EXPECT_EQ(model->phases[0]->atoms[0]->biso->getValue(), 0.4);
  ASSERT_FALSE(call("addAtom", {0.0, 0.0, 0.0, std::string("one"), 1.0, 0.0}).failed);
  // Only the first five characters of a type are kept.
  ASSERT_FALSE(call("addAtom", {0.0, 0.0, 0.0, std::string("cval"), 1.0, 0.0}).failed);
  EXPECT_STREQ(model->phases[0]->atoms[2]->type, "cval");
}

// Each attach adds a reference and sets the function's owner to the model. convolveFourier goes to
// the model-wide list before a phase exists and to the phase's list afterwards.
TEST_F(MorlanCommands, AttachesHoldReferencesAndSetOwners) {
  auto* y = new test::YComponent;
  auto* fourier = new test::FourierComponent;
  auto* plain = new test::PlainCoefficientModel;
  auto* value = new test::ValueComponent;
  // Constructed with 2, this component works on another kind of data than the model, so attaching
  // it must be refused.
  auto* otherKind = new test::YComponent(2);
  for (IFunction* f : std::initializer_list<IFunction*>{y, fourier, plain, value, otherKind}) f->addRef();

  ASSERT_FALSE(call("add", {static_cast<IFunction*>(y)}).failed);
  ASSERT_FALSE(call("mulAll", {static_cast<IFunction*>(y)}).failed);
  ASSERT_FALSE(call("convolveFourier", {static_cast<IFunction*>(fourier)}).failed);  // model-wide
  addCubicPhase();
  ASSERT_FALSE(call("convolveFourier", {static_cast<IFunction*>(fourier)}).failed);  // per phase
  ASSERT_FALSE(call("convolve", {static_cast<IFunction*>(plain)}).failed);
  ASSERT_FALSE(call("mulPeak", {static_cast<IFunction*>(y)}).failed);
  ASSERT_FALSE(call("shiftPeak", {static_cast<IFunction*>(value)}).failed);
  testing::internal::CaptureStdout();
  EXPECT_EQ(call("add", {static_cast<IFunction*>(otherKind), std::string("k.dat")}).message,
            "calling add: function works on another kind of data than the model");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(otherKind->savefile());  // a refused attach changes nothing of the model

  EXPECT_EQ(model->addList.size(), 1u);
  EXPECT_EQ(model->mulAllList.size(), 1u);
  EXPECT_EQ(model->convolveFourierList.size(), 1u);
  EXPECT_EQ(model->phases[0]->convolveFourierList.size(), 1u);
  EXPECT_EQ(model->phases[0]->convolveList.size(), 1u);
  EXPECT_EQ(model->phases[0]->mulPeakList.size(), 1u);
  EXPECT_EQ(model->shiftPeakList.size(), 1u);
  // y is held by the add, mulAll and mulPeak lists, plus the test's own reference: 4.
  EXPECT_EQ(y->getRefCount(), 4);        // ours and three attaches
  EXPECT_EQ(fourier->getRefCount(), 3);
  EXPECT_EQ(y->owner, model);
  EXPECT_EQ(fourier->owner, model);
  EXPECT_EQ(value->owner, model);
  EXPECT_EQ(otherKind->owner, nullptr);  // refused: no link, no reference
  EXPECT_EQ(otherKind->getRefCount(), 1);

  // Releasing the model drops every reference it held and prints its destructor trace.
  testing::internal::CaptureStdout();
  model->release();
  const std::string trace = testing::internal::GetCapturedStdout();
  // The fresh model gives TearDown something to release.
  model = new CMorlan;  // for TearDown
  model->init();
  model->addRef();
  EXPECT_EQ(trace, "CMorlan Called 0/0\n");
  // After the model is gone, the test's own reference is the only one left on each function.
  for (IFunction* f : std::initializer_list<IFunction*>{y, fourier, plain, value, otherKind}) {
    EXPECT_EQ(f->getRefCount(), 1);
  }
  testing::internal::CaptureStdout();
  // Their release output is captured so it does not reach the console.
  for (IFunction* f : std::initializer_list<IFunction*>{y, fourier, plain, value, otherKind}) f->release();
  testing::internal::GetCapturedStdout();
}

// The parser in this fixture holds only the model's commands. Equal sizes plus one hit per name
// show that exactly these 28 are registered, and unloadCmd removes them all.
TEST_F(MorlanCommands, RegistersAndRemovesTheCommandSet) {
  const char* names[] = {"addPeak", "addPhase", "add", "cycleadd", "convolveFourier", "convolve",
                         "addWavelength", "addEnergy", "setFTSteps", "setSMax", "mul", "cyclemul",
                         "mulAll", "addAll", "shift", "shifta0", "mulPeak", "shiftPeak",
                         "setPatterson", "killpeaks", "setRunningscorr", "splitPeaks",
                         "setAxisOrientation", "setVarnweight", "useMultiplicity",
                         "unitIntensityNormalisation", "noSinThBragg", "addAtom"};
  EXPECT_EQ(parser.functions.size(), std::size(names));
  for (const char* name : names) EXPECT_EQ(parser.functions.count(name), 1u) << name;
  model->unloadCmd(&parser);
  EXPECT_TRUE(parser.functions.empty());
}
