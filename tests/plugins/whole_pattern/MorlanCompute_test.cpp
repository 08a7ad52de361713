// Whole-pattern evaluation: peak places and areas, radiation components, switches and dumps.
#include "CMorlan.h"

#include "../support/ArgumentStackParser.h"
#include "CBrowser.h"
#include "CException.h"
#include "TestComponents.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace varn;
using varn::test::ArgumentStackParser;
using varn::test::Value;

namespace {

constexpr double kSpaceS = 3;

// A model built by commands and evaluated on given abscissae.
class MorlanCompute : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test: ctest runs the cases of this file in parallel processes.
    parser.outFolder = outDir.string();
    model = new CMorlan;
    model->init();
    model->addRef();
    parser.currentModel = model;
    model->loadCmd(&parser);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    model->release();
    testing::internal::GetCapturedStdout();
  }
  void run(const std::string& name, std::vector<Value> args) {
    const auto result = parser.call(name, std::move(args));
    ASSERT_FALSE(result.failed) << result.message;
  }
  // Evaluates at x (space code as given); the first evaluation fixes the point count.
  std::vector<double> evaluate(std::vector<double> x, int space) {
    CBrowser browser(1, static_cast<int>(x.size()), x.data(), space);
    testing::internal::CaptureStdout();
    model->setNrPoints(static_cast<int>(x.size()));
    CVectorCOW y(static_cast<int>(x.size()));
    model->eval(y, &browser);
    console = testing::internal::GetCapturedStdout();
    std::vector<double> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = y.get(static_cast<int>(i));
    return out;
  }
  static std::vector<double> grid(double from, double to, double step) {
    std::vector<double> x;
    for (double v = from; v <= to; v += step) x.push_back(v);
    return x;
  }
  static double area(const std::vector<double>& x, const std::vector<double>& y) {
    double sum = 0.0;
    for (size_t i = 1; i < x.size(); ++i) sum += 0.5 * (y[i] + y[i - 1]) * (x[i] - x[i - 1]);
    return sum;
  }
  void cubicPhaseWithReflection(double intensity, const char* name = nullptr) {
    run("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("cubic")});
    std::vector<Value> args{1.0, 1.0, 1.0, intensity};
    if (name) args.emplace_back(std::string(name));
    run("addPeak", args);
  }

  ScratchFolder scratch{"morlan-compute"};
  std::filesystem::path outDir = scratch.path();
  ArgumentStackParser parser;
  CMorlan* model = nullptr;
  std::string console;
};

const double kD111 = 0.4 / std::sqrt(3.0);  // nm, cubic a = 0.4 nm
const double kS111 = 1.0 / kD111;

}  // namespace

TEST_F(MorlanCompute, PrintsItsGridWhenItFirstComputes) {
  // Areas and positions are tested in compute_test.cpp; here the grid line a user reads.
  run("addWavelength", {0.15, 1.0, 0.0, 2.0});
  cubicPhaseWithReflection(3.0);
  evaluate(grid(kS111 - 1.5, kS111 + 1.5, 0.001), kSpaceS);
  EXPECT_NE(console.find("Lstep: 0.055556 LMax: 227.500000 SStep 0.002198 SMax 9.000000"),
            std::string::npos);
}

TEST_F(MorlanCompute, SecondWavelengthGivesAHalfPeak) {
  // Gaussian widths of 0.001 nm (given in thousandths of the wavelength unit): separate peaks.
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  run("addWavelength", {0.16, 0.5, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  run("noSinThBragg", {});
  // The second component's peak lies at lambda2/(lambda0 d) on the primary's s scale.
  const double second = 0.16 / (0.15 * kD111);
  const std::vector<double> x = grid(kS111 - 0.4, second + 0.4, 0.0005);
  const std::vector<double> y = evaluate(x, kSpaceS);
  std::vector<double> firstPart, firstX, secondPart, secondX;
  const double middle = (kS111 + second) / 2.0;
  for (size_t i = 0; i < x.size(); ++i) {
    (x[i] < middle ? firstX : secondX).push_back(x[i]);
    (x[i] < middle ? firstPart : secondPart).push_back(y[i]);
  }
  EXPECT_NEAR(area(secondX, secondPart) / area(firstX, firstPart), 0.5, 0.01);
  const size_t top = std::max_element(secondPart.begin(), secondPart.end()) - secondPart.begin();
  EXPECT_NEAR(secondX[top], second, 0.003);
}

TEST_F(MorlanCompute, SwitchesAndZeroIntensity) {
  struct Row {
    const char* name;
    const char* option;  // a command without arguments, or null
    double intensity;
    double expectedArea;  // relative to the intensity-1 area without options
  };
  const Row rows[] = {
      {"killpeaks", "killpeaks", 1.0, 0.0},
      {"intensity 0 adds nothing", nullptr, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    run("addWavelength", {0.15, 1.0, 0.0, 20.0});
    cubicPhaseWithReflection(r.intensity);
    if (r.option) run(r.option, {});
    const std::vector<double> x = grid(kS111 - 1.0, kS111 + 1.0, 0.002);
    const std::vector<double> y = evaluate(x, kSpaceS);
    EXPECT_EQ(area(x, y), r.expectedArea);
  }
}

TEST_F(MorlanCompute, NamedReflectionWritesItsProfileIntoTheOutFolder) {
  run("addWavelength", {0.15, 1.0, 0.0, 20.0});
  run("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("cubic")});
  run("addPeak", {1.0, 1.0, 1.0, 1.0});
  run("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("cubic")});
  run("addPeak", {2.0, 0.0, 0.0, 1.0, std::string("two")});
  const std::vector<double> x = grid(30.0, 50.0, 0.5);
  evaluate(x, 0);
  std::ifstream in(outDir / "I_200_1_ph2.dat");
  ASSERT_TRUE(in.good());
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, static_cast<int>(x.size()));
  EXPECT_FALSE(std::filesystem::exists("I_200_1_ph2.dat"));  // not in the working folder
}

namespace {

// Holds test components for the model's life: the model releases its references first.
template <class T, class... Args>
T* component(std::vector<std::unique_ptr<IFunction, void (*)(IFunction*)>>& keep, Args... args) {
  T* made = new T(args...);
  made->addRef();
  keep.emplace_back(made, [](IFunction* f) { f->release(); });
  return made;
}

using Kept = std::vector<std::unique_ptr<IFunction, void (*)(IFunction*)>>;

}  // namespace

TEST_F(MorlanCompute, ComponentsSeeTheCurrentPhaseAndReflection) {
  Kept keep;
  auto* perReflection = component<test::RecordingY>(keep, 0.0);
  auto* overall = component<test::RecordingY>(keep, 0.0);
  run("addWavelength", {0.15, 1.0, 0.0, 2.0});
  run("cycleadd", {static_cast<IFunction*>(perReflection), std::string("bg")});
  run("add", {static_cast<IFunction*>(overall)});
  run("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("fcc")});
  run("addPeak", {1.0, 1.0, 1.0, 1.0});
  run("splitPeaks", {std::string("fcc")});  // every reflection of the phase is split
  run("addPhase", {0.3, 0.3, 0.5, 90.0, 90.0, 120.0, std::string("None")});
  run("addPeak", {1.0, 0.0, 0.0, 1.0});
  evaluate(grid(kS111 - 0.5, kS111 + 0.5, 0.01), kSpaceS);
  testing::internal::CaptureStdout();
  testing::internal::GetCapturedStdout();

  // fcc 111 along (1,1,1): two sub-reflections (6 and 18 merged), then 100 of the second phase.
  ASSERT_EQ(perReflection->seen.size(), 3u);
  EXPECT_EQ(perReflection->seen[0].phase, model->phases[0].get());
  EXPECT_EQ(perReflection->seen[0].mergedCount, 6);
  EXPECT_EQ(perReflection->seen[1].mergedCount, 18);
  EXPECT_EQ(perReflection->seen[1].h, -1);
  EXPECT_EQ(perReflection->seen[2].phase, model->phases[1].get());
  EXPECT_EQ(perReflection->seen[2].h, 1);
  // Outside the passes: the phase evaluated last and no reflection.
  ASSERT_EQ(overall->seen.size(), 1u);
  EXPECT_EQ(overall->seen[0].phase, model->phases[1].get());
  EXPECT_FALSE(overall->seen[0].hasPeak);
  EXPECT_EQ(model->phases[0]->peaks[0]->nrSubReflections, 2);
  // The per-reflection output of a cycle model, in the out folder.
  EXPECT_TRUE(std::filesystem::exists(outDir / "bg_pk111_1_ph1.dat"));
  EXPECT_TRUE(std::filesystem::exists(outDir / "bg_pk-1-11_1_ph1.dat"));
  EXPECT_TRUE(std::filesystem::exists(outDir / "bg_pk100_1_ph2.dat"));
}

TEST_F(MorlanCompute, AreaIsKeptBySplittingMultipliedByMultiplicity) {
  struct Row {
    const char* name;
    bool split;
    bool multiplicity;
    double factor;  // area relative to intensity * 2/s0
  };
  const Row rows[] = {
      {"plain", false, false, 1.0},
      {"split into sub-reflections: their shares add up to one", true, false, 1.0},
      {"multiplicity of cubic 111 is 8", false, true, 8.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    Kept keep;
    auto* size = component<test::ExponentialCoefficients>(keep, 20.0, r.split);
    run("addWavelength", {0.15, 1.0, 0.0, 1.0});
    run("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("fcc")});
    run("convolveFourier", {static_cast<IFunction*>(size)});
    run("addPeak", {1.0, 1.0, 1.0, 2.0});
    if (r.multiplicity) run("useMultiplicity", {});
    const std::vector<double> x = grid(kS111 - 3.0, kS111 + 3.0, 0.0005);
    const std::vector<double> y = evaluate(x, kSpaceS);
    // The size Lorentzian (FWHM 1/(pi 20 nm)) loses about 0.5 % of its area beyond +-3/nm.
    EXPECT_NEAR(area(x, y), r.factor * 2.0 * 2.0 / kS111, r.factor * 2.0 * 2.0 / kS111 * 0.01);
  }
}

TEST_F(MorlanCompute, ModelWideCoefficientFilesAndTransformDumps) {
  Kept keep;
  auto* first = component<test::ExponentialCoefficients>(keep, 50.0);
  auto* second = component<test::ExponentialCoefficients>(keep, 80.0);
  auto* perPhase = component<test::ExponentialCoefficients>(keep, 30.0);
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  testing::internal::CaptureStdout();
  run("convolveFourier", {static_cast<IFunction*>(first), std::string("c1")});
  run("convolveFourier", {static_cast<IFunction*>(second), std::string("c2")});
  cubicPhaseWithReflection(1.0);
  run("convolveFourier", {static_cast<IFunction*>(perPhase), std::string("pc"), std::string("ps")});
  testing::internal::GetCapturedStdout();
  evaluate(grid(kS111 - 0.5, kS111 + 0.5, 0.01), kSpaceS);
  for (const char* name : {"A_0.dat", "A_1.dat", "pc111_1_ph1.dat", "ps111_1_ph1.dat",
                           "fourierC111_1_ph1.dat", "fourierS111_1_ph1.dat"}) {
    SCOPED_TRACE(name);
    std::ifstream in(outDir / name);
    ASSERT_TRUE(in.good());
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, kDefaultFTSteps);
  }
  EXPECT_FALSE(std::filesystem::exists("A_0.dat"));  // nothing in the working folder
}

TEST_F(MorlanCompute, ConvolveKeepsTheAreaAndBroadens) {
  Kept keep;
  auto* box = component<test::BoxProfile>(keep, 0.05);
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  run("noSinThBragg", {});
  const std::vector<double> x = grid(kS111 - 1.0, kS111 + 1.0, 0.0005);
  const std::vector<double> narrow = evaluate(x, kSpaceS);
  TearDown();
  SetUp();
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  run("noSinThBragg", {});
  run("convolve", {static_cast<IFunction*>(box)});
  const std::vector<double> broad = evaluate(x, kSpaceS);
  // The box is normalised to unit area: the reflection keeps its intensity, 1e-3 for the grid.
  EXPECT_NEAR(area(x, broad), 1.0, 1e-3);
  EXPECT_NEAR(area(x, narrow), 1.0, 1e-3);
  EXPECT_LT(*std::max_element(broad.begin(), broad.end()),
            0.7 * *std::max_element(narrow.begin(), narrow.end()));
}

TEST_F(MorlanCompute, RunningsCorrectionScalesByTwoCosThetaOverLambda) {
  const std::vector<double> x = grid(37.5, 38.3, 0.001);
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  const std::vector<double> plain = evaluate(x, 0);
  TearDown();
  SetUp();
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  run("setRunningscorr", {});
  const std::vector<double> corrected = evaluate(x, 0);
  const size_t top = std::max_element(plain.begin(), plain.end()) - plain.begin();
  // At each point the factor is 2 cos(x/2)/lambda with x the point's 2theta in radians.
  const double factor = 2.0 * std::cos(x[top] * 0.017453292519943295 / 2.0) / 0.15;
  EXPECT_NEAR(corrected[top] / plain[top], factor, factor * 1e-12);
}

TEST_F(MorlanCompute, ModelsAttachedBeforeAnyPhaseActOnEveryPhase) {
  Kept keep;
  auto* box = component<test::BoxProfile>(keep, 0.05);
  auto* half = component<test::ConstantY>(keep, 0.5);
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  run("convolve", {static_cast<IFunction*>(box)});
  run("mulPeak", {static_cast<IFunction*>(half)});
  EXPECT_EQ(model->convolveList.size(), 1u);
  EXPECT_EQ(model->mulPeakList.size(), 1u);
  cubicPhaseWithReflection(1.0);
  run("noSinThBragg", {});
  const std::vector<double> x = grid(kS111 - 1.0, kS111 + 1.0, 0.0005);
  const std::vector<double> y = evaluate(x, kSpaceS);
  // Halved by the reflection multiplier, the box convolution keeping the area.
  EXPECT_NEAR(area(x, y), 0.5, 0.5e-3);
}
