// Time of one whole-pattern evaluation of a typical pattern against its floor (the bare
// emission fills, inverse transforms and interpolations that its reflections need) and against
// a direct-space pseudo-Voigt computation of the same size written here; and the time of one
// Levenberg-Marquardt iteration: of the kernel's minimiser inside a run (its fit objects and
// minimiser in this process), of command(1) in a real job (Varn2 with Morlan.so over TCP), and
// of GSL's trust-region solver on the same model. Every figure is measured in the same run, as
// this thread's processor time (the Varn2 job's as wall time: it runs in another process).
//
// The pattern: one cubic phase, 2theta 20..150 degrees in 0.01 degree steps (13,001 points),
// 20 reflections, K-alpha1 and K-alpha2, a size component, a constant shift and a background
// polynomial; 26 free parameters. The size component is the test stand-in of spheres, and in
// a second model the product's lognormal spheres (Grainora.so).
//
// The in-process fit runs to convergence from perturbed start values; when it does not end at
// the pattern's cell (within 1e-4 nm) the bench gives no iteration ratio, says why and exits 1.
//
// "--memory" adds the resident size of the process before and after 1,000 iterations.
#include "BenchTiming.h"
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "EmissionProfile.h"
#include "FourierGrid.h"
#include "GrainoraCalls.h"
#include "GslLeastSquares.h"
#include "InProcessFit.h"
#include "Interpolation.h"
#include "MorlanModelBuilder.h"
#include "ReducedVariable.h"
#include "ScratchFolder.h"
#include "TypicalPattern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varn;
using bench::Clock;
using bench::medianMs;
using bench::kKAlpha1Nm;
using bench::kKAlpha2Nm;
using bench::kNrReflections;
using bench::cubicReflections;
using bench::twoThetaPoints;

constexpr double kCellNm = 0.4;
constexpr double kSizeNm = 25.0;
constexpr double kLorentzWidth = 0.5;  // thousandths of the wavelength, as addWavelength takes it
constexpr double kWindowFwhm = 20.0;   // the direct-space window: +-20 FWHM around each line
constexpr double kEta = 0.5;           // pseudo-Voigt mixing of the direct-space baseline

// The typical pattern's model with its free parameters, built with the given parameter owner.
struct TypicalModel {
  explicit TypicalModel(IParameterManager* manager) : builder(manager) {
    builder.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, kLorentzWidth, 0.0);
    builder.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, kLorentzWidth, 0.0);
    phase = &builder.phase(kCellNm, "cubic");
    free.push_back(phase->a);
    for (const Hkl& hkl : cubicReflections()) free.push_back(builder.peak(*phase, hkl.h, hkl.k, hkl.l, 100.0).intensity);
    IFunction* size = builder.attach(phase->convolveFourierList, "TestSpheres", {kSizeNm});
    IFunction* shift = builder.attach(builder.model().shiftList, "TestShift", {0.01});
    IFunction* background = builder.attach(builder.model().addList, "TestBackground", {20.0, 5.0, 1.0});
    free.push_back(size->getParameter(0));
    free.push_back(shift->getParameter(0));
    for (int i = 0; i < 3; ++i) free.push_back(background->getParameter(i));
  }
  // Moves every free parameter by the same small fraction, so that a refinement has work to do.
  void perturb() {
    for (CParameter* p : free) p->forceValue(p->getValue() * 1.002);
  }
  testing::MorlanModelBuilder builder;
  CPhase* phase = nullptr;
  std::vector<CParameter*> free;
};

// The direct-space baseline: every line of every reflection as a pseudo-Voigt of the FWHM the
// size and emission widths give, added over +-20 FWHM of sorted 2theta points.
std::function<void()> directSpace(const std::vector<double>& x, const std::vector<Hkl>& reflections,
                                  std::vector<double>& y) {
  struct Line {
    double centreDeg, fwhmDeg, area;
  };
  std::vector<Line> lines;
  for (const Hkl& r : reflections) {
    const double d = kCellNm / std::sqrt(r.h * r.h + r.k * r.k + r.l * r.l);
    for (auto [lambda, irel] : {std::pair{kKAlpha1Nm, 1.0}, std::pair{kKAlpha2Nm, 0.5}}) {
      const double sinTheta = lambda / (2 * d);
      if (sinTheta >= 1.0) continue;
      const double theta = std::asin(sinTheta);
      // Scherrer breadth plus the emission line's breadth, both in 2theta.
      const double fwhmRad = lambda / (kSizeNm * std::cos(theta)) + 2 * std::tan(theta) * 0.001 * kLorentzWidth / lambda;
      lines.push_back({2 * theta / kDegToRad, fwhmRad / kDegToRad, 100.0 * irel});
    }
  }
  const double gaussNorm = 2.0 * std::sqrt(std::log(2.0) / std::numbers::pi);
  const double fourLn2 = 4.0 * std::log(2.0);
  return [&x, &y, lines, gaussNorm, fourLn2] {
    std::fill(y.begin(), y.end(), 0.0);
    for (const Line& line : lines) {
      const double half = kWindowFwhm * line.fwhmDeg;
      const auto from = std::lower_bound(x.begin(), x.end(), line.centreDeg - half) - x.begin();
      const auto to = std::upper_bound(x.begin(), x.end(), line.centreDeg + half) - x.begin();
      const double inverseFwhm = 1.0 / line.fwhmDeg;
      const double lorentz = kEta * line.area * 2.0 / std::numbers::pi * inverseFwhm;
      const double gauss = (1.0 - kEta) * line.area * gaussNorm * inverseFwhm;
      for (auto k = from; k < to; ++k) {
        const double u = (x[k] - line.centreDeg) * inverseFwhm;
        const double u2 = u * u;
        y[k] += lorentz / (1.0 + 4.0 * u2) + gauss * std::exp(-fourLn2 * u2);
      }
    }
  };
}

// The median time of command(1) of the kernel's minimiser in a real job on the pattern (x, y),
// with the model built by the same commands from perturbed start values; negative when no
// kernel runs.
double kernelCommandMs(const std::vector<double>& x, const std::vector<double>& y,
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

// Resident size of this process in kB (Linux).
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A fit of the noise-free pattern from perturbed start values ends this close to its cell
// (nm); further off it has refined another problem, and its iterations time nothing useful.
constexpr double kCellToleranceNm = 1e-4;
// More iterations than the fit needs to converge, so that the run ends by convergence.
constexpr int kFitIterations = 40;

struct IterationFigures {
  double iterationMs = -1, commandMs = -1, floorMs = -1;
  double evaluationsPerIteration = 0, evaluationsPerCommand = 0;
  int iterations = 0;
  double fittedCellNm = 0;  // the cell at the end of the timed run
};

bool endedAtTheCell(const IterationFigures& f) { return std::fabs(f.fittedCellNm - kCellNm) <= kCellToleranceNm; }

// Iterations of the kernel's minimiser in a run to convergence, each timed from its start to
// the next one's, the last to the end of the run's iterations (its end-of-run work, esds and
// statistics, is part of none); and run(1) as a whole.
IterationFigures kernelIterations(const std::vector<double>& x, const std::vector<double>& y, bool memory,
                                  const std::function<void()>& floor) {
  IterationFigures figures;
  testing::InProcessFit fit;
  TypicalModel typical(&fit.list);
  typical.perturb();
  CMorlan& model = typical.builder.model();
  std::vector<double> sigma(y.size());
  for (size_t i = 0; i < y.size(); ++i) sigma[i] = std::sqrt(std::max(y[i], 1.0));
  fit.start(&model, x, y, sigma, kSpaceTwoTheta, typical.free);

  std::vector<double> times;
  std::vector<int> evaluations;
  auto mark = [&] {
    times.push_back(bench::threadCpuMs());
    evaluations.push_back(model.getNrEvals());
  };
  fit.host.onIteration = mark;
  fit.host.onRunEnd = mark;
  fit.run(kFitIterations);
  fit.host.onIteration = nullptr;
  fit.host.onRunEnd = nullptr;
  figures.fittedCellNm = typical.phase->a->getValue();
  // The floor again, right after the iterations, so that both see the same load.
  const double floorMs = bench::interleavedMediansMs(21, {floor})[0];
  std::vector<double> perIteration;
  double evaluationsSum = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    perIteration.push_back(times[i] - times[i - 1]);
    evaluationsSum += evaluations[i] - evaluations[i - 1];
  }
  figures.floorMs = floorMs;
  figures.iterations = static_cast<int>(perIteration.size());
  if (!perIteration.empty()) {
    std::nth_element(perIteration.begin(), perIteration.begin() + perIteration.size() / 2, perIteration.end());
    figures.iterationMs = perIteration[perIteration.size() / 2];
    figures.evaluationsPerIteration = evaluationsSum / figures.iterations;
  }
  const int before = model.getNrEvals();
  figures.commandMs = bench::interleavedMediansMs(5, {[&] { fit.run(1); }})[0];
  figures.evaluationsPerCommand = (model.getNrEvals() - before) / 5.0;

  if (memory) {
    const long startKb = residentKb();
    for (int i = 1; i <= 1000; ++i) {
      fit.run(1);
      if (i == 10 || i == 100 || i == 1000) {
        std::printf("resident size after %4d more runs of one iteration: %ld kB (%+ld kB)\n", i, residentKb(),
                    residentKb() - startKb);
      }
    }
  }
  return figures;
}

// Everything the summary prints, measured while the models exist; the summary comes after they
// are gone, so that their destructor traces cannot follow its last two lines.
struct Figures {
  int nrPoints = 0, nrFTSteps = 0, nrFree = 0;
  double sMax = 0;
  double evaluationMs = 0, floorMs = 0, directMs = 0, jobCommandMs = -1, gslMs = 0, gslEvaluations = 0;
  double grainoraMs = 0;  // the evaluation with Grainora's lognormal spheres
  IterationFigures kernel;
};

Figures measure(bool memory) {
  Figures out;
  const std::vector<Hkl> reflections = cubicReflections();
  std::vector<double> x = twoThetaPoints();
  const int f = static_cast<int>(x.size());

  TypicalModel typical(nullptr);
  CMorlan& model = typical.builder.model();
  std::vector<double> pattern = typical.builder.evaluate(x, 0);  // fixes the point count, builds the grids

  // A full evaluation, as the fit object calls it: nothing taken from earlier evaluations.
  CBrowser data(1, f, x.data(), 0);
  CVectorCOW y(f);
  auto evaluation = [&] {
    model.reuseResults = false;
    model.eval(y, &data);
    model.reuseResults = true;
  };

  // The floor: per reflection, the emission fill, one inverse transform and the reading at
  // every point, on a grid of the same size; nothing else of the evaluation.
  FourierGrid grid(model.nrFTSteps, model.sMax);
  std::vector<double> sPoint(f), peak(f), unwrapped(2 * static_cast<size_t>(grid.size()) - 1);
  for (int k = 0; k < f; ++k) sPoint[k] = 2 * std::sin(x[k] * kDegToRad / 2) / kKAlpha1Nm;
  const PrimaryRadiation primary{kKAlpha1Nm, 1.0};
  auto floorPass = [&] {
    for (const std::unique_ptr<CPeak>& r : typical.phase->peaks) {
      fillEmission(grid.profileFT(), grid.size(), grid.lStep(), emissionLines(model.wavelengths, primary, r->d));
      grid.profileFT()[grid.size()][0] = grid.profileFT()[grid.size()][1] = 0.0;
      grid.inverse();
      unwrapProfile(grid.profile(), grid.size(), unwrapped.data());
      readProfile(unwrapped.data(), grid.size(), grid.sStep(), sPoint.data(), 0, f, 1 / r->d, 1.0, peak.data());
    }
  };
  std::vector<double> direct(f);
  const std::vector<double> medians = bench::interleavedMediansMs(41, {evaluation, floorPass, directSpace(x, reflections, direct)});
  const double evaluationMs = medians[0], floorMs = medians[1], directMs = medians[2];

  // The same pattern with lognormal spheres from Grainora in place of the stand-in.
  testing::MorlanModelBuilder g;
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
      std::exit(1);
    }
    g.attachModel(lognormalPhase.convolveFourierList, call.model);
  }
  g.attach(g.model().shiftList, "TestShift", {0.01});
  g.attach(g.model().addList, "TestBackground", {20.0, 5.0, 1.0});
  g.evaluate(x, 0);
  out.grainoraMs = bench::interleavedMediansMs(21, {[&] {
                     g.model().reuseResults = false;
                     g.model().eval(y, &data);
                     g.model().reuseResults = true;
                   }})[0];


  const IterationFigures kernel = kernelIterations(x, pattern, memory, floorPass);
  const double jobCommandMs = kernelCommandMs(x, pattern, reflections);

  // One iteration of GSL's trust-region Levenberg-Marquardt solver (forward-difference Jacobian).
  testing::LeastSquaresProblem problem;
  problem.free = typical.free;
  problem.evaluate = [&] { return typical.builder.evaluate(x, 0); };
  for (double v : pattern) {
    problem.observed.push_back(v * 1.01);
    problem.sigma.push_back(std::sqrt(std::max(v, 1.0)));
  }
  testing::LeastSquaresSolver solver(problem);
  const int gslBefore = model.getNrEvals();
  const double gslMs = bench::interleavedMediansMs(5, {[&] { solver.iterate(); }})[0];
  const double gslEvaluations = (model.getNrEvals() - gslBefore) / 5.0;
  out.nrPoints = f;
  out.nrFTSteps = model.nrFTSteps;
  out.sMax = model.sMax;
  out.nrFree = static_cast<int>(typical.free.size());
  out.evaluationMs = evaluationMs;
  out.floorMs = floorMs;
  out.directMs = directMs;
  out.jobCommandMs = jobCommandMs;
  out.gslMs = gslMs;
  out.gslEvaluations = gslEvaluations;
  out.kernel = kernel;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool memory = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
  const Figures r = measure(memory);
  const double evaluationMs = r.evaluationMs, floorMs = r.floorMs, directMs = r.directMs;
  const double jobCommandMs = r.jobCommandMs, gslMs = r.gslMs, gslEvaluations = r.gslEvaluations;
  const IterationFigures& kernel = r.kernel;
  const double p = r.nrFree;
  std::printf("\nwhole-pattern evaluation: %d points, %d reflections, 2 radiation components, "
              "N = %d, sMax = %g, %d free parameters (P)\n",
              r.nrPoints, kNrReflections, r.nrFTSteps, r.sMax, r.nrFree);
  std::printf("one evaluation           %9.3f ms  (1 evaluation, nothing reused)\n", evaluationMs);
  std::printf("floor                    %9.3f ms  (emission fills, inverse transforms, interpolations)\n", floorMs);
  std::printf("direct-space baseline    %9.3f ms  (pseudo-Voigt lines over +-%g FWHM)\n", directMs, kWindowFwhm);
  std::printf("evaluation / floor       %9.2f\n", evaluationMs / floorMs);
  std::printf("one evaluation           %9.3f ms  (lognormal spheres from Grainora, nothing reused)\n",
              r.grainoraMs);
  std::printf("  / floor                %9.2f      (goal: at most 2)\n", r.grainoraMs / floorMs);
  if (kernel.iterationMs >= 0) {
    std::printf("one iteration in a run   %9.3f ms  (kernel minimiser, median of all %d; %.1f model evaluations)\n",
                kernel.iterationMs, kernel.iterations, kernel.evaluationsPerIteration);
  }
  std::printf("in-process fit ends at a = %.7f nm (pattern: %g nm)\n", kernel.fittedCellNm, kCellNm);
  std::printf("run(1) in this process   %9.3f ms  (%.1f model evaluations)\n", kernel.commandMs,
              kernel.evaluationsPerCommand);
  if (jobCommandMs >= 0) std::printf("command(1) in a Varn2 job %8.3f ms  (over TCP)\n", jobCommandMs);
  std::printf("GSL trust-region iteration %7.3f ms  (%.1f model evaluations)\n", gslMs, gslEvaluations);
  if (jobCommandMs >= 0) std::printf("command(1)/((P+1) floor): %.3f\n", jobCommandMs / ((p + 1) * floorMs));
  std::printf("GSL iteration/((P+1) floor): %.3f\n", gslMs / ((p + 1) * floorMs));
  std::printf("floor after the iterations %7.3f ms\n", kernel.floorMs);
  if (!endedAtTheCell(kernel)) {
    std::printf("iteration/((P+1) floor) not given: the in-process fit ended at a = %.7f nm, more than %g nm "
                "from the pattern's %g nm, so its iterations refined another problem\n",
                kernel.fittedCellNm, kCellToleranceNm, kCellNm);
    return 1;
  }
  if (kernel.iterationMs < 0) {
    std::printf("iteration/((P+1) floor) not given: the in-process fit timed no iteration\n");
    return 1;
  }
  std::printf("iteration/((P+1) floor): %.3f\n", kernel.iterationMs / ((p + 1) * kernel.floorMs));
  std::printf("evaluation/direct-space: %.3f\n", evaluationMs / directMs);
  return 0;
}
