// The slowest evaluation each bound admits: the typical pattern (one cubic phase, 2theta 20..150
// degrees in 0.01 degree steps, 13,001 points, 20 reflections, K-alpha1 and K-alpha2) with one
// product module attached at the largest values its bounds allow, timed as one full evaluation
// (nothing reused), and the size of Stairgrain's distribution file on its largest grid.
//
// An argument runs only the cases whose name holds it. A case the module refused at the call
// prints the message instead of a time; one whose evaluation threw, the time until it did and the
// message.
#include "BenchTiming.h"
#include "CBrowser.h"
#include "CException.h"
#include "CMorlan.h"
#include "MorlanBounds.h"
#include "MorlanModelBuilder.h"
#include "NivoBounds.h"
#include "ScratchFolder.h"
#include "StairgrainBounds.h"
#include "TypicalPattern.h"
#include "../tests/plugins/support/ArgumentStackParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace varn;
using test::Value;
using bench::kKAlpha1Nm;
using bench::kKAlpha2Nm;
using bench::kNrReflections;
using bench::cubicReflections;
using bench::twoThetaPoints;

constexpr double kCellNm = 0.4;
constexpr int kRepeats = 3;

// Where a case attaches its module.
enum class Attach { kSize, kAdd, kNone };

struct Case {
  const char* name;
  const char* module;  // a product module of bin/plugins; empty for the whole-pattern model alone
  std::vector<Value> arguments;
  Attach attach;
  int nrFTSteps = kDefaultFTSteps;
  const char* lattice = "cubic";  // Grainora's cylinders need an fcc, bcc or hcp phase
};

struct Outcome {
  double ms = -1.0;
  std::string error;
};

// One full evaluation of the typical pattern with the case's module, median of kRepeats.
Outcome timeCase(const Case& c, const std::string& outFolder) {
  Outcome out;
  test::ArgumentStackParser parser;  // owns the parameters made from numbers: outlives the model
  testing::MorlanModelBuilder builder;
  builder.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.5, 0.0);
  builder.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.5, 0.0);
  CPhase& phase = builder.phase(kCellNm, c.lattice);
  for (const Hkl& hkl : cubicReflections()) builder.peak(phase, hkl.h, hkl.k, hkl.l, 100.0);
  builder.model().nrFTSteps = c.nrFTSteps;
  if (c.attach != Attach::kNone) {
    parser.currentModel = &builder.model();
    parser.outFolder = outFolder;
    IFunction* model = testing::createFromModuleIn(VARN_PLUGIN_DIR, c.module);
    const test::CallResult call = parser.runModel(c.module, model, c.arguments);
    if (call.failed || call.returned != 0) {
      model->addRef();
      model->release();
      out.error = call.message;
      return out;
    }
    model->init();
    builder.attachModel(c.attach == Attach::kSize ? phase.convolveFourierList : builder.model().addList, model);
  }
  std::vector<double> x = twoThetaPoints();
  const int n = static_cast<int>(x.size());
  CMorlan& morlan = builder.model();
  const bench::Clock::time_point start = bench::Clock::now();  // a throw ends the first call
  try {
    morlan.setNrPoints(n);
    CBrowser data(1, n, x.data(), 0);
    CVectorCOW y(n);
    out.ms = bench::medianMs(kRepeats, [&] {
      morlan.reuseResults = false;
      morlan.eval(y, &data);
    });
  } catch (const CException& e) {
    out.error = e.getMessage();
    out.ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  const std::string sphere = "sphere", cube = "cube", cylinder = "cylinder", lognormal = "lognormal",
                    delta = "delta";
  const std::string output = "sizes.dat";
  // Sizes up to this end cover every Fourier length of the default grid (4096 steps of
  // 1/(2 sMax) = 0.056 nm, 227 nm): no series ends early.
  const double gridEndNm = 1000.0;
  const double gridStep = gridEndNm / kMaxGridSizes;
  const double lnMean = std::log(300.0);
  const std::vector<Case> cases = {
      {"Morlan alone, default Fourier steps", "", {}, Attach::kNone},
      {"Morlan alone, most Fourier steps", "", {}, Attach::kNone, kMaxFTSteps},
      {"Stairgrain spheres, largest grid", "Stairgrain", {sphere, lognormal, lnMean, 1.0, gridStep, gridEndNm},
       Attach::kSize},
      {"Stairgrain cubes, largest grid", "Stairgrain", {cube, lognormal, lnMean, 1.0, gridStep, gridEndNm},
       Attach::kSize},
      {"Stairgrain spheres, largest grid, output file", "Stairgrain",
       {sphere, lognormal, lnMean, 1.0, gridStep, gridEndNm, output}, Attach::kSize},
      // The grid sums bound: 4096 lengths reach into a grid that ends at 227 nm.
      {"Stairgrain spheres, largest grid, most Fourier steps", "Stairgrain",
       {sphere, lognormal, lnMean, 1.0, 227.0 / kMaxGridSizes, 227.0}, Attach::kSize, kMaxFTSteps},
      {"Stairgrain spheres, largest grid to 1000 nm, most Fourier steps", "Stairgrain",
       {sphere, lognormal, lnMean, 1.0, gridStep, gridEndNm}, Attach::kSize, kMaxFTSteps},
      {"Nivo spheres, most size steps", "Nivo",
       {1.0, sphere, lognormal, std::log(20.0), 1.0, 1.0, kMaxSizeSteps}, Attach::kAdd},
      {"Nivo cubes 10 nm, most nrsteps, default precision", "Nivo",
       {1.0, cube, delta, 10.0, 0.0, 0.0, 0.0, kMaxIntegrationSteps, 1e9, 0.0}, Attach::kAdd},
      {"Nivo cylinders 20 x 6 nm, most nrsteps, default precision", "Nivo",
       {1.0, cylinder, delta, 20.0, 6.0, 0.0, 0.0, 1.0, kMaxIntegrationSteps, 1e9, 0.0}, Attach::kAdd},
      // A finer precision costs more evaluations until the integrand budget ends the evaluation.
      {"Nivo cubes 1 nm, most nrsteps, precision 1e-6", "Nivo",
       {1.0, cube, delta, 1.0, 0.0, 0.0, 0.0, kMaxIntegrationSteps, 1e9, 1e-6}, Attach::kAdd},
      {"Nivo cubes 1 nm, most nrsteps, precision 1e-8", "Nivo",
       {1.0, cube, delta, 1.0, 0.0, 0.0, 0.0, kMaxIntegrationSteps, 1e9, 1e-8}, Attach::kAdd},
      {"Nivo cubes 1 nm, most nrsteps, finest precision", "Nivo",
       {1.0, cube, delta, 1.0, 0.0, 0.0, 0.0, kMaxIntegrationSteps, 1e9, kMinPrecision}, Attach::kAdd},
      {"Nivo cylinders 20 x 6 nm, most nrsteps, finest precision", "Nivo",
       {1.0, cylinder, delta, 20.0, 6.0, 0.0, 0.0, 1.0, kMaxIntegrationSteps, 1e9, kMinPrecision}, Attach::kAdd},
      // Not bounded: the cost follows the width of the law, a refined physical parameter.
      {"Grainora lognormal cylinders, V 1.5", "Grainora", {cylinder, lognormal, lnMean, 1.5, 1.0}, Attach::kSize,
       kDefaultFTSteps, "fm-3m"},
      {"Stairgrain lognormal cylinders, V 1.5", "Stairgrain", {cylinder, lognormal, lnMean, 1.5, 1.0, 10.0, 1.0},
       Attach::kSize},
  };

  std::printf("one evaluation of %d reflections on %d points, median of %d:\n", kNrReflections, bench::kNrPoints, kRepeats);
  const ScratchFolder out("varn_bounds_bench");
  for (const Case& c : cases) {
    if (argc > 1 && std::string(c.name).find(argv[1]) == std::string::npos) continue;  // a filter
    const Outcome o = timeCase(c, out.path().string());
    if (o.error.empty()) {
      std::printf("%-56s %10.1f ms\n", c.name, o.ms);
    } else if (o.ms >= 0.0) {
      std::printf("%-56s %10.1f ms, then error: %s\n", c.name, o.ms, o.error.c_str());
    } else {
      std::printf("%-56s error: %s\n", c.name, o.error.c_str());
    }
  }
  const std::filesystem::path file = out.path() / output;
  if (std::filesystem::exists(file)) {
    std::printf("Stairgrain's distribution file on the largest grid: %.1f MB\n",
                std::filesystem::file_size(file) / 1e6);
  }
  return 0;
}
