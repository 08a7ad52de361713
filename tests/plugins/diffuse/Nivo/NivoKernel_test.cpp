// "Nivo" in the real kernel: Varn2 loads Nivo.so beside the whole-pattern model and the text
// importer, refines small-angle data (q in 1/Angstrom) simulated here back to the size
// distribution that made them, and turns bad arguments and failing evaluations into job errors
// while it keeps serving.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelPluginFolder.h"
#include "KernelJobLogin.h"
#include "ScratchFolder.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;

struct RngFree {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

// A kernel whose plug-in folder holds the importer, the whole-pattern model and Nivo.
class NivoKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
    kernel = std::make_unique<CKernelProcess>(
        varn::test::linkPluginFolder(scratch.path(), {"TextImport.so", "Morlan.so", "Nivo.so"}));
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }

  fs::path data() const { return scratch.path() / "data"; }
  JobLogin login(const std::string& session) const { return loginFor(*kernel, session); }

  ScratchFolder scratch{"varn_nivo"};
  std::unique_ptr<CKernelProcess> kernel;
};

// Lognormal spheres: ln D normal with mean m and width w (D in nm), summed on the grid
// 0.1, 0.2, ... 40 nm, each weighted by its density and its squared form factor.
struct Truth {
  double scale, m, w;
};
constexpr double kDeltaD = 0.1, kDMax = 40.0;

double spheres(const Truth& t, double qAngstrom) {
  const double s = 10.0 * qAngstrom / (2 * kPi);  // 1/nm
  double sum = 0, norm = 0;
  for (int k = 1; k <= 400; ++k) {
    const double d = k * kDeltaD;
    const double f = std::exp(-std::pow(std::log(d) - t.m, 2) / (2 * t.w * t.w)) / d;
    const double u = kPi * s * d;
    const double a = 3 * (std::sin(u) - u * std::cos(u)) / (u * u * u);
    sum += f * a * a;
    norm += f;
  }
  return t.scale * sum / norm;
}

// q from 0.004 to 0.25 1/Angstrom with counting noise of a fixed seed, as x y sigma lines.
std::string simulatedData(const Truth& t) {
  std::unique_ptr<gsl_rng, RngFree> rng{gsl_rng_alloc(gsl_rng_mt19937)};
  gsl_rng_set(rng.get(), 17);
  std::string text;
  char line[128];
  for (int i = 0; i < 247; ++i) {
    const double q = 0.004 + 0.001 * i;
    const double y = spheres(t, q);
    const double sigma = std::sqrt(std::max(y, 1.0));
    std::snprintf(line, sizeof line, "%.4f %.6f %.6f\n", q, y + gsl_ran_gaussian(rng.get(), sigma), sigma);
    text += line;
  }
  return text;
}

TEST_F(NivoKernel, RefinesSimulatedSpheresBackToTheirSizeDistribution) {
  const Truth truth{1e5, std::log(8.0), 0.25};
  {
    std::ofstream out(data() / "spheres.xye");
    out << simulatedData(truth);
  }
  // Nivo alone: a whole-pattern model without phases is the sum of its added components.
  const std::string script =
      "par scale 80000\n"
      "par m 1.95\n"
      "par w 0.35\n"
      "loadData(\"spheres.xye\", \"xye\", \"q\", Morlan())\n"
      "add(Nivo(scale, \"Sphere\", \"LOGNORMAL\", m, w, 0.1, 40))\n";
  CJobClient job(login("spheres"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script, data())) << job.errorLine() << kernel->console();
  ASSERT_TRUE(job.command(40)) << kernel->console();
  ASSERT_TRUE(job.command(-2));  // the parameters with the esds of the final covariance
  std::map<std::string, ClientParameter> refined;
  for (const ClientParameter& p : job.parameters()) refined[p.name] = p;
  for (const auto& [name, value] : {std::pair{"scale", truth.scale}, {"m", truth.m}, {"w", truth.w}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(refined.count(name), 1u);
    const ClientParameter& p = refined[name];
    EXPECT_GT(p.deviation, 0.0);
    // Three esds: a bound for any draw of the noise, not tuned to this seed.
    EXPECT_NEAR(p.value, value, 3 * p.deviation) << "esd " << p.deviation;
  }
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
  ASSERT_TRUE(kernel->waitConsole("CNivo v.2 Called ")) << kernel->console();
}

TEST_F(NivoKernel, BadArgumentsAndFailingEvaluationsEndTheJobWhileTheKernelServes) {
  {
    std::ofstream out(data() / "q.xye");
    for (int i = 1; i <= 20; ++i) out << 0.01 * i << " 1 1\n";
  }
  const std::string load = "loadData(\"q.xye\", \"xye\", \"q\", Morlan())\n";
  struct Row {
    const char* name;
    std::string call;
    const char* error;
  };
  const Row rows[] = {
      {"count", "add(Nivo(1, \"sphere\", \"delta\", 5, 0, 0))",
       "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"cube without nrsteps, MaxS, precision", "add(Nivo(1, \"cube\", \"delta\", 5, 0, 0, 0))",
       "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"unknown shape", "add(Nivo(1, \"spheres\", \"delta\", 5, 0, 0, 0))", "calling Nivo: Nivo: wrong cShape !?!?!?!?"},
      {"Delta D zero", "add(Nivo(1, \"sphere\", \"lognormal\", 2, 0.3, 0, 40))",
       "calling Nivo: Nivo par 6: Delta D must be positive, got 0"},
      {"size steps beyond the bound", "add(Nivo(1, \"sphere\", \"gamma\", 2, 3, 1e-5, 40))",
       "calling Nivo: Nivo: Dmax/Delta D gives 4000000 size steps, more than 2000"},
      {"nrsteps beyond the bound", "add(Nivo(1, \"cylinder\", \"delta\", 5, 2, 0, 0, 1, 1001, 10, 0))",
       "calling Nivo: Nivo: nrsteps must be between 1 and 1000, got 1001"},
      // GSL's status, not an abort: a negative precision is a tolerance it refuses.
      {"integration error", "add(Nivo(1, \"cube\", \"delta\", 5, 0, 0, 0, 20, 10, -1))",
       "Nivo: cube orientation integral at q = 0.1 1/nm failed: "},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(login("bad" + std::to_string(n++)));
    ASSERT_TRUE(job.open()) << job.reply();
    const bool parsed = job.sendScript(load + r.call + "\n", data());
    if (parsed) job.command(1);  // an evaluation error comes with the first run
    EXPECT_NE(job.errorLine().find(r.error), std::string::npos) << job.errorLine();
  }
  CJobClient job(login("after"));
  ASSERT_TRUE(job.open()) << job.reply();
  EXPECT_TRUE(job.sendScript(load + "add(Nivo(1, \"sphere\", \"delta\", 5, 0, 0, 0))\n", data())) << job.errorLine();
  ASSERT_TRUE(job.command(-1));
}

}  // namespace
