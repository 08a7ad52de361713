// Whole-pattern refinements through the real kernel: Varn2 loads Morlan.so, the text importer
// and the component stand-ins, runs a script that builds the model with its commands, and
// refines a pattern computed with known parameters back to them; the examples run on the
// product's modules alone.
#include "CJobClient.h"
#include "PeakMaxima.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "MorlanModelBuilder.h"
#include "NoisyPattern.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn {
namespace {

// The kernel's plug-in folder (importer, Morlan, stand-ins) and the client's data folder.
class Folders {
 public:
  Folders() : scratch("varn_morlan") {
    fs::create_directories(scratch.path() / "plugins");
    fs::create_directories(data());
    for (const char* product : {"TextImport.so", "Morlan.so"}) {
      fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / product, scratch.path() / "plugins" / product);
    }
    for (const char* standIn : {"TestSpheres.so", "TestShift.so", "TestBackground.so"}) {
      fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / standIn, scratch.path() / "plugins" / standIn);
    }
  }
  std::string plugins() const { return (scratch.path() / "plugins").string(); }
  fs::path data() const { return scratch.path() / "data"; }

 private:
  ScratchFolder scratch;
};

KernelOptions optionsWith(const std::string& pluginDir) {
  KernelOptions o;
  o.pluginDir = pluginDir;
  return o;
}

struct Truth {
  const char* name;
  double value;
  double start;
};

// Silicon with K-alpha1/K-alpha2, spheres of 30 nm, a zero shift of 0.02 degrees and a
// sloping background; the start values are all off.
const Truth kTruth[] = {
    {"a", 0.5431, 0.5434}, {"D", 30.0, 40.0}, {"z", 0.02, 0.0},  {"b0", 50.0, 40.0},
    {"b1", 10.0, 0.0},     {"I1", 1000, 1150}, {"I2", 600, 690}, {"I3", 350, 400},
    {"I4", 100, 115},      {"I5", 150, 170},
};
const int kIndices[5][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}};

// The pattern of kTruth with counting noise of a fixed seed, as x y sigma lines.
std::string simulatedPattern() {
  testing::MorlanModelBuilder b;
  b.radiation(kWavelengthNm, 0.15405929, 1.0);
  b.radiation(kWavelengthNm, 0.15444274, 0.5);
  CPhase& si = b.phase(kTruth[0].value, "fm-3m");
  for (int i = 0; i < 5; ++i) b.peak(si, kIndices[i][0], kIndices[i][1], kIndices[i][2], kTruth[5 + i].value);
  b.attach(si.convolveFourierList, "TestSpheres", {kTruth[1].value});
  b.attach(b.model().shiftList, "TestShift", {kTruth[2].value});
  b.attach(b.model().addList, "TestBackground", {kTruth[3].value, kTruth[4].value});
  std::vector<double> x;
  for (int i = 0; i <= 2750; ++i) x.push_back(25.0 + 0.02 * i);
  return testing::noisyPatternText(x, b.evaluate(x, 0), 7);
}

// The script that builds the same model through the whole-pattern commands.
std::string refinementScript() {
  std::ostringstream s;
  for (const Truth& t : kTruth) s << "par " << t.name << " " << t.start << "\n";
  s << "m = Morlan()\n"
       "loadData(\"si.xye\", m)\n"
       "addWavelength(0.15405929, 1)\n"
       "addWavelength(0.15444274, 0.5)\n"
       "addPhase(a, a, a, 90, 90, 90, \"fm-3m\")\n";
  for (int i = 0; i < 5; ++i) {
    s << "addPeak(" << kIndices[i][0] << ", " << kIndices[i][1] << ", " << kIndices[i][2] << ", I" << i + 1 << ")\n";
  }
  s << "convolveFourier(TestSpheres(D))\n"
       "shift(TestShift(z))\n"
       "add(TestBackground(b0, b1))\n";
  return s.str();
}

TEST(MorlanThroughTheKernel, RefinesASimulatedPatternBackToItsParameters) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  Folders folders;
  {
    std::ofstream out(folders.data() / "si.xye");
    out << simulatedPattern();
  }
  CKernelProcess kernel(optionsWith(folders.plugins()));
  ASSERT_TRUE(kernel.start()) << kernel.console();
  CJobClient job(loginFor(kernel, "silicon"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(refinementScript(), folders.data())) << job.errorLine() << kernel.console();
  ASSERT_TRUE(job.command(40)) << kernel.console();
  ASSERT_TRUE(job.command(-2));  // the parameters with the esds of the final covariance
  std::map<std::string, ClientParameter> refined;
  for (const ClientParameter& p : job.parameters()) refined[p.name] = p;
  for (const Truth& t : kTruth) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(refined.count(t.name), 1u);
    const ClientParameter& p = refined[t.name];
    EXPECT_GT(p.deviation, 0.0);
    // Three esds: the fixed noise draw lands inside 3 sigma for every parameter.
    EXPECT_NEAR(p.value, t.value, 3 * p.deviation) << "esd " << p.deviation;
  }
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}


TEST(MorlanThroughTheKernel, CalculatedCurvePutsTheKAlphaDoubletAtTheBraggAngles) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  Folders folders;
  {
    std::ofstream out(folders.data() / "si220.xye");
    char line[64];
    for (int i = 0; i <= 1200; ++i) {
      std::snprintf(line, sizeof line, "%.4f 1 1\n", 47.1 + 0.0005 * i);
      out << line;
    }
  }
  CKernelProcess kernel(optionsWith(folders.plugins()));
  ASSERT_TRUE(kernel.start()) << kernel.console();
  CJobClient job(loginFor(kernel, "si220"));
  ASSERT_TRUE(job.open()) << job.reply();
  // A fine offset grid (setSMax 1) and Gaussian widths of 0.1 thousandths of nm: about 0.03
  // degrees, far narrower than the doublet's split.
  // Nothing is refined: the calculated curve is the model at these values.
  ASSERT_TRUE(job.sendScript(std::string("par !I 1000\n"
                                         "m = Morlan()\n"
                                         "loadData(\"si220.xye\", m)\n"
                                         "setSMax(1)\n"
                                         "addWavelength(0.15405929, 1, 0, 0.1)\n"
                                         "addWavelength(0.15444274, 0.5, 0, 0.1)\n"
                                         "addPhase(0.543102, 0.543102, 0.543102, 90, 90, 90, \"fm-3m\")\n"
                                         "addPeak(2, 2, 0, I)\n"),
                             folders.data()))
      << job.errorLine() << kernel.console();
  ASSERT_TRUE(job.command(1)) << kernel.console();
  ASSERT_TRUE(job.command(-1));
  const fs::path fetched = folders.data() / "fetched";
  ASSERT_TRUE(job.fetchOutputFiles(fetched));
  std::istringstream fit(readText(fetched / "out_si220.xye.fit"));
  std::vector<double> x, calculated;
  for (double cx, cy, cf, cd, cs; fit >> cx >> cy >> cf >> cd >> cs;) {
    x.push_back(cx);
    calculated.push_back(cf);
  }
  ASSERT_EQ(x.size(), 1201u);
  const std::vector<double> found = maxima(x, calculated);
  ASSERT_EQ(found.size(), 2u);
  // Bragg's law for Si 220 (a = 0.543102 nm) with K-alpha1 and K-alpha2.
  EXPECT_NEAR(found[0], 47.3019, 0.005);
  EXPECT_NEAR(found[1], 47.4268, 0.005);
}

// An example folder's script run as a job on a kernel that loads only the product's modules.
struct ExampleRun {
  std::map<std::string, ClientParameter> refined;
  std::string result;  // statistics and refined script
  std::vector<std::string> messages;  // the run's "<MESG>" texts, the end-of-run one among them
};

void runExample(const std::string& folder, int iterations, ExampleRun& run) {
  const fs::path example = fs::path(VARN_SOURCE_DIR) / "examples" / folder;
  CKernelProcess kernel(optionsWith(VARN_PLUGIN_DIR));
  ASSERT_TRUE(kernel.start()) << kernel.console();
  CJobClient job(loginFor(kernel, folder));
  ASSERT_TRUE(job.open()) << job.reply();
  std::string script;
  for (const fs::directory_entry& e : fs::directory_iterator(example)) {
    if (e.path().extension() == ".inp") script = readText(e.path());
  }
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(job.sendScript(script, example)) << job.errorLine() << kernel.console();
  ASSERT_TRUE(job.command(iterations)) << kernel.console();
  for (const JobEvent& e : job.lastEvents())
    if (std::optional<std::string> text = e.value("<MESG>")) run.messages.push_back(*text);
  ASSERT_TRUE(job.command(-2));  // the parameters with the esds of the final covariance
  for (const ClientParameter& p : job.parameters()) run.refined[p.name] = p;
  ASSERT_TRUE(job.command(-1));
  run.result = job.result();
}

double rwpPercent(const std::string& result) {
  const size_t at = result.find("rwp: ");
  return at == std::string::npos ? -1.0 : std::stod(result.substr(at + 5));
}

TEST(MorlanThroughTheKernel, LaB6ExampleReachesTheCertifiedCell) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  ExampleRun run;
  ASSERT_NO_FATAL_FAILURE(runExample("lab6", 20, run));
  const double rwp = rwpPercent(run.result);
  EXPECT_GT(rwp, 0.0) << run.result;
  EXPECT_LE(rwp, 10.0) << run.result;
  // NIST SRM 660 certifies a = 0.415683 nm.
  ASSERT_EQ(run.refined.count("a"), 1u);
  EXPECT_NEAR(run.refined["a"].value, 0.415683, 1e-4);
  // Every free parameter is determined and stays clear of its limits: those the client sees, and
  // 0, where the components put the hardware minimum of sizes, widths and intensities.
  int free = 0;
  for (const auto& [name, p] : run.refined) {
    if (p.flagged) continue;
    SCOPED_TRACE(name);
    ++free;
    EXPECT_TRUE(std::isfinite(p.deviation) && p.deviation > 0.0 && p.deviation < 1e30) << p.deviation;
    EXPECT_GT(p.value - p.lowerLimit, 3 * p.deviation);
    EXPECT_GT(p.upperLimit - p.value, 3 * p.deviation);
    EXPECT_GT(std::fabs(p.value), 3 * p.deviation) << p.value;
  }
  EXPECT_EQ(free, 22);
  // It ends at its minimum, whether the last step passed the step test or no damped step could
  // lower the sum any more.
  EXPECT_NE(std::find(run.messages.begin(), run.messages.end(), "\"Convergence reached\""), run.messages.end());
}

TEST(MorlanThroughTheKernel, LaB6ExampleCutShortIsNotCalledConverged) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  ExampleRun run;
  ASSERT_NO_FATAL_FAILURE(runExample("lab6", 2, run));
  const std::vector<std::string> expected = {"\"Not converged: iteration count reached\""};
  EXPECT_EQ(run.messages, expected);
}

TEST(MorlanThroughTheKernel, SiliconExampleRecoversItsSimulatedParameters) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  ExampleRun run;
  ASSERT_NO_FATAL_FAILURE(runExample("silicon", 20, run));
  // The values the pattern was simulated with (examples/silicon/si.inp says so too).
  const struct {
    const char* name;
    double value;
  } truth[] = {{"a", 0.5431020504}, {"M", 3.2}, {"V", 0.25}, {"zero", 0.02}, {"d", 0.05}};
  for (const auto& t : truth) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(run.refined.count(t.name), 1u);
    const ClientParameter& p = run.refined[t.name];
    EXPECT_FALSE(p.flagged);
    EXPECT_GT(p.deviation, 0.0);
    EXPECT_NEAR(p.value, t.value, p.deviation) << "esd " << p.deviation;
  }
  // The noise is counting noise with the esds in the file: the fit ends at the noise level.
  const size_t at = run.result.find("gof: ");
  ASSERT_NE(at, std::string::npos) << run.result;
  EXPECT_NEAR(std::stod(run.result.substr(at + 5)), 1.0, 0.1) << run.result;
}

}  // namespace
}  // namespace varn
