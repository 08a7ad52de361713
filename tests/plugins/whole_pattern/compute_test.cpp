// The whole-pattern evaluation checked against closed forms: positions, areas, breadths and
// widths of reflections, the flags, and the faults that must end in a run error.
#include "MorlanModelBuilder.h"
#include "PeakMaxima.h"

#include "EmissionProfile.h"
#include "Interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace varn {
namespace {

using testing::MorlanModelBuilder;

constexpr double kKAlpha1Nm = 0.15405929;
constexpr double kKAlpha2Nm = 0.15444274;
constexpr double kSiNm = 0.543102;  // puts Si 220 at 47.3019 (K-alpha1) and 47.4268 degrees
constexpr int kSpaceTwoTheta = 0;
constexpr int kSpaceQNm = 2;
constexpr int kSpaceS = 3;

std::vector<double> steps(double from, double to, double step) {
  std::vector<double> points;
  for (int i = 0; from + i * step <= to + step / 2; ++i) points.push_back(from + i * step);
  return points;
}


double trapezoid(const std::vector<double>& x, const std::vector<double>& y) {
  double area = 0.0;
  for (size_t i = 1; i < x.size(); ++i) area += 0.5 * (y[i] + y[i - 1]) * (x[i] - x[i - 1]);
  return area;
}

// Full width at half maximum of a single peak, half-height crossings linearly interpolated.
double fwhm(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t top = std::max_element(y.begin(), y.end()) - y.begin();
  const double half = y[top] / 2;
  size_t lo = top, hi = top;
  while (lo > 0 && y[lo] > half) --lo;
  while (hi + 1 < y.size() && y[hi] > half) ++hi;
  const double left = x[lo] + (half - y[lo]) * (x[lo + 1] - x[lo]) / (y[lo + 1] - y[lo]);
  const double right = x[hi - 1] + (half - y[hi - 1]) * (x[hi] - x[hi - 1]) / (y[hi] - y[hi - 1]);
  return right - left;
}

// s points aligned with the offset grid around sq: t = m D for |m| < N - 1, so the linear
// interpolation is read exactly at the nodes and the trapezoid sums them.
std::vector<double> nodePoints(double sq, const CMorlan& model) {
  const double d = model.sMax / (model.nrFTSteps - 1);
  std::vector<double> points;
  for (int m = -(model.nrFTSteps - 2); m <= model.nrFTSteps - 2; ++m) points.push_back(sq + m * d);
  return points;
}

double gridFactor(const CMorlan& model) {
  return static_cast<double>(model.nrFTSteps) / (model.nrFTSteps - 1);  // N/(N - 1)
}

TEST(MorlanPositions, CubicPhaseWithKAlphaDoubletPeaksAtBraggAngles) {
  MorlanModelBuilder b;
  b.model().sMax = 1.0;  // fine offset grid: D = 1/4095 1/nm, about 0.0023 degrees here
  // Gaussian widths of 0.1 thousandths of nm: about 0.03 degrees, far narrower than the split.
  b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.0, 0.1);
  b.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.0, 0.1);
  CPhase& si = b.phase(kSiNm, "fm-3m");
  b.peak(si, 2, 2, 0, 1000.0);
  const std::vector<double> x = steps(47.1, 47.7, 0.0005);
  const std::vector<double> found = maxima(x, b.evaluate(x, kSpaceTwoTheta));
  ASSERT_EQ(found.size(), 2u);
  // Bragg's law with d = a/sqrt(8): 2 asin(lambda sqrt(8) / (2 a)).
  EXPECT_NEAR(found[0], 47.3019, 0.005);
  EXPECT_NEAR(found[1], 47.4268, 0.005);  // K-alpha2 on the high-angle side
}

TEST(MorlanAreas, AreaInSIsIntensityTimesTwoDTimesGridFactor) {
  struct Row {
    const char* name;
    bool noSinThBragg;
    bool kAlpha2;
    double expectedOverIntensity;  // over I N/(N-1); 2d with the 2/s factor
  };
  const double d111 = 0.4 / std::sqrt(3.0);
  const Row rows[] = {
      {"2/s factor", false, false, 2 * d111},
      {"noSinThBragg", true, false, 1.0},
      {"K-alpha2 at 0.5 adds half", false, true, 1.5 * 2 * d111},
      {"noSinThBragg with K-alpha2", true, true, 1.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MorlanModelBuilder b;
    // A Gaussian emission width keeps the profile well inside the +-sMax grid.
    b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.0, 1.0);
    if (row.kAlpha2) b.radiation(kWavelengthNm, kKAlpha2Nm, 0.5, 0.0, 1.0);
    CPhase& p = b.phase(0.4, "fm-3m");
    if (row.noSinThBragg) p.sinThetaFactor = 0;
    b.peak(p, 1, 1, 1, 250.0);
    const std::vector<double> s = nodePoints(1.0 / d111, b.model());
    const double area = trapezoid(s, b.evaluate(s, kSpaceS));
    // 0.1%: the grid sum is exact up to the three nodes beyond the read-out (|t| >= (N-1) D).
    EXPECT_NEAR(area / (250.0 * gridFactor(b.model()) * row.expectedOverIntensity), 1.0, 1e-3);
  }
}

TEST(MorlanBreadths, SphereCoefficientsGiveIntegralBreadthFourOverThreeD) {
  for (double diameterNm : {5.0, 20.0, 60.0}) {
    SCOPED_TRACE(diameterNm);
    MorlanModelBuilder b;
    b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
    CPhase& p = b.phase(0.4, "fm-3m");
    b.attach(p.convolveFourierList, "TestSpheres", {diameterNm});
    b.peak(p, 2, 0, 0, 10.0);
    const std::vector<double> s = nodePoints(2.0 / 0.4, b.model());
    const std::vector<double> y = b.evaluate(s, kSpaceS);
    const double breadth = trapezoid(s, y) / *std::max_element(y.begin(), y.end());
    // Integral breadth 1 / (2 integral of A) = 1 / (0.75 D); 0.1% for the grid sums.
    EXPECT_NEAR(breadth / (4.0 / (3.0 * diameterNm) * gridFactor(b.model())), 1.0, 1e-3);
  }
}

TEST(MorlanBreadths, LorentzianEmissionWidthGivesFwhmInTwoTheta) {
  for (double widthThousandthsNm : {1.0, 2.0, 4.0}) {
    SCOPED_TRACE(widthThousandthsNm);
    MorlanModelBuilder b;
    b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, widthThousandthsNm, 0.0);
    CPhase& si = b.phase(kSiNm, "fm-3m");
    b.peak(si, 2, 2, 0, 100.0);
    const std::vector<double> x = steps(44.0, 50.6, 0.0005);
    const double measuredDeg = fwhm(x, b.evaluate(x, kSpaceTwoTheta));
    const double theta = std::asin(kKAlpha1Nm * std::sqrt(8.0) / (2 * kSiNm));
    // d(2theta) = 2 tan(theta) d(lambda)/lambda with d(lambda) = 0.001 w nm.
    const double expectedDeg = 2 * std::tan(theta) * widthThousandthsNm * 0.001 / kKAlpha1Nm * 180 /
                               std::numbers::pi;
    EXPECT_NEAR(measuredDeg / expectedDeg, 1.0, 0.01);  // 1%: Lorentzian in s mapped to 2theta
  }
}

TEST(MorlanFlags, KillpeaksLeavesOnlyTheAddedTerms) {
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killpeaks" : "peaks kept");
    MorlanModelBuilder b;
    b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 1.0, 0.0);
    CPhase& si = b.phase(kSiNm, "fm-3m");
    b.peak(si, 2, 2, 0, 100.0);
    b.attach(b.model().addList, "TestBackground", {5.0, 2.0});
    b.model().killPeaks = kill;
    const std::vector<double> x = steps(46.0, 48.0, 0.01);
    const std::vector<double> y = b.evaluate(x, kSpaceTwoTheta);
    double largestPeak = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double background = 5.0 + 2.0 * x[i] * std::numbers::pi / 180;  // radians handed over
      largestPeak = std::max(largestPeak, y[i] - background);
      if (kill) {
        EXPECT_NEAR(y[i], background, 1e-12);
      }
    }
    if (!kill) {
      EXPECT_GT(largestPeak, 1.0);
    }
  }
}

TEST(MorlanFlags, UnitIntensityWithNoSinThBraggPutsTheMaximumAtTheIntensity) {
  MorlanModelBuilder b;
  b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.5, 0.5);
  CPhase& p = b.phase(0.4, "fm-3m");
  p.unitIntensity = true;
  p.sinThetaFactor = 0;
  b.attach(p.convolveFourierList, "TestSpheres", {30.0});
  b.peak(p, 1, 1, 1, 321.0);
  const std::vector<double> s = nodePoints(std::sqrt(3.0) / 0.4, b.model());
  const std::vector<double> y = b.evaluate(s, kSpaceS);
  EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 321.0, 321.0 * 1e-12);  // read at t = 0
}

TEST(MorlanShifts, ConstantShiftMovesEveryPeakOn2ThetaDataOnly) {
  struct Row {
    const char* name;
    int space;
    double from, to, step;
    double expectedMove;
  };
  const Row rows[] = {
      {"2theta data, degrees", kSpaceTwoTheta, 45.0, 60.0, 0.001, 0.1},
      // q = 2 pi s in 1/nm: the shift acts on 2theta only.
      {"q data is not shifted", kSpaceQNm, 32.0, 40.0, 0.001, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> found[2];
    for (int shifted = 0; shifted < 2; ++shifted) {
      MorlanModelBuilder b;
      b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 0.0, 0.3);
      CPhase& si = b.phase(kSiNm, "fm-3m");
      b.peak(si, 2, 2, 0, 100.0);
      b.peak(si, 3, 1, 1, 50.0);
      if (shifted) b.attach(b.model().shiftList, "TestShift", {0.1});
      const std::vector<double> x = steps(row.from, row.to, row.step);
      found[shifted] = maxima(x, b.evaluate(x, row.space));
    }
    ASSERT_EQ(found[0].size(), 2u);
    ASSERT_EQ(found[1].size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(found[1][i] - found[0][i], row.expectedMove, 1e-4);
  }
}

TEST(MorlanFaults, ImpossibleInputsEndInARunErrorNotInNaN) {
  struct Row {
    const char* name;
    std::function<void(MorlanModelBuilder&, CPhase&)> setUp;
    const char* messagePart;
  };
  const Row rows[] = {
      {"no radiation component", [](MorlanModelBuilder&, CPhase&) {}, "no radiation component"},
      {"zero intensity sum",
       [](MorlanModelBuilder& b, CPhase&) { b.radiation(kWavelengthNm, kKAlpha1Nm, 0.0); },
       "relative intensities"},
      {"negative intensity sum",
       [](MorlanModelBuilder& b, CPhase&) {
         b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
         b.radiation(kWavelengthNm, kKAlpha2Nm, -2.0);
       },
       "relative intensities"},
      {"negative wavelength",
       [](MorlanModelBuilder& b, CPhase&) { b.radiation(kWavelengthNm, -kKAlpha1Nm, 1.0); },
       "wavelength of a radiation component must be positive"},
      {"convolve profile summing to zero",
       [](MorlanModelBuilder& b, CPhase& p) {
         b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
         b.attach(p.convolveList, "TestBoxProfile", {0.0, 0.05});
       },
       "sums to 0"},
      {"zero profile under unitIntensityNormalisation",
       [](MorlanModelBuilder& b, CPhase& p) {
         b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
         b.attach(p.convolveFourierList, "TestSpheres", {0.0});
         p.unitIntensity = true;
       },
       "unitIntensityNormalisation"},
      {"zero cell length",
       [](MorlanModelBuilder& b, CPhase& p) {
         b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
         p.a->forceValue(0.0);
       },
       "no d-spacing"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MorlanModelBuilder b;
    CPhase& p = b.phase(kSiNm, "fm-3m");
    b.peak(p, 2, 2, 0, 100.0);
    row.setUp(b, p);
    try {
      b.evaluate(steps(40.0, 50.0, 0.01), kSpaceTwoTheta);
      ADD_FAILURE() << "no error";
    } catch (const CException& e) {
      EXPECT_NE(e.getMessage().find(row.messagePart), std::string::npos) << e.getMessage();
    }
    EXPECT_EQ(b.model().currentPeak, nullptr);  // no dangling reflection after the error
  }
}

TEST(MorlanFaults, NegativeCellLengthStaysFinite) {
  MorlanModelBuilder b;
  // Broad enough that exp(+pi G L) would overflow on the L grid if the damping changed sign.
  b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0, 40.0, 0.0);
  CPhase& p = b.phase(-kSiNm, "fm-3m");  // d < 0: the reflection sits at negative s
  b.model().patterson = true;            // which the mirrored reading sees at the data's s
  b.peak(p, 2, 2, 0, 100.0);
  b.attach(b.model().addList, "TestBackground", {1.0});
  for (double v : b.evaluate(steps(40.0, 50.0, 0.01), kSpaceTwoTheta)) EXPECT_TRUE(std::isfinite(v));
}

TEST(MorlanFaults, NonFiniteComponentValueNamesItsPoint) {
  // At the start values this ends the run; at a trial point the minimiser rejects the trial.
  MorlanModelBuilder b;
  b.phase(kSiNm, "fm-3m");
  b.attach(b.model().addList, "TestBackground", {std::nan("")});
  try {
    b.evaluate(steps(40.0, 50.0, 0.5), kSpaceTwoTheta);
    ADD_FAILURE() << "the evaluation ended normally";
  } catch (const CException& e) {
    EXPECT_NE(e.getMessage().find("the calculated pattern is nan at point 0 (x = 40)"), std::string::npos)
        << e.getMessage();
  }
}

TEST(MorlanFaults, ZeroProfileWithoutUnitIntensityGivesAZeroPattern) {
  MorlanModelBuilder b;
  b.radiation(kWavelengthNm, kKAlpha1Nm, 1.0);
  CPhase& p = b.phase(kSiNm, "fm-3m");
  b.attach(p.convolveFourierList, "TestSpheres", {0.0});
  b.peak(p, 2, 2, 0, 100.0);
  for (double v : b.evaluate(steps(40.0, 50.0, 0.01), kSpaceTwoTheta)) EXPECT_EQ(v, 0.0);
}

TEST(MorlanFaults, BackgroundOnlyNeedsNoRadiation) {
  MorlanModelBuilder b;
  b.phase(kSiNm, "fm-3m");  // a phase without reflections places nothing
  b.attach(b.model().addList, "TestBackground", {3.0});
  for (double v : b.evaluate(steps(40.0, 50.0, 0.5), kSpaceTwoTheta)) EXPECT_EQ(v, 3.0);
}

TEST(MorlanReuse, AChangedParameterRecomputesOnlyWhatItFeeds) {
  // After a first evaluation, one parameter moves (or nothing does) and the next evaluation
  // computes only the components that parameter feeds; the pattern is the one a model without
  // reuse computes at the same values, to the bit.
  struct Row {
    const char* name;
    int changed;  // 0 none, 1 intensity, 2 background, 3 shift, 4 size, 5 cell
    bool reuse;
    int spheres, shift, background;  // computations in the second evaluation
  };
  const Row rows[] = {
      {"the same values", 0, true, 0, 0, 0},
      {"an intensity scales its stored contribution", 1, true, 0, 0, 0},
      {"a background coefficient recomputes the background alone", 2, true, 0, 0, 1},
      {"the shift re-reads the stored profiles", 3, true, 0, 1, 0},
      {"the size recomputes the profiles", 4, true, 1, 0, 0},
      {"the cell feeds everything", 5, true, 1, 1, 1},
      {"reuse off recomputes everything", 0, false, 1, 1, 1},
  };
  std::vector<double> points;
  for (int i = 0; i <= 600; ++i) points.push_back(20.0 + 0.1 * i);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::vector<double>> patterns;
    std::vector<int> counts;
    for (bool reuse : {row.reuse, false}) {
      MorlanModelBuilder b;
      b.radiation(kWavelengthNm, 0.15405929, 1.0, 0.5);
      CPhase& phase = b.phase(0.4, "cubic");
      CPeak& peak = b.peak(phase, 1, 1, 0, 100.0);
      b.peak(phase, 1, 1, 1, 50.0);
      IFunction* spheres = b.attach(phase.convolveFourierList, "TestSpheres", {20.0});
      IFunction* shift = b.attach(b.model().shiftList, "TestShift", {0.01});
      IFunction* background = b.attach(b.model().addList, "TestBackground", {10.0, 1.0});
      b.model().reuseResults = reuse;
      b.evaluate(points, 0);
      const int before[3] = {spheres->getNrComputed(), shift->getNrComputed(), background->getNrComputed()};
      CParameter* moved[] = {nullptr, peak.intensity, background->getParameter(0), shift->getParameter(0),
                             spheres->getParameter(0), phase.a};
      if (moved[row.changed] != nullptr) moved[row.changed]->forceValue(moved[row.changed]->getValue() * 1.001);
      patterns.push_back(b.evaluate(points, 0));
      counts = {spheres->getNrComputed() - before[0], shift->getNrComputed() - before[1],
                background->getNrComputed() - before[2]};
      if (reuse == row.reuse) {
        EXPECT_EQ(counts, (std::vector<int>{row.spheres, row.shift, row.background}));
      }
    }
    EXPECT_EQ(patterns[0], patterns[1]);
  }
}

TEST(MorlanEmission, FillMatchesTheClosedFormAtEveryLength) {
  struct Row {
    const char* name;
    EmissionLine line;
  };
  const Row rows[] = {
      {"no broadening, far from the primary", {1.0, 0.75, 0.0, 0.0}},
      {"Lorentzian", {0.5, -0.013, 0.2, 0.0}},
      {"Gaussian", {1.0, 0.013, 0.0, 0.004}},
      {"both, decaying below the smallest double", {0.7, 2.5, 3.0, 0.5}},
  };
  constexpr int n = 4096;
  constexpr double lStepNm = 1.0 / 18.0;  // sMax 9
  std::vector<fftw_complex> filled(n);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fillEmission(filled.data(), n, lStepNm, {row.line});
    for (int k = 0; k < n; k += 7) {
      const double l = k * lStepNm;
      // The definition: w exp(-(aG L + aL) L) exp(2 pi i delta L).
      const double amplitude = row.line.weight * std::exp(-(row.line.gaussPerNm2 * l + row.line.lorentzPerNm) * l);
      const double phase = 2 * std::numbers::pi * row.line.deltaPerNm * l;
      // 1e-12 of the line's weight: the recurrences restart from exact values every 64 steps.
      EXPECT_NEAR(filled[k][0], amplitude * std::cos(phase), 1e-12 * row.line.weight) << k;
      EXPECT_NEAR(filled[k][1], amplitude * std::sin(phase), 1e-12 * row.line.weight) << k;
    }
  }
}

TEST(MorlanInterpolation, ReadsLinearlyOnBothSidesAndNothingOutsideTheGrid) {
  // A profile of 2N = 8 nodes: node j at +j D holds 10 + j, node 8 - j at -j D holds 20 + j.
  constexpr int n = 4;
  constexpr double step = 0.5;
  const double profile[2 * n] = {10, 11, 12, 13, 99, 23, 22, 21};
  struct Row {
    const char* name;
    double t;
    double expected;
  };
  const Row rows[] = {
      {"node 0", 0.0, 10},
      {"between +1 and +2", 0.75, 11.5},
      {"last interval before (N-1) D", 1.25, 12.5},
      {"between 0 and -1 (node 0 nearer)", -0.25, 15.5},
      {"between -1 and -2", -0.75, 21.5},
      {"(N-1) D is beyond", 1.5, 0},
      {"-(N-1) D is beyond", -1.5, 0},
      {"huge offset", 1e300, 0},
      {"NaN", std::nan(""), 0},
      {"infinity", INFINITY, 0},
      {"minus infinity", -INFINITY, 0},
  };
  // The batch reading over the unwrapped nodes gives the same values, scaled.
  double unwrapped[2 * n - 1];
  unwrapProfile(profile, n, unwrapped);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_DOUBLE_EQ(profileAt(profile, n, step, row.t), row.expected);
    const double sPoint[1] = {row.t + 0.5};
    double read[1] = {-1};
    readProfile(unwrapped, n, step, sPoint, 0, 1, 0.5, 2.0, read);
    EXPECT_DOUBLE_EQ(read[0], 2.0 * row.expected);
  }
  // Patterson: the mirrored reading on t's side is subtracted, nothing beyond the grid.
  struct PattersonRow {
    double t, mirrored, expected;
  };
  const PattersonRow pattersonRows[] = {
      {0.75, 0.25, 11.5 - 10.5}, {-0.75, 0.25, 21.5 - 15.5}, {0.75, 7.0, 11.5}, {0.75, std::nan(""), 11.5}};
  for (const PattersonRow& row : pattersonRows) {
    EXPECT_DOUBLE_EQ(pattersonProfileAt(profile, n, step, row.t, row.mirrored), row.expected);
    // sPoint - sq = t and sPoint + sq = mirrored.
    const double sq = (row.mirrored - row.t) / 2;
    const double sPoint[1] = {row.t + sq};
    double read[1] = {-1};
    readPattersonProfile(unwrapped, n, step, sPoint, 0, 1, sq, 1.0, read);
    if (std::isfinite(row.mirrored)) {
      EXPECT_DOUBLE_EQ(read[0], row.expected);
    }
  }
}

TEST(MorlanInterpolation, LeavesOutOnlyReadingsBelowTheNegligibleFraction) {
  // A Gaussian of deviation 0.05 on 2N = 2048 nodes of 0.01: outside the support every reading
  // is below 1e-15 of the maximum (1), inside the support is where the profile is not.
  constexpr int n = 1024;
  constexpr double step = 0.01, negligible = 1e-15;
  std::vector<double> profile(2 * n), unwrapped(2 * n - 1);
  for (int j = 0; j < n; ++j) profile[j] = std::exp(-0.5 * std::pow(j * step / 0.05, 2));
  for (int j = 1; j < n; ++j) profile[2 * n - j] = std::exp(-0.5 * std::pow(j * step / 0.05, 2));
  profile[n] = 0.0;
  unwrapProfile(profile.data(), n, unwrapped.data());
  const ProfileSupport support = profileSupport(unwrapped.data(), n, step, negligible);
  // exp(-x^2/2) = 1e-15 at x = 8.31 deviations, 0.4155: the support ends within two nodes of it.
  EXPECT_NEAR(support.hiPerNm, 0.4155, 3 * step);
  EXPECT_NEAR(support.loPerNm, -0.4155, 3 * step);
  for (double t = -(n - 1) * step; t < (n - 1) * step; t += 0.0037) {
    if (t >= support.loPerNm && t <= support.hiPerNm) continue;
    ASSERT_LT(std::fabs(profileAt(profile.data(), n, step, t)), negligible) << t;
  }
  // A node that is not a number keeps the whole grid, so the pattern's own check sees it.
  unwrapped[5] = std::nan("");
  const ProfileSupport whole = profileSupport(unwrapped.data(), n, step, negligible);
  EXPECT_DOUBLE_EQ(whole.hiPerNm, (n - 1) * step);
}

}  // namespace
}  // namespace varn
