// A pattern computed by the whole-pattern model with known parameters, plus counting noise,
// refined from perturbed start values: the refinement must recover the parameters.
#include "GslLeastSquares.h"
#include "MorlanModelBuilder.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace varn {
namespace {

using testing::LeastSquaresProblem;
using testing::LeastSquaresSolver;
using testing::MorlanModelBuilder;

struct RngFree {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

TEST(MorlanRoundTrip, RefinementRecoversTheParametersWithinTheirEsds) {
  MorlanModelBuilder b;
  b.radiation(kWavelengthNm, 0.15405929, 1.0);
  b.radiation(kWavelengthNm, 0.15444274, 0.5);
  CPhase& si = b.phase(0.5431, "fm-3m");
  struct Reflection {
    double h, k, l, intensity;
  };
  std::vector<CParameter*> intensities;
  for (const Reflection& r : {Reflection{1, 1, 1, 1000}, Reflection{2, 2, 0, 600}, Reflection{3, 1, 1, 350},
                              Reflection{4, 0, 0, 100}, Reflection{3, 3, 1, 150}}) {
    intensities.push_back(b.peak(si, r.h, r.k, r.l, r.intensity).intensity);
  }
  IFunction* spheres = b.attach(si.convolveFourierList, "TestSpheres", {30.0});
  IFunction* shift = b.attach(b.model().shiftList, "TestShift", {0.02});
  IFunction* background = b.attach(b.model().addList, "TestBackground", {50.0, 10.0});

  std::vector<CParameter*> free = {si.a, spheres->getParameter(0), shift->getParameter(0),
                                   background->getParameter(0), background->getParameter(1)};
  free.insert(free.end(), intensities.begin(), intensities.end());
  std::vector<double> truth;
  for (CParameter* p : free) truth.push_back(p->getValue());

  std::vector<double> x;
  for (int i = 0; i <= 2750; ++i) x.push_back(25.0 + 0.02 * i);
  const std::vector<double> exact = b.evaluate(x, 0);

  // Counting noise with a fixed seed, so the test sees the same pattern every run.
  std::unique_ptr<gsl_rng, RngFree> rng{gsl_rng_alloc(gsl_rng_mt19937)};
  gsl_rng_set(rng.get(), 20261213);
  LeastSquaresProblem problem;
  problem.free = free;
  problem.evaluate = [&] { return b.evaluate(x, 0); };
  for (double y : exact) {
    const double sigma = std::sqrt(std::max(y, 1.0));
    problem.sigma.push_back(sigma);
    problem.observed.push_back(y + gsl_ran_gaussian(rng.get(), sigma));
  }

  const double start[] = {0.5436, 40.0, 0.0, 40.0, 0.0, 1150, 690, 400, 115, 170};
  for (size_t i = 0; i < free.size(); ++i) free[i]->forceValue(start[i]);
  LeastSquaresSolver solver(problem);
  const testing::LeastSquaresOutcome out = solver.run(100);

  ASSERT_EQ(out.status, GSL_SUCCESS);
  EXPECT_NEAR(out.chi2PerDegree, 1.0, 0.1);  // the noise model is the weights' model
  for (size_t i = 0; i < free.size(); ++i) {
    SCOPED_TRACE(i);
    // Three esds: a deterministic noise draw lands inside 3 sigma for every parameter.
    EXPECT_NEAR(out.values[i], truth[i], 3 * out.esds[i]);
    EXPECT_LT(out.esds[i], 0.1 * std::max(std::fabs(truth[i]), 0.01));  // a real determination
  }
}

}  // namespace
}  // namespace varn
