// The whole-pattern model in the real kernel: scripts sent over TCP build it with its
// commands, bad commands fail as script errors while the kernel keeps serving, and a fit with
// two phases runs, writes its dumps into the session's out folder and traces the model's end.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// 2theta 20..80 degrees: a background of 5 and two Gaussian peaks near Si 111 and 220.
std::string siPattern() {
  std::ostringstream text;
  for (int i = 0; i <= 1200; ++i) {
    const double x = 20.0 + 0.05 * i;
    const double y = 5.0 + 100.0 * std::exp(-std::pow((x - 28.44) / 0.1, 2)) +
                     60.0 * std::exp(-std::pow((x - 47.30) / 0.1, 2));
    text << x << ' ' << y << ' ' << std::sqrt(y) << '\n';
  }
  return text.str();
}

// A kernel whose plug-in folder holds the product's importer, Morlan and the frame's test module.
class MorlanKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2") ||
        !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so")) {
      GTEST_SKIP() << "Varn2 or TextImport.so is not part of this build";
    }
    fs::create_directories(root / "plugins");
    fs::create_directories(root / "data");
    for (const char* module : {"TextImport.so", "Morlan.so"}) {
      fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / module, root / "plugins" / module);
    }
    for (const char* module : {"FrameComponents.so", "TestShift.so"}) {
      fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / module, root / "plugins" / module);
    }
    writeText(root / "data" / "si.xye", siPattern());

    KernelOptions options;
    options.passwd = "alice,secret\nbob,hunter2\n";
    options.pluginDir = (root / "plugins").string();
    kernel = std::make_unique<CKernelProcess>(options);
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }
  void TearDown() override {
    kernel.reset();
  }

  JobLogin login(const std::string& session) const { return loginFor(*kernel, session); }

  ScratchFolder scratch{"varn-morlan"};
  fs::path root = scratch.path();
  std::unique_ptr<CKernelProcess> kernel;
};

const char* const kLoad = "loadData(\"si.xye\", Morlan())\n";
const char* const kPhase = "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\n";

}  // namespace

TEST_F(MorlanKernel, CommandErrorsAreScriptErrorsAndTheKernelKeepsServing) {
  // Each row is a job of its own: a script error ends the job, never the kernel.
  struct Row {
    const char* name;
    std::string script;  // after loadData
    const char* error;
  };
  const Row rows[] = {
      {"per-phase switch before any phase", "useMultiplicity()",
       "calling useMultiplicity: useMultiplicity should be applied to each phase and not globally"},
      {"unknown atom type", std::string(kPhase) + "addAtom(0, 0, 0, \"xx\", 1, 0.5)",
       "calling addAtom: atom type not recognised"},
      {"coefficient model where a y model belongs", "add(FourierProbe())",
       "calling add: Wrong type of function parameter"},
      {"convolve argument count", "convolve()",
       "calling convolve: Wrong number of parameters (1 to 3 expected)"},
      {"splitPeaks kind", std::string(kPhase) + "splitPeaks(\"cubic\")",
       "calling splitPeaks: expected 1 string parameter (fcc, bcc, all, none)"},
      {"one Fourier step", "setFTSteps(1)",
       "calling setFTSteps: nr of Fourier transform steps must be between 2 and 1048576"},
      {"absurd Fourier steps", "setFTSteps(1e12)",
       "calling setFTSteps: nr of Fourier transform steps must be between 2 and 1048576"},
      {"smax zero", "setSMax(0)", "calling setSMax: smax must be positive"},
      {"axis (0,0,0)", "setAxisOrientation(0, 0, 0)",
       "calling setAxisOrientation: axis orientation (0,0,0) has no direction"},
      {"reflection (0,0,0)", std::string(kPhase) + "addPeak(0, 0, 0, 10)",
       "calling addPeak: reflection (0,0,0) has no position"},
      {"zero-volume cell", "addPhase(0.4, 0.4, 0, 90, 90, 90, \"fcc\")",
       "calling addPhase: cell volume must be positive"},
      {"output name leaving the out folder", "add(OwnerProbe(1, 2), \"../escape.dat\")",
       "calling add: output file name must be a plain file name (no folders, no '..')"},
      {"absolute output name", "convolveFourier(FourierProbe(), \"/tmp/c.dat\")",
       "calling convolveFourier: output file name must be a plain file name (no folders, no '..')"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(login("err" + std::to_string(n++)));
    ASSERT_TRUE(job.open()) << job.reply();
    EXPECT_FALSE(job.sendScript(std::string(kLoad) + r.script + "\n", root / "data"));
    EXPECT_NE(job.errorLine().find(r.error), std::string::npos) << job.errorLine();
    EXPECT_TRUE(job.ended());
  }
  // Still serving: a good script parses in a new session.
  CJobClient job(login("after"));
  ASSERT_TRUE(job.open()) << job.reply();
  EXPECT_TRUE(job.sendScript(std::string(kLoad) + "addWavelength(0.154, 1)\n" + kPhase +
                                 "addPeak(1, 1, 1, 10)\n",
                             root / "data"))
      << job.errorLine();
  ASSERT_TRUE(job.command(-1));
  EXPECT_FALSE(fs::exists(root / "escape.dat"));
}

TEST_F(MorlanKernel, AComponentWithoutItsParametersEndsItsJobNotTheKernel) {
  CJobClient job(login("bare"));
  ASSERT_TRUE(job.open()) << job.reply();
  EXPECT_FALSE(job.sendScript(std::string(kLoad) + "add(TestShift())\n", root / "data"));
  EXPECT_NE(job.errorLine().find("TestShift takes 1 parameter, got 0"), std::string::npos) << job.errorLine();
  EXPECT_TRUE(job.ended());
  // Another user's job runs on the same kernel afterwards.
  JobLogin other = login("next");
  other.user = "bob";
  other.password = "hunter2";
  CJobClient next(other);
  ASSERT_TRUE(next.open()) << next.reply();
  EXPECT_TRUE(next.sendScript(std::string(kLoad) + "addWavelength(0.154, 1)\n" + kPhase + "addPeak(1, 1, 1, 10)\n",
                              root / "data"))
      << next.errorLine();
  ASSERT_TRUE(next.command(-1));
  EXPECT_TRUE(next.ended());
}

TEST_F(MorlanKernel, WithoutRadiationTheJobEndsWithAMessage) {
  CJobClient job(login("dark"));
  ASSERT_TRUE(job.open()) << job.reply();
  EXPECT_FALSE(job.sendScript(std::string(kLoad) + kPhase + "addPeak(1, 1, 1, 10)\n", root / "data"));
  EXPECT_NE(job.errorLine().find("Morlan: no radiation component (addWavelength or addEnergy)"),
            std::string::npos)
      << job.errorLine();
}

TEST_F(MorlanKernel, TwoPhaseFitRunsAndTracesTheModel) {
  const std::string script =
      "par !a 0.5431020504\n"
      "par I1 100\n"
      "par I2 60\n"
      "loadData(\"si.xye\", Morlan())\n"
      "setFTSteps(2048)\n"
      "addWavelength(0.15405929, 1, 0, 0.05)\n"
      "addWavelength(0.15443, 0.5, 0, 0.05)\n"
      "addPhase(a, a, a, 90, 90, 90, \"fm-3m\")\n"
      "addPeak(1, 1, 1, I1)\n"
      "addPeak(2, 2, 0, I2, \"si220\")\n"
      "addAtom(0, 0, 0, \"si\", 1, 0.5)\n"
      "add(OwnerProbe(0, 0), \"probe.dat\")\n"
      "addPhase(0.3, 0.3, 0.5, 90, 90, 120, \"hcp\")\n"
      "addPeak(1, 0, 1, 5)\n"
      "addAtom(0.3333, 0.6667, 0.25, \"fe+3\", 1, 0.4)\n";
  CJobClient job(login("twophase"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script, root / "data")) << job.errorLine();
  ASSERT_TRUE(job.command(2));
  int intensities = 0;
  for (const ClientParameter& p : job.parameters()) {
    EXPECT_TRUE(std::isfinite(p.value)) << p.name;
    intensities += p.name == "I1" || p.name == "I2";
  }
  EXPECT_EQ(intensities, 2);
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());

  // The model's own dumps and the y model's output are in the session's out folder, which
  // GetOutFiles hands to the client; none lands in the kernel's working folder.
  const fs::path fetched = root / "fetched";
  const auto files = job.fetchOutputFiles(fetched);
  ASSERT_TRUE(files);
  EXPECT_TRUE(fs::exists(fetched / "I_220_2_ph1.dat"));
  EXPECT_TRUE(fs::exists(fetched / "probe.dat"));
  EXPECT_FALSE(fs::exists(kernel->folder() / "I_220_2_ph1.dat"));

  // The model goes with its session: its trace, the counters of its computations.
  ASSERT_TRUE(kernel->waitConsole("CMorlan Called ")) << kernel->console();
  const std::string console = kernel->console();
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(console, counts, std::regex("CMorlan Called (\\d+)/(\\d+)")));
  EXPECT_GT(std::stoi(counts[1]), 0);
  EXPECT_EQ(counts[1], counts[2]);  // no cache: every evaluation computes
  EXPECT_NE(console.find("COwnerProbe v.3 "), std::string::npos);
}
