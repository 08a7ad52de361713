// Time of "UrbanFullCalorfcc" on the typical pattern: one evaluation of the model for each of
// the 20 reflections (as the whole-pattern model's cycleadd runs it), and the whole-pattern
// evaluation with and without the term, each computed in full (nothing reused from the
// evaluation before), measured in the same run.
//
// The pattern: 2theta 20..150 degrees in 0.01 degree steps (13,001 points), K-alpha1 and
// K-alpha2, one fcc phase (a = 0.6 nm) with its first 20 reflections, a size component.
#include "BenchTiming.h"
#include "MorlanModelBuilder.h"
#include "TypicalPattern.h"
#include "UrbanModels.h"

#include <gsl/gsl_errno.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace varn;
using bench::medianMs;
using bench::kKAlpha1Nm;
using bench::kKAlpha2Nm;
using bench::kNrReflections;
using bench::cubicReflections;

constexpr double kCellNm = 0.6;

// A whole-pattern model of the typical pattern; with withCalor, "UrbanFullCalorfcc" is attached
// with cycleadd (copper-like elastic constants, 10 nm crystallites at 293 K).
struct TypicalPattern {
  explicit TypicalPattern(bool withCalor) {
    b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.5, 0.0);
    b.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.5, 0.0);
    phase = &b.phase(kCellNm, "fm-3m");
    for (const Hkl& hkl : cubicReflections(true)) b.peak(*phase, hkl.h, hkl.k, hkl.l, 100.0);
    b.attach(phase->convolveFourierList, "TestSpheres", {25.0});
    if (withCalor) {
      calor = new CUrbanFullCalorNew;
      for (double v : {293.0, 2.05, 4760.0, 20.0, 10.0, 44300.0, 1.0}) calor->addParam(b.param("p", v));
      lookupAtomSymbol("cu", calor->atomSymbol);
      calor->init();
      calor->owner = &b.model();
      b.model().cycleAddList.emplace_back(calor);
    }
  }
  testing::MorlanModelBuilder b;
  CPhase* phase = nullptr;
  CUrbanFullCalorNew* calor = nullptr;
};

}  // namespace

int main() {
  gsl_set_error_handler_off();
  std::vector<double> x = bench::twoThetaPoints();
  const int f = static_cast<int>(x.size());

  TypicalPattern plain(false), withCalor(true);
  plain.b.evaluate(x, 0);  // fixes the point count and builds the grids
  withCalor.b.evaluate(x, 0);
  CBrowser data(1, f, x.data(), 0);
  CVectorCOW y(f);
  // With reuse on, a repeated evaluation at unchanged values serves the last pattern.
  auto computed = [&](CMorlan& model) {
    return [&] {
      model.reuseResults = false;
      model.eval(y, &data);
      model.reuseResults = true;
    };
  };
  const double plainMs = medianMs(21, computed(plain.b.model()));
  const double withMs = medianMs(21, computed(withCalor.b.model()));

  // The term alone: one evaluation per reflection on the points in radians, as the owner hands
  // them, with the owner's current phase and reflection set as during its reflection pass.
  CMorlan& model = withCalor.b.model();
  model.placeReflections(kKAlpha1Nm);
  std::vector<double> radians(x);
  for (double& v : radians) v *= kDegToRad;
  CBrowser points(1, f, radians.data(), 0);
  CVectorCOW term(f);
  const double termMs = medianMs(21, [&] {
    model.currentPhase = withCalor.phase;
    for (const std::unique_ptr<CPeak>& r : withCalor.phase->peaks) {
      model.currentPeak = r.get();
      withCalor.calor->eval(term, &points);
    }
    model.currentPeak = nullptr;
  });

  std::printf("\nUrbanFullCalorfcc on %d points, %d reflections (fcc, a = %g nm), 2 radiation "
              "components\n", f, kNrReflections, kCellNm);
  std::printf("term, 20 evaluations          %9.3f ms  (%.3f ms per reflection)\n", termMs,
              termMs / kNrReflections);
  std::printf("whole pattern without term    %9.3f ms  (nothing reused)\n", plainMs);
  std::printf("whole pattern with cycleadd   %9.3f ms  (nothing reused)\n", withMs);
  std::printf("  term / whole pattern        %9.2f\n", termMs / plainMs);
  return 0;
}
