// Grainora inside whole patterns: delta spheres give the pattern of the test stand-in, and the
// real kernel refines lognormal spheres of a simulated pattern back to their parameters and
// writes the density file; bad calls and impossible laws end the job, not the kernel.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelPluginFolder.h"
#include "GrainoraCalls.h"
#include "KernelJobLogin.h"
#include "NoisyPattern.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn::testing {
namespace {

const int kIndices[5][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}};
const double kIntensities[5] = {1000, 600, 350, 100, 150};
constexpr double kCellNm = 0.5431;

// Silicon with K-alpha1 and K-alpha2 and five reflections; size is attached by the caller.
CPhase& silicon(MorlanModelBuilder& b) {
  b.radiation(kWavelengthNm, 0.15405929, 1.0);
  b.radiation(kWavelengthNm, 0.15444274, 0.5);
  CPhase& si = b.phase(kCellNm, "fm-3m");
  for (int i = 0; i < 5; ++i) b.peak(si, kIndices[i][0], kIndices[i][1], kIndices[i][2], kIntensities[i]);
  return si;
}

std::vector<double> twoTheta() {
  std::vector<double> x;
  for (int i = 0; i <= 2750; ++i) x.push_back(25.0 + 0.02 * i);
  return x;
}

// Grainora(args) attached to the phase of b the way convolveFourier attaches it; numbers
// become parameters of b, which outlive the model.
void attachGrainora(MorlanModelBuilder& b, CPhase& phase, std::vector<test::Value> args) {
  for (test::Value& v : args) {
    if (const double* number = std::get_if<double>(&v)) v = b.param("p", *number);
  }
  test::ArgumentStackParser parser;
  parser.currentModel = &b.model();
  GrainoraCall call = callGrainora(parser, std::move(args));
  ASSERT_NE(call.model, nullptr) << call.result.message;
  b.attachModel(phase.convolveFourierList, call.model);
}

TEST(GrainoraWholePattern, DeltaSpheresGiveTheStandInsPattern) {
  for (double D : {6.0, 30.0, 140.0}) {
    SCOPED_TRACE(D);
    MorlanModelBuilder standIn, grainora;
    standIn.attach(silicon(standIn).convolveFourierList, "TestSpheres", {D});
    CPhase& si = silicon(grainora);
    attachGrainora(grainora, si, {std::string("sphere"), std::string("delta"), grainora.param("D", D), grainora.param("V", 0)});
    const std::vector<double> expected = standIn.evaluate(twoTheta(), 0);
    const std::vector<double> y = grainora.evaluate(twoTheta(), 0);
    double peak = 0;
    for (double v : expected) peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], expected[i], 1e-10 * peak) << "point " << i;
  }
}

// Cylinders make the whole-pattern model split each reflection into its symmetry-equivalent
// indices, each broadened along its own angle to the axis: the peak gets lower and wider while
// its area stays (A(0) = 1 for every sub-reflection).
TEST(GrainoraWholePattern, CylindersBroadenEverySubReflectionAndKeepTheArea) {
  struct Row {
    const char* name;
    const char* lattice;
    double h, k, l;
    std::vector<test::Value> args;
  };
  const Row rows[] = {
      {"delta cylinders in fcc", "fcc", 2, 2, 0, {std::string("cylinder"), std::string("delta"), 20.0, 8.0}},
      {"lognormal cylinders in fcc", "fcc", 3, 1, 1, {std::string("cylinder"), std::string("lognormal"), std::log(8.0), 0.3, 0.8}},
      {"lognormal heights in hcp", "hcp", 1, 0, 1, {std::string("cylinderH"), std::string("lognormal"), std::log(15.0), 0.3, 8.0}},
  };
  std::vector<double> x;
  for (int i = 0; i <= 12000; ++i) x.push_back(20.0 + 0.01 * i);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MorlanModelBuilder sharp, broadened;
    std::vector<double> y[2];
    MorlanModelBuilder* builders[2] = {&sharp, &broadened};
    for (int m = 0; m < 2; ++m) {
      MorlanModelBuilder& b = *builders[m];
      // A Gaussian emission width of a few tenths of a degree: the sharp reference is resolved
      // by the 0.01 degree steps, so its sum is its area.
      b.radiation(kWavelengthNm, 0.15405929, 1.0, 0.0, 1.0);
      CPhase& p = b.phase(0.36, row.lattice);
      if (p.spaceGroup == 194) p.c = b.param("c", 0.58);
      b.peak(p, row.h, row.k, row.l, 1000);
      if (m == 1) attachGrainora(b, p, row.args);
      y[m] = b.evaluate(x, 0);
    }
    double area[2] = {0, 0}, top[2] = {0, 0};
    for (int m = 0; m < 2; ++m) {
      for (double v : y[m]) {
        ASSERT_TRUE(std::isfinite(v));
        area[m] += v * 0.01;
        top[m] = std::max(top[m], v);
      }
    }
    ASSERT_GT(area[0], 0.0);
    // The grid of offsets and the profile's tails beyond the 120-degree window: 1%.
    EXPECT_NEAR(area[1] / area[0], 1.0, 0.01);
    EXPECT_LT(top[1], 0.5 * top[0]);
  }
}

// The kernel's plug-in folder with the importer, Morlan and Grainora, and a data folder.
class GrainoraKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2") || !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so")) {
      GTEST_SKIP() << "Varn2 or TextImport.so is not part of this build";
    }
    kernel = std::make_unique<CKernelProcess>(
        test::linkPluginFolder(scratch.path(), {"TextImport.so", "Morlan.so", "Grainora.so"}));
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }

  fs::path data() const { return scratch.path() / "data"; }

  ScratchFolder scratch{"varn_grainora"};
  std::unique_ptr<CKernelProcess> kernel;
};

// Lognormal spheres of median 15 nm and log-width 0.35 with counting noise of a fixed seed.
constexpr double kM = 2.70805020110221;  // ln 15
constexpr double kV = 0.35;

std::string simulatedPattern() {
  MorlanModelBuilder b;
  CPhase& si = silicon(b);
  attachGrainora(b, si, {std::string("sphere"), std::string("lognormal"), b.param("M", kM), b.param("V", kV)});
  const std::vector<double> x = twoTheta();
  return noisyPatternText(x, b.evaluate(x, 0), 11);
}

TEST_F(GrainoraKernel, RefinesLognormalSpheresAndWritesTheirDensity) {
  {
    std::ofstream out(data() / "si.xye");
    out << simulatedPattern();
  }
  std::ostringstream script;
  script << "par M 2.45\npar V 0.22\npar a 0.5432\n";
  for (int i = 0; i < 5; ++i) script << "par I" << i + 1 << " " << kIntensities[i] * 1.1 << "\n";
  script << "m = Morlan()\nloadData(\"si.xye\", m)\n"
            "addWavelength(0.15405929, 1)\naddWavelength(0.15444274, 0.5)\n"
            "addPhase(a, a, a, 90, 90, 90, \"fm-3m\")\n";
  for (int i = 0; i < 5; ++i) {
    script << "addPeak(" << kIndices[i][0] << ", " << kIndices[i][1] << ", " << kIndices[i][2] << ", I" << i + 1 << ")\n";
  }
  script << "convolveFourier(Grainora(\"sphere\", \"lognormal\", M, V, \"sizes.txt\"))\n";

  CJobClient job(loginFor(*kernel, "spheres"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script.str(), data())) << job.errorLine() << kernel->console();
  ASSERT_TRUE(job.command(30)) << kernel->console();
  ASSERT_TRUE(job.command(-2));
  std::map<std::string, ClientParameter> refined;
  for (const ClientParameter& p : job.parameters()) refined[p.name] = p;
  const struct {
    const char* name;
    double truth;
  } truths[] = {{"M", kM}, {"V", kV}, {"a", kCellNm}};
  for (const auto& t : truths) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(refined.count(t.name), 1u);
    EXPECT_GT(refined[t.name].deviation, 0.0);
    // Three esds: the fixed noise draw lands inside 3 sigma.
    EXPECT_NEAR(refined[t.name].value, t.truth, 3 * refined[t.name].deviation) << "esd " << refined[t.name].deviation;
  }
  ASSERT_TRUE(job.command(-1));
  ASSERT_TRUE(job.ended());

  // The model goes with the session: its density file is among the output files.
  const fs::path fetched = data() / "fetched";
  ASSERT_TRUE(job.fetchOutputFiles(fetched)) << kernel->console();
  std::ifstream in(fetched / "sizes.txt");
  std::vector<double> x;
  for (std::string line; std::getline(in, line);) x.push_back(std::stod(line));
  ASSERT_EQ(x.size(), 101u);
  const double M = refined["M"].value, V = refined["V"].value;
  EXPECT_NEAR(x[1], 0.2 * std::exp(M + V * V / 2), 2e-6);  // "%lf" keeps six decimals
  EXPECT_NEAR(x[100], 10.1 * std::exp(M + V * V / 2), 2e-6);
}

TEST_F(GrainoraKernel, BadCallsAndImpossibleLawsEndTheJobNotTheKernel) {
  const std::string load = "loadData(\"si.xye\", Morlan())\naddWavelength(0.15405929, 1)\n";
  const std::string phase = "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\naddPeak(1, 1, 1, 100)\n";
  struct Row {
    const char* name;
    std::string script;
    const char* error;
  };
  const Row rows[] = {
      {"cylinders before loadData", "g = Grainora(\"cylinder\", \"delta\", 10, 5)\n" + load,
       "calling Grainora: Grainora: cylinders need a phase: call loadData with a Morlan model and addPhase first"},
      {"generalised gamma", load + phase + "convolveFourier(Grainora(\"sphere\", \"generalised gamma\", 10, 2))\n",
       "calling Grainora: Grainora arg 2: the generalised gamma distribution has no formula"},
      {"gamma law of shape 0", load + phase + "convolveFourier(Grainora(\"sphere\", \"gamma\", 10, 0))\n",
       "gamma distribution needs a variance above 0"},
  };
  {
    std::ofstream out(data() / "si.xye");
    for (int i = 0; i <= 400; ++i) out << 25.0 + 0.01 * i << " 10 3\n";
  }
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CJobClient job(loginFor(*kernel, "bad" + std::to_string(n++)));
    ASSERT_TRUE(job.open()) << job.reply();
    EXPECT_FALSE(job.sendScript(row.script, data()));
    EXPECT_NE(job.errorLine().find(row.error), std::string::npos) << job.errorLine();
  }
  CJobClient after(loginFor(*kernel, "after"));
  EXPECT_TRUE(after.open()) << after.reply();  // still serving
}

TEST_F(GrainoraKernel, OutputNamesAreWrittenUpToTheLengthAFileCanBeReplacedWithAndRefusedBeyond) {
  {
    std::ofstream out(data() / "si.xye");
    for (int i = 0; i <= 400; ++i) out << 25.0 + 0.01 * i << " 10 3\n";
  }
  // 255 bytes a file name may have, less the 16 of the atomic writer's temporary suffix.
  struct Row {
    const char* name;
    std::size_t length;
    bool accepted;
  };
  const Row rows[] = {
      {"the longest name", 239, true},
      {"one byte longer", 240, false},
      {"longer than a file name may be", 256, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string output(row.length, 'n');
    const std::string session = "long" + std::to_string(row.length);
    CJobClient job(loginFor(*kernel, session));
    ASSERT_TRUE(job.open()) << job.reply();
    const std::string script = "loadData(\"si.xye\", Morlan())\naddWavelength(0.15405929, 1)\n"
                               "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\naddPeak(1, 1, 1, 100)\n"
                               "convolveFourier(Grainora(\"sphere\", \"lognormal\", 2.7, 0.35, \"" + output + "\"))\n";
    EXPECT_EQ(job.sendScript(script, data()), row.accepted) << job.errorLine();
    if (row.accepted) {
      ASSERT_TRUE(job.command(-1)) << kernel->console();
    } else {
      EXPECT_NE(job.errorLine().find("calling Grainora: Grainora par 5: distribution output name must be a plain file name"),
                std::string::npos)
          << job.errorLine();
    }
    while (!job.ended() && job.next()) {
    }
    EXPECT_EQ(fs::exists(kernel->folder() / "sessions" / "alice" / session / "out" / output), row.accepted);
  }
}

}  // namespace
}  // namespace varn::testing
