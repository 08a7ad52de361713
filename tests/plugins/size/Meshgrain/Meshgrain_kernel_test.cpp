// Meshgrain through the real kernel: a silicon pattern of lognormal spheres is computed by the
// kernel from a fine distribution, given counting noise, and refined with a coarse one; the
// refined distribution goes back into the user's file, and a job that does not end normally
// leaves it alone.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "PointDistributionHarness.h"
#include "ScratchFolder.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn {
namespace {

// ln D of the true crystallites (D in nm) is normal with mean kM and deviation kV.
constexpr double kM = 3.0;
constexpr double kV = 0.3;

struct Points {
  std::vector<double> sizes, weights;
};

// A distribution file: count, then "size weight flag" lines.
std::string distributionText(const Points& p, int flag) {
  std::string text = std::to_string(p.sizes.size()) + "\n";
  char line[96];
  for (size_t k = 0; k < p.sizes.size(); ++k) {
    std::snprintf(line, sizeof line, "%.10g %.10g %d\n", p.sizes[k], p.weights[k], flag);
    text += line;
  }
  return text;
}

Points lognormalPoints(double from, double to, int n) {
  Points p;
  for (int k = 0; k < n; ++k) {
    const double D = from + (to - from) * k / (n - 1);
    p.sizes.push_back(D);
    p.weights.push_back(std::exp(-std::pow(std::log(D) - kM, 2) / (2 * kV * kV)) / D);
  }
  return p;
}

Points readPoints(const std::string& text) {
  std::istringstream in(text);
  int n = 0;
  in >> n;
  Points p;
  std::string line;
  std::getline(in, line);
  for (int k = 0; k < n && std::getline(in, line);) {
    double D, w;
    if (std::sscanf(line.c_str(), "%lf %lf", &D, &w) != 2) continue;
    p.sizes.push_back(D);
    p.weights.push_back(w);
    ++k;
  }
  return p;
}

// <D^4>/<D^3> of a weight linear between the points, by a fine midpoint sum.
double volumeWeightedMean(const Points& p) {
  double d4 = 0, d3 = 0;
  for (size_t k = 1; k < p.sizes.size(); ++k) {
    const int steps = 200;
    const double h = (p.sizes[k] - p.sizes[k - 1]) / steps;
    for (int i = 0; i < steps; ++i) {
      const double t = (i + 0.5) / steps;
      const double D = p.sizes[k - 1] + t * (p.sizes[k] - p.sizes[k - 1]);
      const double w = p.weights[k - 1] + t * (p.weights[k] - p.weights[k - 1]);
      d3 += w * D * D * D * h;
      d4 += w * D * D * D * D * h;
    }
  }
  return d4 / d3;
}

// Silicon with four reflections of intensities I1 to I4 (script values or parameters).
std::string modelScript(const std::string& dataFile, const std::string& meshgrainCall,
                        const std::vector<std::string>& intensities) {
  const char* hkl[] = {"1, 1, 1", "2, 2, 0", "3, 1, 1", "4, 0, 0"};
  std::string script = "m = Morlan()\n"
                       "loadData(\"" + dataFile + "\", m)\n"
                       "addWavelength(0.15405929, 1)\n"
                       "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\n";
  for (int i = 0; i < 4; ++i) script += std::string("addPeak(") + hkl[i] + ", " + intensities[i] + ")\n";
  return script + "convolveFourier(" + meshgrainCall + ")\n";
}

const std::vector<std::string> kIntensities{"1000", "600", "350", "100"};

class MeshgrainKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
    fs::create_directories(data());
    KernelOptions options;
    options.pluginDir = VARN_PLUGIN_DIR;
    kernel = std::make_unique<CKernelProcess>(options);
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }
  fs::path data() const { return scratch.path() / "data"; }
  fs::path sessionFolder(const std::string& session) const {
    return kernel->folder() / "sessions" / "alice" / session;
  }

  ScratchFolder scratch{"varn_meshgrain"};
  std::unique_ptr<CKernelProcess> kernel;
};

TEST_F(MeshgrainKernel, RefinesTheDistributionOfASimulatedPatternAndWritesItBack) {
  // The pattern the kernel computes for a fine lognormal distribution, plus counting noise.
  std::string grid;
  for (int i = 0; i <= 2250; ++i) grid += std::to_string(25.0 + 0.02 * i) + " 1 1\n";
  test::writeText(data() / "grid.xye", grid);
  test::writeText(data() / "fine.txt", distributionText(lognormalPoints(2, 80, 157), 0));
  {
    CJobClient job(loginFor(*kernel, "simulate"));
    ASSERT_TRUE(job.open()) << job.reply();
    ASSERT_TRUE(job.sendScript(modelScript("grid.xye", "Meshgrain(\"sphere\", \"f\", \"fine.txt\")", kIntensities),
                               data()))
        << job.errorLine() << kernel->console();
    ASSERT_TRUE(job.command(-1)) << kernel->console();
    ASSERT_TRUE(job.fetchOutputFiles(data() / "simulated"));
  }
  std::istringstream fit(test::readText(data() / "simulated" / "out_grid.xye.fit"));
  std::unique_ptr<gsl_rng, void (*)(gsl_rng*)> rng{gsl_rng_alloc(gsl_rng_mt19937), gsl_rng_free};
  gsl_rng_set(rng.get(), 11);
  std::string noisy;
  int count = 0;
  for (double x, y, calc, diff, sigma; fit >> x >> y >> calc >> diff >> sigma; ++count) {
    const double counts = 20.0 * calc;
    const double s = std::sqrt(std::max(counts, 1.0));
    char line[96];
    std::snprintf(line, sizeof line, "%.2f %.4f %.4f\n", x, counts + gsl_ran_gaussian(rng.get(), s), s);
    noisy += line;
  }
  ASSERT_EQ(count, 2251);
  test::writeText(data() / "si.xye", noisy);

  // Ten points, all free, from a flat start.
  Points coarse = lognormalPoints(4, 76, 10);
  for (double& w : coarse.weights) w = 1.0;
  const std::string coarseText = distributionText(coarse, 1);
  test::writeText(data() / "coarse.txt", coarseText);
  CJobClient job(loginFor(*kernel, "refine"));
  ASSERT_TRUE(job.open()) << job.reply();
  // The intensities start 10% off the simulated ones (20 times the script's).
  ASSERT_TRUE(job.sendScript("par I1 22000\npar I2 13200\npar I3 7700\npar I4 2200\n" +
                                 modelScript("si.xye", "Meshgrain(\"sphere\", \"w\", \"coarse.txt\", \"refined.txt\")",
                                             {"I1", "I2", "I3", "I4"}),
                             data()))
      << job.errorLine() << kernel->console();
  ASSERT_TRUE(job.command(40)) << kernel->console();
  ASSERT_TRUE(job.command(-1)) << kernel->console();
  const size_t at = job.result().find("gof: ");
  ASSERT_NE(at, std::string::npos) << job.result();
  // At the noise level the goodness of fit is near 1; a wrong size distribution leaves it far above.
  EXPECT_LT(std::stod(job.result().substr(at + 5)), 1.3) << job.result();

  ASSERT_TRUE(job.fetchOutputFiles(data() / "refined"));
  const std::string refinedText = test::readText(data() / "refined" / "refined.txt");
  const Points refined = readPoints(refinedText);
  ASSERT_EQ(refined.sizes, coarse.sizes);
  double area = 0;
  for (size_t k = 1; k < refined.sizes.size(); ++k) {
    area += 0.5 * (refined.sizes[k] - refined.sizes[k - 1]) * (refined.weights[k] + refined.weights[k - 1]);
  }
  EXPECT_NEAR(area, 1.0, 1e-5);  // %e keeps seven digits
  const double trueMean = std::exp(kM + 3.5 * kV * kV);  // <D^4>/<D^3> of the lognormal law
  EXPECT_NEAR(volumeWeightedMean(refined), trueMean, 0.05 * trueMean);
  // The user's file in the session holds the refined distribution too.
  EXPECT_EQ(test::readText(sessionFolder("refine") / "coarse.txt"), refinedText);
  EXPECT_EQ(test::readText(data() / "coarse.txt"), coarseText);
}

TEST_F(MeshgrainKernel, AJobThatFailsLeavesTheDistributionFileAsItWas) {
  std::string grid;
  for (int i = 0; i <= 100; ++i) grid += std::to_string(46.0 + 0.02 * i) + " 1 1\n";
  test::writeText(data() / "grid.xye", grid);
  const std::string original = "3\n\n10 1 1\n20 2.5 1\n 30 7 1\n40 0.5 1\n";
  test::writeText(data() / "d.txt", original);
  CJobClient job(loginFor(*kernel, "failing"));
  ASSERT_TRUE(job.open()) << job.reply();
  EXPECT_FALSE(job.sendScript(
      modelScript("grid.xye", "Meshgrain(\"sphere\", \"w\", \"d.txt\")", kIntensities) + "x = noSuchFunction(1)\n",
      data()));
  EXPECT_FALSE(job.errorLine().empty());
  EXPECT_EQ(test::readText(sessionFolder("failing") / "d.txt"), original);
}

// The product modules and a test model that fails from a given evaluation on.
class MeshgrainWriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
    const fs::path plugins = scratch.path() / "plugins";
    fs::create_directories(plugins);
    fs::create_directories(data());
    for (const char* module : {"TextImport.so", "Morlan.so", "Meshgrain.so", "Polygrain.so"}) {
      fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / module, plugins / module);
    }
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestFailAfter.so", plugins / "TestFailAfter.so");
    KernelOptions options;
    options.pluginDir = plugins.string();
    kernel = std::make_unique<CKernelProcess>(options);
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }
  fs::path data() const { return scratch.path() / "data"; }
  fs::path sessionFolder(const std::string& session) const {
    return kernel->folder() / "sessions" / "alice" / session;
  }

  ScratchFolder scratch{"varn_meshgrain_writeback"};
  std::unique_ptr<CKernelProcess> kernel;
};

TEST_F(MeshgrainWriteBack, OnlyAJobThatEndsNormallyRewritesTheDistributionFile) {
  std::string grid;
  for (int i = 0; i <= 100; ++i) grid += std::to_string(46.0 + 0.02 * i) + " 1 1\n";
  test::writeText(data() / "grid.xye", grid);
  test::writeText(data() / "line.xye", "0 1 1\n1 3 1\n2 4 1\n3 8 1\n4 9 1\n");
  // Trapezoid area 10 (1 + 2.5)/2 + 10 (2.5 + 7)/2 + 10 (7 + 0.5)/2 = 102.5.
  const std::string original = "4\n\n10 1 1\n20 2.5 1\n30 7 1\n40 0.5 1\n";
  const std::vector<double> startWeights{1 / 102.5, 2.5 / 102.5, 7 / 102.5, 0.5 / 102.5};
  test::writeText(data() / "d.txt", original);
  const std::string meshgrain = modelScript("grid.xye", "Meshgrain(\"sphere\", \"w\", \"d.txt\")", kIntensities);

  struct Row {
    const char* name;
    std::string script;
    std::vector<int> commands;  // after the parse, -1 ending the job
    bool parsed;                // the parse ends with "OK"
    const char* error;          // part of the error line, or "" for none
    bool rewritten;
    bool movedWeights = false;  // the fit had moved the weights when the job failed
  };
  const Row rows[] = {
      {"a call that fails at the first evaluation", meshgrain + "convolveFourier(Polygrain())\n", {}, false,
       "no size group", false},
      // The line model takes one evaluation for the residuals and one per free weight in each
      // Jacobian, and a few for each trial: 30 evaluations end the fit after its first iterations.
      {"a fit that fails after some iterations",
       meshgrain + "loadData(\"line.xye\", TestFailAfter(30, 0, 1))\n", {20}, true, "TestFailAfter: evaluation",
       false, true},
      {"a job that ends normally", meshgrain, {2, -1}, true, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string session = std::string("s") + std::to_string(&row - rows);
    CJobClient job(loginFor(*kernel, session));
    ASSERT_TRUE(job.open()) << job.reply();
    EXPECT_EQ(job.sendScript(row.script, data()), row.parsed) << job.errorLine() << kernel->console();
    for (int n : row.commands) job.command(n);
    // The models are gone (and have written what they write) once the job's end form is sent.
    while (!job.ended() && job.next()) {
    }
    EXPECT_TRUE(job.ended());
    EXPECT_NE(job.errorLine().find(row.error), std::string::npos) << job.errorLine();
    if (*row.error == '\0') {
      EXPECT_EQ(job.errorLine(), "");
    }

    const std::string now = test::readText(sessionFolder(session) / "d.txt");
    if (!row.rewritten) {
      EXPECT_EQ(now, original);  // byte for byte
    } else {
      // As the job's output file: the refined weights, normalised.
      EXPECT_EQ(now, test::readText(sessionFolder(session) / "out" / "d.txt"));
      EXPECT_NE(now, original);
    }
    if (row.movedWeights) {
      // The last parameters sent differ from the normalised start weights.
      double moved = 0;
      for (const ClientParameter& p : job.parameters()) {
        for (int k = 0; k < 4; ++k) {
          if (p.name == "w" + std::to_string(k + 1)) moved = std::max(moved, std::fabs(p.value / startWeights[k] - 1));
        }
      }
      EXPECT_GT(moved, 1e-3) << kernel->console();
    }
  }
}

}  // namespace
}  // namespace varn
