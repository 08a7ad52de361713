// Stairgrain: its arguments and refusals, the grid sums of the polyhedra against their
// definition and against the continuous lognormal law, the cylinder formulas, and the
// distribution file.
#include "../support/SizeModelHarness.h"
#include "../support/VolumeQuadrature.h"

#include "CException.h"
#include "CGrainora.h"
#include "CStairgrain.h"
#include "CrystalShapes.h"
#include "ScratchFolder.h"

#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace varn {
namespace {

using test::SizeModelHarness;
using test::Value;

double sphereVolume(double x) { return x < 1.0 ? 1.0 - 1.5 * x + 0.5 * x * x * x : 0.0; }

TEST(StairgrainArguments, RefusalsNameTheProblem) {
  const std::string s = "sphere", ln = "lognormal";
  const Value nothing = test::Object{nullptr};
  struct Row {
    const char* name;
    std::vector<Value> arguments;
    const char* message;
  };
  const Row rows[] = {
      {"five arguments", {s, ln, 2.0, 0.2, 0.5}, "Stairgrain: expected 6, 7 or 8 arguments"},
      {"nine arguments", {s, ln, 2.0, 0.2, 0.5, 30.0, 1.0, std::string("a"), std::string("b")},
       "Stairgrain: expected 6, 7 or 8 arguments"},
      {"shape not a string", {1.0, ln, 2.0, 0.2, 0.5, 30.0}, "Stairgrain par 1: string (domain shape)"},
      {"distribution not a string", {s, 1.0, 2.0, 0.2, 0.5, 30.0}, "Stairgrain par 2: string (distribution shape)"},
      {"mean a string", {s, ln, s, 0.2, 0.5, 30.0}, "Stairgrain arg 3: parameter (mean)"},
      {"variance a string", {s, ln, 2.0, s, 0.5, 30.0}, "Stairgrain par 4: parameter (variance)"},
      {"step a string", {s, ln, 2.0, 0.2, s, 30.0}, "Stairgrain par 5: step value"},
      {"end a string", {s, ln, 2.0, 0.2, 0.5, s}, "Stairgrain par 6: end value"},
      {"seventh neither parameter nor string", {s, ln, 2.0, 0.2, 0.5, 30.0, nothing},
       "Stairgrain par 7: parameter (h/w ratio)"},
      {"eighth not a string", {s, ln, 2.0, 0.2, 0.5, 30.0, 1.0, 2.0}, "Stairgrain par 8: distribution output name"},
      {"misspelt shape", {std::string("spehre"), ln, 2.0, 0.2, 0.5, 30.0}, "cShape !?!?!?!?"},
      {"misspelt distribution", {s, std::string("lognormall"), 2.0, 0.2, 0.5, 30.0}, "dShape !?!?!?!?"},
      {"generalised gamma", {s, std::string("generalised gamma"), 2.0, 0.2, 0.5, 30.0},
       "Stairgrain: the generalised gamma distribution has no formula"},
      {"cylinderH without its diameter", {std::string("cylinderH"), ln, 2.0, 0.2, 0.5, 30.0},
       "Stairgrain: cylinderH needs the cylinder diameter as seventh argument"},
      {"lognormal cylinders without their ratio", {std::string("cylinder"), ln, 2.0, 0.2, 0.5, 30.0},
       "Stairgrain: lognormal cylinders and prisms need the h/w ratio as seventh argument"},
      {"lognormal prisms with an output name instead of the ratio",
       {std::string("prism"), ln, 2.0, 0.2, 0.5, 30.0, std::string("d.dat")},
       "Stairgrain: lognormal cylinders and prisms need the h/w ratio as seventh argument"},
      {"step zero would never end the grid", {s, ln, 2.0, 0.2, 0.0, 30.0},
       "Stairgrain par 5: step value must be above 0, got 0"},
      {"negative step", {s, ln, 2.0, 0.2, -0.5, 30.0}, "Stairgrain par 5: step value must be above 0, got -0.5"},
      {"end below step leaves the grid empty", {s, ln, 2.0, 0.2, 0.5, 0.4},
       "Stairgrain par 6: end value 0.4 is below the step 0.5: the size grid is empty"},
      {"a grid too large to sum", {s, ln, 2.0, 0.2, 1e-6, 1e3},
       "Stairgrain par 6: end/step gives 1000000000 grid sizes, more than 10000"},
      {"output name leaving the out folder", {s, ln, 2.0, 0.2, 0.5, 30.0, std::string("../d.dat")},
       "Stairgrain: output file name must be a plain file name (no folders, no '..')"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    h.expectRefused<CStairgrain>("Stairgrain", r.arguments, r.message);
  }
}

TEST(StairgrainArguments, ParametersFromTheBackAndTheOutputName) {
  const std::string s = "sphere", ln = "lognormal";
  struct Row {
    const char* name;
    std::vector<Value> arguments;
    int shape;
    std::vector<double> parameters;  // in the object's order
    const char* outName;             // under the out folder; "" for none
  };
  const Row rows[] = {
      {"six arguments, delta cylinders", {std::string("cylinder"), std::string("delta"), 10.0, 5.0, 1.0, 20.0},
       kShapeCylinder, {10.0, 5.0, 1.0, 20.0}, ""},
      {"a shape ratio", {std::string("cylinder"), ln, 2.0, 0.2, 0.5, 30.0, 0.7}, kShapeCylinder,
       {2.0, 0.2, 0.5, 30.0, 0.7}, ""},
      {"seventh an output name", {s, ln, 2.0, 0.2, 0.5, 30.0, std::string("d7.dat")}, kShapeSphere,
       {2.0, 0.2, 0.5, 30.0}, "d7.dat"},
      {"eight arguments, the seventh a string: the seventh names the file",
       {s, ln, 2.0, 0.2, 0.5, 30.0, std::string("d7.dat"), std::string("d8.dat")}, kShapeSphere,
       {2.0, 0.2, 0.5, 30.0}, "d7.dat"},
      {"eight arguments, the seventh a ratio", {std::string("CYLINDERh"), ln, 2.0, 0.2, 0.5, 30.0, 4.0, std::string("d8.dat")},
       kShapeCylinderH, {2.0, 0.2, 0.5, 30.0, 4.0}, "d8.dat"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    const test::CallResult result = h.make("Stairgrain", r.arguments, model);
    ASSERT_FALSE(result.failed) << result.message;
    EXPECT_EQ(model->domainCode, r.shape);
    ASSERT_EQ(model->getNrParams(), static_cast<int>(r.parameters.size()));
    for (int i = 0; i < model->getNrParams(); ++i) EXPECT_EQ(model->getParameter(i)->getValue(), r.parameters[i]);
    if (model->getNrParams() == 5) {
      EXPECT_EQ(model->getParameter(4)->getHardwareMin(), 0.0);
    }
    EXPECT_EQ(model->outName, *r.outName ? h.parser.outFolder + "/" + r.outName : std::string());
    model->outName.clear();  // the out folder of the stand-in interpreter does not exist
  }
}

TEST(StairgrainGrid, RunsFromStepToEndInSteps) {
  struct Row {
    double step, end;
    std::size_t count;
    double last;
  };
  const Row rows[] = {{1, 10, 10, 10}, {0.1, 0.3, 3, 0.3}, {0.1, 60, 600, 60}, {0.3, 1.0, 3, 0.9}, {0.5, 0.5, 1, 0.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.step) + " to " + std::to_string(r.end));
    const std::vector<double> sizes = sizeGrid(r.step, r.end);
    ASSERT_EQ(sizes.size(), r.count);
    EXPECT_DOUBLE_EQ(sizes.front(), r.step);
    EXPECT_DOUBLE_EQ(sizes.back(), r.last);
  }
}

// The grid sum written out: lognormal number density times D^3 times the sphere's common
// volume, over the grid sizes, divided by the same sum without the common volume.
double gridSumSpheres(double M, double V, double step, double end, double L) {
  double sum = 0.0, norm = 0.0;
  for (int k = 1; k * step <= end; ++k) {
    const double D = k * step;
    const double weight = gsl_ran_lognormal_pdf(D, M, V) * D * D * D;
    norm += weight;
    sum += weight * sphereVolume(L / D);
  }
  return sum / norm;
}

TEST(StairgrainCoefficients, PolyhedraSumTheLognormalLawOverTheGrid) {
  SizeModelHarness h;
  CStairgrain* model = nullptr;
  const double M = std::log(10.0), V = 0.3, step = 2.0, end = 30.0;
  ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string("lognormal"), M, V, step, end}, model).failed);
  const std::vector<double> lengths = {0.0, 0.01, 0.5, 3.0, 7.5, 12.0, 20.0, 29.0, 30.0, 31.0, 45.0};
  const std::vector<double> c = h.cosines(model, 1, 1, 1, lengths);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE("L = " + std::to_string(lengths[i]));
    EXPECT_NEAR(c[i], lengths[i] == 0.0 ? 1.0 : gridSumSpheres(M, V, step, end, lengths[i]), 1e-12);
  }
  EXPECT_GT(c[1], 0.99);  // ext L below step: every grid size counts, C is near its value at 0
  for (std::size_t i = 8; i < lengths.size(); ++i) EXPECT_EQ(c[i], 0.0);  // ext L at or past end
}

TEST(StairgrainCoefficients, GridSumApproachesGrainorasLognormalSpheres) {
  const double M = std::log(10.0), V = 0.2;
  const double meanSize = std::exp(M + V * V / 2);
  const std::vector<double> lengths = test::lengthGrid(0.25, 25.0, 0.25);
  SizeModelHarness closedForm;
  CGrainora* grainora = nullptr;
  ASSERT_FALSE(closedForm.make("Grainora", {std::string("sphere"), std::string("lognormal"), M, V}, grainora).failed);
  const std::vector<double> continuous = closedForm.cosines(grainora, 1, 0, 0, lengths);
  std::vector<double> largestDifference;
  for (double stepFraction : {0.4, 0.2, 0.1, 0.05}) {
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string("lognormal"), M, V,
                                        stepFraction * meanSize, 6.0 * meanSize}, model).failed);
    const std::vector<double> c = h.cosines(model, 1, 0, 0, lengths);
    double largest = 0.0;
    for (std::size_t i = 0; i < lengths.size(); ++i) largest = std::max(largest, std::fabs(c[i] - continuous[i]));
    largestDifference.push_back(largest);
  }
  for (std::size_t i = 1; i < largestDifference.size(); ++i) {
    EXPECT_LT(largestDifference[i], largestDifference[i - 1]) << "step " << i;
  }
  // A step of a twentieth of the mean size: the sum is within a percent of the closed form.
  EXPECT_LT(largestDifference.back(), 0.01);
}

// A cylinder of height H and diameter W whose axis makes the angle phi with the diffraction
// vector: circle overlap times height overlap.
double cylinderVolume(double L, double W, double H, double phi) {
  const double t = L * std::sin(phi) / W;
  const double height = 1.0 - L * std::cos(phi) / H;
  if (t >= 1.0 || height <= 0.0) return 0.0;
  return 2.0 / std::numbers::pi * (std::acos(t) - t * std::sqrt(1.0 - t * t)) * height;
}

TEST(StairgrainCoefficients, DeltaCylindersAlongTheCubeDiagonal) {
  // Four parameters, end 20: the series runs to its geometric end and stops at 1e-4.
  struct Row {
    const char* name;
    double h, k, l;
    double phi;  // between (h, k, l) and (1, 1, 1)
  };
  const Row rows[] = {
      {"along the axis: 1 - L/H", 1, 1, 1, 0.0},
      {"across the axis: the circle overlap", 1, -1, 0, std::numbers::pi / 2},
      {"(1,0,0)", 1, 0, 0, std::acos(1.0 / std::sqrt(3.0))},
      {"(-1,-1,-1) as (1,1,1)", -1, -1, -1, 0.0},
  };
  const double H = 10.0, W = 5.0;
  const std::vector<double> lengths = test::lengthGrid(0.0, 14.0, 0.1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("cylinder"), std::string("delta"), H, W, 1.0, 20.0}, model).failed);
    const std::vector<double> c = h.cosines(model, r.h, r.k, r.l, lengths);
    bool ended = false;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      double expected = cylinderVolume(lengths[i], W, H, r.phi);
      ended = ended || (lengths[i] > 0.0 && expected <= 1e-4);
      if (ended) expected = 0.0;
      EXPECT_NEAR(c[i], expected, 1e-12) << "L = " << lengths[i];
    }
    EXPECT_GT(c[20], 0.1);  // L = 2: the four-parameter form does not stop at once
  }
}

TEST(StairgrainCoefficients, LognormalCylindersAtAFixedRatio) {
  // Diameters W lognormal (M, V), heights W/rho: the volume-weighted common volume, which
  // depends on x = L/W only, by quadrature over W.
  const double M = std::log(6.0), V = 0.2, rho = 0.5;
  auto density = [&](double W) { return gsl_ran_lognormal_pdf(W, M, V); };
  const std::vector<double> lengths = test::lengthGrid(0.0, 20.0, 0.5);
  struct Row {
    const char* name;
    double h, k, l, phi;
  };
  const Row rows[] = {{"along the axis", 1, 1, 1, 0.0}, {"(1,0,0)", 1, 0, 0, std::acos(1.0 / std::sqrt(3.0))}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("cylinder"), std::string("lognormal"), M, V, 1.0, 20.0,
                                        h.param("rho", rho)}, model).failed);
    const std::vector<double> c = h.cosines(model, r.h, r.k, r.l, lengths);
    auto volume = [&](double x) { return cylinderVolume(x, 1.0, 1.0 / rho, r.phi); };
    const double xEnd = std::min(r.phi > 0 ? 1.0 / std::sin(r.phi) : HUGE_VAL, 1.0 / (rho * std::cos(r.phi)));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const double expected = test::volumeWeightedCoefficient(density, volume, xEnd, lengths[i]);
      // The model integrates to a relative 1e-4 and ends its series at 1e-4.
      EXPECT_NEAR(c[i], expected > 1e-4 ? expected : 0.0, 1e-3) << "L = " << lengths[i];
    }
  }
}

TEST(StairgrainCoefficients, CylinderHeightsDoNotDependOnTheSignOfL) {
  // Lognormal heights (M, V), diameter W, axis along hexagonal c of a = 0.3, c = 0.5 nm.
  const double M = std::log(8.0), V = 0.25, W = 6.0, a = 0.3, cc = 0.5;
  const std::vector<double> lengths = test::lengthGrid(0.0, 10.0, 0.5);
  std::vector<std::vector<double>> curves;
  for (double l : {2.0, -2.0}) {
    SizeModelHarness h;
    h.hexagonalCell(a, cc);
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("cylinderH"), std::string("lognormal"), M, V, 1.0, 20.0, W}, model).failed);
    curves.push_back(h.cosines(model, 1, 0, l, lengths));
  }
  // The angle to the c axis folded into [0, pi/2]; the height-averaged overlap by quadrature
  // of the lognormal heights: the mean of H max(0, 1 - x/H) over H, divided by the mean of H.
  const double phi = std::atan2(2 * cc * std::sqrt(1.0), std::sqrt(3.0) * a * 2.0);
  auto heights = [&](double Hh) { return gsl_ran_lognormal_pdf(Hh, M, V); };
  const double meanHeight = test::integrateFrom(0.0, [&](double Hh) { return heights(Hh) * Hh; });
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE("L = " + std::to_string(lengths[i]));
    const double L = lengths[i];
    const double t = L * std::sin(phi) / W;
    double expected = 1.0;
    if (L > 0.0) {
      const double x = L * std::cos(phi);
      const double heightPart =
          test::integrateFrom(x, [&](double Hh) { return heights(Hh) * (Hh - x); }) / meanHeight;
      expected = t < 1.0 ? heightPart * 2.0 / std::numbers::pi * (std::acos(t) - t * std::sqrt(1.0 - t * t)) : 0.0;
    }
    EXPECT_NEAR(curves[0][i], expected, 1e-9);
    EXPECT_EQ(curves[1][i], curves[0][i]);
  }
  EXPECT_GT(curves[1][2], 0.5);  // l < 0 broadens like l > 0, it does not vanish
}

TEST(StairgrainCoefficients, PolyhedraWithoutALognormalLawHaveNoGridSeries) {
  struct Row {
    const char* distribution;
    double variance;
  };
  // Delta with V = 0: no lognormal density on the grid either, and no error for it.
  for (const Row& r : {Row{"delta", 0.0}, Row{"gamma", 2.0}, Row{"york", 2.0}}) {
    SCOPED_TRACE(r.distribution);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("cube"), std::string(r.distribution), 10.0, r.variance, 0.5, 30.0},
                        model).failed);
    EXPECT_EQ(h.cosines(model, 1, 1, 0, {0.0, 0.5, 3.0}), (std::vector<double>{1.0, 0.0, 0.0}));
  }
}

TEST(StairgrainCoefficients, AStepRefinedToZeroIsAnErrorNotAHang) {
  SizeModelHarness h;
  CParameter* step = h.param("step", 1.0);
  CStairgrain* model = nullptr;
  ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string("lognormal"), 2.0, 0.2, step, 30.0}, model).failed);
  step->forceValue(0.0);
  EXPECT_THROW(h.cosines(model, 1, 1, 1, {0.0, 1.0}), CException);
}

// Each bound: the largest value is accepted and computes, one step beyond is refused at the
// call, and a refined value that moves beyond it ends the evaluation with the same words.
TEST(StairgrainBounds, JustInsideIsAcceptedJustOutsideIsRefused) {
  const std::string s = "sphere", ln = "lognormal";
  const double M = std::log(20.0), V = 0.5;
  struct Row {
    const char* name;
    std::vector<Value> inside;  // step 0.01 and end 100: 10,000 grid sizes
    int parameter;              // the one moved beyond the bound (object order)
    double outside;
    const char* message;
  };
  const Row rows[] = {
      {"end one step beyond the largest grid", {s, ln, M, V, 0.01, 100.0}, 3, 100.01,
       "Stairgrain par 6: end/step gives 10001 grid sizes, more than 10000"},
      {"a finer step", {s, ln, M, V, 0.01, 100.0}, 2, 0.00999,
       "Stairgrain par 6: end/step gives 10010 grid sizes, more than 10000"},
      {"the end refined below the step", {s, ln, M, V, 0.01, 100.0}, 3, 0.005,
       "Stairgrain par 6: end value 0.005 is below the step 0.01: the size grid is empty"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    const test::CallResult accepted = h.make("Stairgrain", r.inside, model);
    ASSERT_FALSE(accepted.failed) << accepted.message;
    EXPECT_EQ(h.cosines(model, 1, 0, 0, {0.0, 1.0})[0], 1.0);

    std::vector<Value> beyond = r.inside;
    beyond[r.parameter + 2] = r.outside;  // two shape words come first
    h.expectRefused<CStairgrain>("Stairgrain", beyond, r.message);

    model->getParameter(r.parameter)->forceValue(r.outside);
    try {
      h.cosines(model, 1, 0, 0, {0.0, 1.0});
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), r.message);
    }
  }
}

// The grid sums of one reflection are bounded too: the Fourier steps of the whole-pattern model
// multiply the work of the largest grid.
TEST(StairgrainBounds, FourierLengthsTimesGridSizesAreBounded) {
  struct Row {
    const char* name;
    int lengths;  // 0, 0.02, 0.04, ...: every one below the grid's end of 100 nm
    const char* message;  // null: computed
  };
  const Row rows[] = {
      {"4096 lengths over the largest grid", 4096, nullptr},
      {"one length more", 4097,
       "Stairgrain: 4097 Fourier lengths over 10000 grid sizes are 40970000 grid sums, more than 40960000 "
       "(a coarser grid or fewer Fourier steps)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SizeModelHarness h;
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string("lognormal"), std::log(20.0), 0.5, 0.01,
                                        100.0}, model).failed);
    std::vector<double> lengths(r.lengths);
    for (int i = 0; i < r.lengths; ++i) lengths[i] = 0.02 * i;
    if (r.message == nullptr) {
      EXPECT_GT(h.cosines(model, 1, 0, 0, lengths)[r.lengths - 1], 0.0);
      continue;
    }
    try {
      h.cosines(model, 1, 0, 0, lengths);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), r.message);
    }
  }
}

std::vector<std::string> lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(StairgrainDistributionFile, HoldsTheDensityOnTheGrid) {
  ScratchFolder folder("varn_stairgrain");
  const double M = std::log(4.0), V = 0.5;
  struct Row {
    const char* name;
    const char* distribution;
    double mean, variance;
    std::function<double(double)> density;  // null: the file stays empty
  };
  const Row rows[] = {
      {"lognormal", "lognormal", M, V, [&](double D) { return gsl_ran_lognormal_pdf(D, M, V); }},
      {"gamma", "gamma", 4.0, 3.0, [](double D) { return gsl_ran_gamma_pdf(D, 3.0, 4.0 / 3.0); }},
      {"delta", "delta", 4.0, 0.0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = std::string(r.name) + ".dat";
    {
      SizeModelHarness h;
      h.parser.outFolder = folder.path().string();
      CStairgrain* model = nullptr;
      ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string(r.distribution), r.mean, r.variance, 1.0,
                                          10.0, file}, model).failed);
    }  // written when the model goes
    const std::vector<std::string> written = lines(folder.path() / file);
    if (!r.density) {
      EXPECT_TRUE(written.empty());
      continue;
    }
    ASSERT_EQ(written.size(), 11u);  // the zero line and D = 1 .. 10
    EXPECT_EQ(written[0], "0.000000 0.000000");
    for (int k = 1; k <= 10; ++k) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%lf %lf", double(k), r.density(k));
      EXPECT_EQ(written[k], expected);
    }
  }
}

TEST(StairgrainDistributionFile, ARefusedCallWritesNone) {
  ScratchFolder folder("varn_stairgrain");
  {
    SizeModelHarness h;
    h.parser.outFolder = folder.path().string();
    h.expectRefused<CStairgrain>("Stairgrain", {std::string("spehre"), std::string("lognormal"), 2.0, 0.2, 1.0, 10.0,
                                                std::string("d.dat")}, "cShape !?!?!?!?");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "d.dat"));
}

// The file is replaced whole, never rewritten in place: another name for the old file (a
// hard link, a reader that holds it open) keeps the old content.
TEST(StairgrainDistributionFile, ReplacesAnEarlierFileWhole) {
  ScratchFolder folder("varn_stairgrain");
  const std::filesystem::path file = folder.path() / "d.dat";
  std::ofstream(file) << "earlier\n";
  std::filesystem::create_hard_link(file, folder.path() / "earlier.dat");
  {
    SizeModelHarness h;
    h.parser.outFolder = folder.path().string();
    CStairgrain* model = nullptr;
    ASSERT_FALSE(h.make("Stairgrain", {std::string("sphere"), std::string("lognormal"), std::log(4.0), 0.5, 1.0, 10.0,
                                        std::string("d.dat")}, model).failed);
  }
  EXPECT_EQ(lines(file).size(), 11u);
  EXPECT_EQ(lines(folder.path() / "earlier.dat"), std::vector<std::string>{"earlier"});
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_TRUE(entry.path().filename() == "d.dat" || entry.path().filename() == "earlier.dat") << entry.path();
  }
}

}  // namespace
}  // namespace varn
