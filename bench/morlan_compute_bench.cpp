// Time of one whole-pattern evaluation of a typical pattern against its floor: the bare
// emission fills, inverse transforms and interpolations that its reflections need, measured
// in the same run on the same grid; and the time of one Levenberg-Marquardt iteration, both of
// the kernel's minimiser in a real job (Varn2 with Morlan.so over TCP) and of GSL's solver.
//
// The pattern: one cubic phase, 2theta 20..150 degrees in 0.01 degree steps (13,001 points),
// 20 reflections, K-alpha1 and K-alpha2, a size component, a constant shift and a background
// polynomial; 26 free parameters. The size component is the test stand-in of spheres, and in
// a second model the product's lognormal spheres (Grainora.so).
#include "BenchTiming.h"
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "EmissionProfile.h"
#include "FourierGrid.h"
#include "GrainoraCalls.h"
#include "GslLeastSquares.h"
#include "Interpolation.h"
#include "MorlanModelBuilder.h"
#include "ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using namespace varn;
using bench::medianMs;

constexpr double kKAlpha1Nm = 0.15405929;
constexpr double kKAlpha2Nm = 0.15444274;
constexpr double kCellNm = 0.4;
constexpr int kNrReflections = 20;

// The first kNrReflections primitive-cubic reflections, one per distinct h^2 + k^2 + l^2.
std::vector<Hkl> cubicReflections() {
  std::vector<Hkl> found;
  std::vector<int> seen;
  for (int sum = 1; static_cast<int>(found.size()) < kNrReflections; ++sum) {
    for (int h = 0; h * h <= sum && std::find(seen.begin(), seen.end(), sum) == seen.end(); ++h) {
      for (int k = 0; k <= h; ++k) {
        const int rest = sum - h * h - k * k;
        const int l = static_cast<int>(std::lround(std::sqrt(std::max(rest, 0))));
        if (rest >= 0 && l <= k && l * l == rest) {
          found.push_back({double(h), double(k), double(l)});
          seen.push_back(sum);
          break;
        }
      }
    }
  }
  return found;
}

// The median time of one iteration of the kernel's minimiser on the pattern (x, y), with the
// model built by the same commands from perturbed start values; negative when no kernel runs.
double kernelIterationMs(const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<Hkl>& reflections) {
  namespace fs = std::filesystem;
  const ScratchFolder scratch("varn_bench");
  const fs::path& root = scratch.path();
  fs::create_directories(root / "plugins");
  for (const char* product : {"TextImport.so", "Morlan.so"}) {
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / product, root / "plugins" / product);
  }
  for (const char* standIn : {"TestSpheres.so", "TestShift.so", "TestBackground.so"}) {
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / standIn, root / "plugins" / standIn);
  }
  {
    std::ofstream out(root / "typical.xye");
    char line[128];
    for (size_t i = 0; i < x.size(); ++i) {
      std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", x[i], y[i], std::sqrt(std::max(y[i], 1.0)));
      out << line;
    }
  }
  std::ostringstream script;
  script << "par a 0.4002\npar D 27\npar z 0.012\npar b0 21\npar b1 4.9\npar b2 1.1\n";
  for (size_t i = 0; i < reflections.size(); ++i) script << "par I" << i << " 105\n";
  script << "m = Morlan()\nloadData(\"typical.xye\", m)\n"
            "addWavelength(0.15405929, 1, 0.5)\naddWavelength(0.15444274, 0.5, 0.5)\n"
            "addPhase(a, a, a, 90, 90, 90, \"cubic\")\n";
  for (size_t i = 0; i < reflections.size(); ++i) {
    script << "addPeak(" << reflections[i].h << ", " << reflections[i].k << ", " << reflections[i].l << ", I" << i
           << ")\n";
  }
  script << "convolveFourier(TestSpheres(D))\nshift(TestShift(z))\nadd(TestBackground(b0, b1, b2))\n";

  KernelOptions options;
  options.port = freeLoopbackPort();
  std::ostringstream ini;
  ini << "[Varn2 Settings]\nuserFile=./passwd.ini\nport=" << *options.port << "\npriority=0\n"
      << "[Varn2 Settings.pluginSettings]\ndirectory=" << (root / "plugins").string() << "\n"
      << "[Varn2 Settings.parserSettings]\nconstFile=\n[Varn2 Settings.sessionSettings]\ndirectory=./sessions\n";
  options.iniText = ini.str();
  double ms = -1.0;
  {
    CKernelProcess kernel(options);
    if (kernel.start()) {
      JobLogin login;
      login.port = kernel.port();
      login.user = "alice";
      login.password = "secret";
      login.session = "bench";
      CJobClient job(login);
      if (job.open() && job.sendScript(script.str(), root)) {
        ms = medianMs(5, [&] { job.command(1); });
        job.command(-1);
      } else {
        std::printf("kernel job refused: %s %s\n", job.reply().c_str(), job.errorLine().c_str());
      }
    } else {
      std::printf("kernel did not start: %s\n", kernel.console().c_str());
    }
  }
  return ms;
}

}  // namespace

int main() {
  using testing::MorlanModelBuilder;
  MorlanModelBuilder b;
  b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.5, 0.0);
  b.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.5, 0.0);
  CPhase& phase = b.phase(kCellNm, "cubic");
  std::vector<CParameter*> free = {phase.a};
  const std::vector<Hkl> reflections = cubicReflections();
  for (const Hkl& hkl : reflections) free.push_back(b.peak(phase, hkl.h, hkl.k, hkl.l, 100.0).intensity);
  IFunction* size = b.attach(phase.convolveFourierList, "TestSpheres", {25.0});
  IFunction* shift = b.attach(b.model().shiftList, "TestShift", {0.01});
  IFunction* background = b.attach(b.model().addList, "TestBackground", {20.0, 5.0, 1.0});
  free.push_back(size->getParameter(0));
  free.push_back(shift->getParameter(0));
  for (int i = 0; i < 3; ++i) free.push_back(background->getParameter(i));

  std::vector<double> x;
  for (int i = 0; i <= 13000; ++i) x.push_back(20.0 + 0.01 * i);
  const int f = static_cast<int>(x.size());
  std::vector<double> pattern = b.evaluate(x, 0);  // fixes the point count and builds the grids

  // The model's eval as the fit object calls it: the kernel's data set and result vector.
  CBrowser data(1, f, x.data(), 0);
  CVectorCOW y(f);
  const double evaluationMs = medianMs(21, [&] { b.model().eval(y, &data); });

  // The floor: per reflection, the emission fill, one inverse transform and the reading at
  // every point, on a grid of the same size; nothing else of the evaluation.
  CMorlan& model = b.model();
  FourierGrid grid(model.nrFTSteps, model.sMax);
  std::vector<double> sPoint(f), peak(f);
  for (int k = 0; k < f; ++k) sPoint[k] = 2 * std::sin(x[k] * kDegToRad / 2) / kKAlpha1Nm;
  const PrimaryRadiation primary{kKAlpha1Nm, 1.0};
  const double floorMs = medianMs(21, [&] {
    for (const std::unique_ptr<CPeak>& r : phase.peaks) {
      fillEmission(grid.profileFT(), grid.size(), grid.lStep(), emissionLines(model.wavelengths, primary, r->d));
      grid.profileFT()[grid.size()][0] = grid.profileFT()[grid.size()][1] = 0.0;
      grid.inverse();
      for (int k = 0; k < f; ++k) peak[k] = profileAt(grid.profile(), grid.size(), grid.sStep(), sPoint[k] - 1 / r->d);
    }
  });

  // The same pattern with lognormal spheres from Grainora in place of the stand-in.
  MorlanModelBuilder g;
  g.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.5, 0.0);
  g.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.5, 0.0);
  CPhase& lognormalPhase = g.phase(kCellNm, "cubic");
  for (const Hkl& hkl : reflections) g.peak(lognormalPhase, hkl.h, hkl.k, hkl.l, 100.0);
  {
    test::ArgumentStackParser parser;
    parser.currentModel = &g.model();
    const testing::GrainoraCall call = testing::callGrainora(
        parser, {std::string("sphere"), std::string("lognormal"), g.param("M", std::log(25.0)), g.param("V", 0.3)});
    if (call.model == nullptr) {
      std::printf("Grainora refused: %s\n", call.result.message.c_str());
      return 1;
    }
    g.attachModel(lognormalPhase.convolveFourierList, call.model);
  }
  g.attach(g.model().shiftList, "TestShift", {0.01});
  g.attach(g.model().addList, "TestBackground", {20.0, 5.0, 1.0});
  g.evaluate(x, 0);
  const double grainoraMs = medianMs(21, [&] { g.model().eval(y, &data); });

  const double kernelMs = kernelIterationMs(x, pattern, reflections);

  // One iteration of a Levenberg-Marquardt refinement of the 26 parameters (GSL's trust-region
  // solver with a forward-difference Jacobian: 25 + 1 evaluations).
  testing::LeastSquaresProblem problem;
  problem.free = free;
  problem.evaluate = [&] { return b.evaluate(x, 0); };
  for (double y : pattern) {
    problem.observed.push_back(y * 1.01);
    problem.sigma.push_back(std::sqrt(std::max(y, 1.0)));
  }
  testing::LeastSquaresSolver solver(problem);
  const double iterationMs = medianMs(5, [&] { solver.iterate(); });

  std::printf("\nwhole-pattern evaluation: %d points, %d reflections, 2 radiation components, "
              "N = %d, sMax = %g, %zu free parameters\n",
              f, kNrReflections, model.nrFTSteps, model.sMax, free.size());
  std::printf("one evaluation      %9.3f ms\n", evaluationMs);
  std::printf("floor               %9.3f ms  (emission fills, inverse transforms, interpolations)\n", floorMs);
  std::printf("evaluation / floor  %9.2f      (goal: at most 2)\n", evaluationMs / floorMs);
  std::printf("one evaluation      %9.3f ms  (lognormal spheres from Grainora)\n", grainoraMs);
  std::printf("  / floor           %9.2f      (goal: at most 2)\n", grainoraMs / floorMs);
  if (kernelMs >= 0) {
    std::printf("one LM iteration    %9.3f ms  (the kernel's minimiser in a Varn2 job over TCP)\n", kernelMs);
    std::printf("  / evaluation      %9.1f\n", kernelMs / evaluationMs);
  }
  std::printf("one LM iteration    %9.3f ms  (GSL trust-region LM, forward-difference Jacobian)\n",
              iterationMs);
  std::printf("  / evaluation      %9.1f\n", iterationMs / evaluationMs);
  return 0;
}
