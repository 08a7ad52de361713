// Whole-pattern evaluation: peak places and areas, radiation components, switches and dumps.
#include "CMorlan.h"

#include "../support/ArgumentStackParser.h"
#include "CBrowser.h"
#include "CException.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    outDir = std::filesystem::path(::testing::TempDir()) / "morlan_compute_out";
    std::filesystem::create_directories(outDir);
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
    std::filesystem::remove_all(outDir);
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

  std::filesystem::path outDir;
  ArgumentStackParser parser;
  CMorlan* model = nullptr;
  std::string console;
};

const double kD111 = 0.4 / std::sqrt(3.0);  // nm, cubic a = 0.4 nm
const double kS111 = 1.0 / kD111;

}  // namespace

TEST_F(MorlanCompute, SingleReflectionAreaInS) {
  // Gaussian emission width 0.002 nm: about 25 s-grid steps per width.
  run("addWavelength", {0.15, 1.0, 0.0, 2.0});
  cubicPhaseWithReflection(3.0);
  const std::vector<double> x = grid(kS111 - 1.5, kS111 + 1.5, 0.001);
  const std::vector<double> y = evaluate(x, kSpaceS);
  // Area in s = intensity * 2/s0 (the 1/sin(theta) factor); 1e-3 covers the grid's accuracy.
  EXPECT_NEAR(area(x, y), 3.0 * 2.0 / kS111, 3.0 * 2.0 / kS111 * 1e-3);
  const size_t top = std::max_element(y.begin(), y.end()) - y.begin();
  EXPECT_NEAR(x[top], kS111, 0.003);  // within the s grid's step
  EXPECT_NE(console.find("Lstep: 0.055556 LMax: 227.500000 SStep 0.002198 SMax 9.000000"),
            std::string::npos);
}

TEST_F(MorlanCompute, PeakPlaceOnTwoThetaData) {
  run("addWavelength", {0.15, 1.0, 0.0, 1.0});
  cubicPhaseWithReflection(1.0);
  run("noSinThBragg", {});
  const std::vector<double> x = grid(36.0, 40.0, 0.002);
  const std::vector<double> y = evaluate(x, 0);
  const size_t top = std::max_element(y.begin(), y.end()) - y.begin();
  // 2 asin(lambda sqrt(3)/2a) = 37.9020 degrees; the s grid step is about 0.01 degrees here.
  EXPECT_NEAR(x[top], 37.90201322125246, 0.02);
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

TEST_F(MorlanCompute, UnitIntensityNormalisation) {
  run("addWavelength", {0.15, 1.0, 0.0, 20.0});
  cubicPhaseWithReflection(2.5);
  run("noSinThBragg", {});
  run("unitIntensityNormalisation", {});
  // Points at an eighth of the s grid's step: the top is read next to a node.
  const double step = 9.0 / 4095.0;
  const std::vector<double> x = grid(kS111 - 0.2, kS111 + 0.2, step / 8);
  const std::vector<double> y = evaluate(x, kSpaceS);
  // The profile's maximum sits at offset 0, so the peak top is the intensity (to interpolation).
  EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 2.5, 2.5 * 1e-3);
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

TEST_F(MorlanCompute, NoRadiationComponentEndsTheFitWithAMessage) {
  cubicPhaseWithReflection(1.0);
  const std::vector<double> x = grid(30.0, 40.0, 1.0);
  try {
    evaluate(x, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CException& e) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.getMessage(),
              "Morlan: no radiation component (addWavelength or addEnergy) to place reflections with");
  }
}
