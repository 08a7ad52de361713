// Tabgrain: the truncation level, the coefficient file's lines, the record lookup by level and
// direction, and the coefficients of tabulated polynomials against their definition.
#include "../support/SizeModelHarness.h"
#include "../support/VolumeQuadrature.h"

#include "CGrainora.h"
#include "CTabgrain.h"
#include "CrystalShapes.h"
#include "ScratchFolder.h"
#include "TabFile.h"

#include <gsl/gsl_randist.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace varn {
namespace {

using test::SizeModelHarness;
using test::Value;

// Each row requires the level to be 100 |t| rounded up, with floating noise ignored: 0.123 gives
// 12.3, so 13; 0.001 gives 1; -0.2 gives 20; and 7.000000000000001 from 0.07 stays 7.
TEST(TabgrainLevel, TruncationSelectsTheFileLevel) {
  struct Row {
    double truncation;
    int level;
  };
  // 100 t rounds to 7.000000000000001 for 0.07 and to 56.99999999999999 for 0.57.
  const Row rows[] = {{0.07, 7}, {0.123, 13}, {0.0, 0}, {1.0, 100}, {0.57, 57}, {0.5, 50}, {-0.2, 20}, {0.001, 1}};
  for (const Row& r : rows) EXPECT_EQ(truncationLevel(r.truncation), r.level) << "t = " << r.truncation;
}

// parseTabLine accepts a line only when it holds at least 21 numbers, reads the first 21 and
// ignores the rest; tabs and a leading plus sign are allowed, while short, empty or non-numeric
// lines give no record.
TEST(TabgrainFile, LinesOf21NumbersAreRecords) {
  std::string numbers;
  for (int i = 1; i <= 21; ++i) numbers += std::to_string(i) + " ";
  struct Row {
    const char* name;
    std::string line;
    bool used;
  };
  const Row rows[] = {
      {"21 numbers", numbers, true},
      {"25 numbers use the first 21", numbers + "22 23 24 25", true},
      {"tabs and a sign", "1\t2\t3\t4\t5\t6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 +21", true},
      {"15 numbers", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", false},
      {"20 numbers", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", false},
      {"a heading", "h k l level xmax ...", false},
      {"empty", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::optional<TabRecord> record = parseTabLine(r.line);
    ASSERT_EQ(record.has_value(), r.used);
    if (!record) continue;
    // Numbers 1 to 5 are the direction, level and xmax; numbers 6 to 10 fill no field this test
    // checks.
    EXPECT_EQ((std::vector<double>{record->d1, record->d2, record->d3, record->level, record->xmax}),
              (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ((std::vector<double>(record->HA, record->HA + 4)), (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(record->breakFraction, 15);
    EXPECT_EQ((std::vector<double>(record->HB, record->HB + 4)), (std::vector<double>{16, 17, 18, 19}));
    EXPECT_EQ(record->c20, 20);
    EXPECT_EQ(record->c21, 21);
    // Two fields are derived from the line: invXmax is 1/5 = 0.2, and dirNorm is the direction's
    // length, sqrt(1 + 4 + 9) = sqrt(14).
    EXPECT_DOUBLE_EQ(record->invXmax, 1.0 / 5);
    EXPECT_DOUBLE_EQ(record->dirNorm, std::sqrt(14.0));
  }
}

// A line of the coefficient file: direction, level, xmax, the pieces and the break.
std::string tabLine(double d1, double d2, double d3, int level, double xmax, std::vector<double> a,
                    double breakFraction, std::vector<double> b) {
  // The five zeros fill numbers 6 to 10, so with four values in each piece the line has 5 + 5 + 4
  // + 1 + 4 + 2 = 21 numbers; std::to_string prints six decimals.
  std::string line = std::to_string(d1) + " " + std::to_string(d2) + " " + std::to_string(d3) + " " +
                     std::to_string(level) + " " + std::to_string(xmax) + " 0 0 0 0 0";
  for (double v : a) line += " " + std::to_string(v);
  line += " " + std::to_string(breakFraction);
  for (double v : b) line += " " + std::to_string(v);
  // The line ends in a newline, which tabFile removes with pop_back when it appends extra numbers.
  return line + " 0 0\n";
}

const std::vector<double> kSphere = {1, -1.5, 0, 0.5};  // 1 - 1.5 x + 0.5 x^3
const std::vector<double> kLine = {1, -1, 0, 0};
// The lowest value, at x = 2/3, is 1 - 4/3 + 1.5 * 4/9 = 1/3.
const std::vector<double> kRising = {1, -2, 1.5, 0};   // lowest at 2/3, rising after
const std::vector<double> kInner = {1, -0.5, 0, 0};    // below the break
const std::vector<double> kOuter = {1, -0.6, 0, 0.025};  // between the break and xmax = 2, 0 at 2
const std::vector<double> kNone = {0, 0, 0, 0};

// Horner evaluation with p[0] as the constant term, so kSphere at x = 1 gives 1 - 1.5 + 0.5 = 0.
double polynomial(const std::vector<double>& p, double x) { return p[0] + x * (p[1] + x * (p[2] + x * p[3])); }

// The test's coefficient file.
std::string tabFile() {
  // The heading line holds no 21 numbers, so it is not a record; the lines that follow give six
  // records, the count checked in TakesMeanVarianceAndABoundedTruncation.
  std::string text = "# tabulated shapes\n";
  text += tabLine(1, 0, 0, 50, 1.0, kSphere, 1.0, kNone);
  text += tabLine(0, 1, 0, 50, 1.0, kLine, 1.0, kNone);
  text += tabLine(2, 2, 2, 50, 2.0, kInner, 0.5, kOuter);  // (1,1,1) in other units
  text += tabLine(1, 0, 0, 13, 1.0, kRising, 1.0, kNone);
  text += tabLine(1, 0, 0, 7, 1.0, kLine, 1.0, kNone);
  text += "1 0 0 20 1 0 0 0 0 0 1 -1 0 0 1\n";  // 15 numbers: ignored
  std::string wide = tabLine(1, 0, 0, 20, 1.0, kSphere, 1.0, kNone);
  wide.pop_back();
  // Four extra numbers after the 21 make a 25-number line, which is still read as the level-20
  // sphere record.
  text += wide + " 99 99 99 99\n";  // 25 numbers: used
  return text;
}

// The fixture writes the coefficient file into a scratch folder and points the parser's inFolder
// there, so the plain name "shapes.tab" resolves.
class TabgrainModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // model reads it.
    std::ofstream(folder.path() / "shapes.tab") << tabFile();
    h.parser.inFolder = folder.path().string();
  }
  test::CallResult make(std::vector<Value> arguments, CTabgrain*& model) {
    return h.make("Tabgrain", std::move(arguments), model);
  }

  ScratchFolder folder{"varn_tabgrain"};
  SizeModelHarness h;
};

// Each row must be refused with exactly its message; the path rows are refused although the file
// exists, because only a plain name within the session folder is allowed.
TEST_F(TabgrainModel, RefusalsNameTheProblem) {
  const std::string file = "shapes.tab", d = "delta";
  struct Row {
    const char* name;
    std::vector<Value> arguments;
    const char* message;
  };
  const Row rows[] = {
      {"four arguments", {file, d, 10.0, 0.0}, "Tabgrain: expected 5 parameters (filename,size)"},
      {"file not a string", {1.0, d, 10.0, 0.0, 0.5}, "Tabgrain arg 1: string (file containing parameteric shape data)"},
      {"distribution not a string", {file, 1.0, 10.0, 0.0, 0.5}, "Tabgrain arg 2: string (distribution shape)"},
      {"mean a string", {file, d, d, 0.0, 0.5}, "Tabgrain arg 3: parameter (mean)"},
      {"variance a string", {file, d, 10.0, d, 0.5}, "Tabgrain arg 4: parameter (variance)"},
      {"truncation a string", {file, d, 10.0, 0.0, d}, "Tabgrain arg 5: truncation"},
      {"misspelt distribution", {file, std::string("deltta"), 10.0, 0.0, 0.5},
       "Grainora arg 2: distribution shape not recognised"},
      {"generalised gamma", {file, std::string("generalised gamma"), 10.0, 1.0, 0.5},
       "Tabgrain arg 2: the generalised gamma distribution has no formula"},
      {"missing file", {std::string("nothere.tab"), d, 10.0, 0.0, 0.5}, "Tabgrain: Cos terms file not found."},
      {"a path out of the session folder", {std::string("../shapes.tab"), d, 10.0, 0.0, 0.5},
       "Tabgrain arg 1: the coefficient file must be a plain file name of the session folder"},
      {"an absolute path", {(folder.path() / "shapes.tab").string(), d, 10.0, 0.0, 0.5},
       "Tabgrain arg 1: the coefficient file must be a plain file name of the session folder"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    h.expectRefused<CTabgrain>("Tabgrain", r.arguments, r.message);
  }
}

// "LogNormal" is accepted in mixed case, and a truncation of 1.5 is held at the parameter's
// hardware maximum of 1.0.
TEST_F(TabgrainModel, TakesMeanVarianceAndABoundedTruncation) {
  CTabgrain* model = nullptr;
  ASSERT_FALSE(make({std::string("shapes.tab"), std::string("LogNormal"), 2.5, 0.3, 1.5}, model).failed);
  EXPECT_EQ(model->distributionCode, kDistributionLognormal);
  EXPECT_EQ(model->fileName, "shapes.tab");
  EXPECT_EQ(model->records.size(), 6u);
  EXPECT_EQ(model->getParameter(0)->getValue(), 2.5);
  EXPECT_EQ(model->getParameter(1)->getValue(), 0.3);
  CParameter* truncation = model->getParameter(2);
  EXPECT_EQ(truncation->getValue(), 1.0);  // clamped to the hardware maximum
  EXPECT_EQ(truncation->getHardwareMin(), 0.0);
  EXPECT_EQ(truncation->getStep(), 0.1);
}

// With a delta distribution every grain has size D, so a coefficient is the record's polynomial in
// y = L/(xmax D) up to y = 1 and 0 beyond it; upTo supplies that zero tail.
TEST_F(TabgrainModel, DeltaCoefficientsFollowTheRecordOfLevelAndDirection) {
  const double D = 10.0;
  auto upTo = [](double yEnd, std::function<double(double)> f) {
    return [=](double y) { return y < yEnd ? f(y) : 0.0; };
  };
  // The rising polynomial is followed to its first rise on the grid below, then ends.
  const double firstRise = 0.7;
  struct Row {
    const char* name;
    double truncation;
    double h, k, l;
    std::function<double(double)> expected;  // of y = L/(xmax D)
    double xmax;
  };
  // Further rows show that the direction's sign does not select the record, that a missing record
  // gives 1 at every length, and that the truncation picks the level: 0.07 gives 7, 0.123 gives 13
  // and 0.2 gives 20.
  const Row rows[] = {
      {"sphere line (1,0,0) at level 50", 0.5, 1, 0, 0, upTo(1, [](double y) { return polynomial(kSphere, y); }), 1},
      {"(-1,0,0) uses the (1,0,0) line", 0.5, -1, 0, 0, upTo(1, [](double y) { return polynomial(kSphere, y); }), 1},
      {"(0,1,0) has a line of its own", 0.5, 0, 1, 0, upTo(1, [](double y) { return polynomial(kLine, y); }), 1},
      {"(0,0,1) has no line: no broadening", 0.5, 0, 0, 1, [](double) { return 1.0; }, 1},
      {"truncation 0.07 is level 7", 0.07, 1, 0, 0, upTo(1, [](double y) { return polynomial(kLine, y); }), 1},
      {"a rising coefficient ends the series (level 13)", 0.123, 1, 0, 0,
       upTo(firstRise, [](double y) { return polynomial(kRising, y); }), 1},
      {"a line of 25 numbers (level 20)", 0.2, 1, 0, 0, upTo(1, [](double y) { return polynomial(kSphere, y); }), 1},
      {"two pieces meeting at half of xmax", 0.5, 1, 1, 1,
       upTo(1, [](double y) { return y < 0.5 ? polynomial(kInner, y) : polynomial(kOuter, y); }), 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CTabgrain* model = nullptr;
    ASSERT_FALSE(make({std::string("shapes.tab"), std::string("delta"), D, 0.0, r.truncation}, model).failed);
    // The grid runs to 2.5 times xmax D, so the zero tail past the record's end is checked as
    // well.
    const std::vector<double> lengths = test::lengthGrid(0.0, 2.5 * r.xmax * D, 0.5);
    const std::vector<double> c = h.cosines(model, r.h, r.k, r.l, lengths);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      EXPECT_NEAR(c[i], r.expected(lengths[i] / (r.xmax * D)), 1e-12) << "L = " << lengths[i];
    }
  }
}

TEST_F(TabgrainModel, LognormalCoefficientsAreTheVolumeWeightedPolynomials) {
  // M and V go to gsl_ran_lognormal_pdf as its zeta and sigma, and the same two numbers are the
  // model's mean and variance arguments.
  const double M = std::log(10.0), V = 0.25;
  auto density = [&](double D) { return gsl_ran_lognormal_pdf(D, M, V); };
  struct Row {
    const char* name;
    double h, k, l;
    std::function<double(double)> volume;  // of x = L/D
    double xmax;
  };
  const Row rows[] = {
      {"one piece: spheres", 1, 0, 0, [](double x) { return x < 1 ? polynomial(kSphere, x) : 0.0; }, 1},
      {"two pieces", 1, 1, 1, [](double x) { return x < 1 ? polynomial(kInner, x) : x < 2 ? polynomial(kOuter, x) : 0.0; }, 2},
  };
  // One grid of 0 to 40 in steps of 0.5 serves both rows; the two-piece row has its own xmax of 2.
  const std::vector<double> lengths = test::lengthGrid(0.0, 40.0, 0.5);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CTabgrain* model = nullptr;
    ASSERT_FALSE(make({std::string("shapes.tab"), std::string("lognormal"), M, V, 0.5}, model).failed);
    const std::vector<double> c = h.cosines(model, r.h, r.k, r.l, lengths);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      // Quadrature to 1e-11; terms below 1e-20 are dropped by the model.
      EXPECT_NEAR(c[i], test::volumeWeightedCoefficient(density, r.volume, r.xmax, lengths[i]), 1e-9)
          << "L = " << lengths[i];
    }
  }
}

// At truncation 0.5 the (1,0,0) record is the level-50 sphere polynomial, so Tabgrain must
// reproduce the Grainora sphere curve for both a delta and a lognormal distribution.
TEST_F(TabgrainModel, SpherePolynomialsGiveTheGrainoraSphereCurve) {
  const std::vector<double> lengths = test::lengthGrid(0.0, 40.0, 0.25);
  struct Row {
    const char* distribution;
    double mean, variance;
  };
  const Row rows[] = {{"delta", 12.0, 0.0}, {"lognormal", std::log(10.0), 0.3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.distribution);
    CTabgrain* model = nullptr;
    ASSERT_FALSE(make({std::string("shapes.tab"), std::string(r.distribution), r.mean, r.variance, 0.5}, model).failed);
    CGrainora* spheres = nullptr;
    // Grainora is built with the same distribution, mean and variance, so any difference between
    // the two curves comes from the tabulated polynomial alone.
    ASSERT_FALSE(h.make("Grainora", {std::string("sphere"), std::string(r.distribution), r.mean, r.variance}, spheres).failed);
    const std::vector<double> expected = h.cosines(spheres, 1, 0, 0, lengths);
    const std::vector<double> c = h.cosines(model, 1, 0, 0, lengths);
    // The file holds its numbers to six decimals, as printed; the sphere's are exact in them.
    for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(c[i], expected[i], 1e-14) << "L = " << lengths[i];
  }
}

// For a gamma distribution the model must give 1 at L = 0 and exactly 0 at both 0.5 and 5.
TEST_F(TabgrainModel, GammaHasNoTermsBeyondZero) {
  CTabgrain* model = nullptr;
  ASSERT_FALSE(make({std::string("shapes.tab"), std::string("gamma"), 10.0, 3.0, 0.5}, model).failed);
  EXPECT_EQ(h.cosines(model, 1, 0, 0, {0.0, 0.5, 5.0}), (std::vector<double>{1.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace varn
