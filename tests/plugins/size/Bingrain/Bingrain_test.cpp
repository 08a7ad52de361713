// Bingrain: its arguments and file messages, its coefficients against the closed form of one
// size, and the distribution it writes back at the end of a job.
#include "CBingrain.h"
#include "PointDistribution.h"
#include "PointDistributionHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace varn {
namespace {

using Harness = test::PointModelHarness<CBingrain>;

// Spheres of one size D: 1 - 1.5 x + 0.5 x^3 with x = L/D below D, 0 from there.
double sphere(double L, double D) {
  // Example: L = 20 and D = 40 give x = 0.5 and 1 − 0.75 + 0.0625 = 0.3125. At x = 1 the formula
  // is already 0, so the switch to 0 leaves no jump.
  const double x = L / D;
  return x < 1 ? 1 - 1.5 * x + 0.5 * x * x * x : 0.0;
}

// The blank second line of three.txt is skipped, leaving its three points. Per its row,
// two-of-three.txt loses one line to skipping, leaving two points against the count of 3.
TEST(Bingrain, RefusesBadCallsWithTheirMessages) {
  Harness h;
  h.file("three.txt", "3\n\n1 1 1\n2 1 1\n3 1 1\n");
  h.file("two-of-three.txt", "3\n1 1 1\n 2 1 1\n3 1 1\n");
  const std::string three = h.path("three.txt").string();
  struct Row {
    const char* name;
    std::vector<test::Value> args;
    const char* message;
  };
  const Row rows[] = {
      {"one argument", {std::string("sphere")}, "calling call: Bingrain: 2, 3 or 4 arguments expected"},
      {"five arguments", {std::string("sphere"), three, three, three, three}, "calling call: Bingrain: 2, 3 or 4"},
      {"shape not a string", {1.0, three}, "calling call: Bingrain arg 1: string (domain shape)"},
      {"input not a string", {std::string("sphere"), 2.0}, "calling call: Bingrain arg 2: string (distribution input file)"},
      {"output not a string", {std::string("sphere"), three, 3.0},
       "calling call: Bingrain arg 3: string (distribution output file)"},
      {"no file", {std::string("sphere"), h.path("none.txt").string()},
       "calling call: Input file for domain distribution not found."},
      {"a skipped line is not counted", {std::string("sphere"), h.path("two-of-three.txt").string()},
       "calling call: Wrong number of distribution points"},
      {"unknown shape", {std::string("spheres"), three}, "calling call: Bingrain arg 1: unknown domain shape \"spheres\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const test::CallResult result = h.call(row.args);
    EXPECT_TRUE(result.failed);
    // rfind at position 0 tests only for a prefix, so shorter expected texts, as in "five
    // arguments", match a longer message.
    EXPECT_EQ(result.message.rfind(row.message, 0), 0u) << result.message;
    EXPECT_EQ(h.model, nullptr);
  }
}

TEST(Bingrain, MakesOneWeightParameterPerPointNamedAfterTheFile) {
  Harness h;
  // Each line is size, weight and free flag: the point at 20 has flag 0 and must come out fixed.
  // The shape name is matched without case, so "SPHERE" is accepted, while "spheres" is refused
  // above.
  h.file("d.txt", "3\n\n10 0.5 1\n20 1 0\n30 0.25 1\n");
  const std::string input = h.path("d.txt").string();
  ASSERT_FALSE(h.call({std::string("SPHERE"), input}).failed);
  ASSERT_EQ(h.model->getNrParams(), 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    CParameter* w = h.model->getParameter(k);
    EXPECT_EQ(std::string(w->getName()), ":dis:" + input + ":" + std::to_string(k));
    // A hardware minimum of 0 keeps every weight at or above zero.
    EXPECT_EQ(w->getHardwareMin(), 0.0);
    EXPECT_EQ(w->isFixed(), k == 1 ? 1 : 0);
  }
  EXPECT_EQ(h.weights(), (std::vector<double>{0.5, 1, 0.25}));
  // The parameter manager holds the same three weights.
  EXPECT_EQ(h.manager.parameters.size(), 3u);
}

TEST(Bingrain, OneSizeWithWeightGivesTheSpheresOfThatSize) {
  Harness h;
  // The smaller size has weight 0: only spheres of 40 remain.
  h.file("d.txt", "2\n20 0 1\n40 3 1\n");
  ASSERT_FALSE(h.call({std::string("sphere"), h.path("d.txt").string()}).failed);
  std::vector<double> L;
  for (int i = 0; i <= 50; ++i) L.push_back(i);
  const std::vector<double> C = h.coefficients(L);
  for (size_t i = 0; i < L.size(); ++i) {
    SCOPED_TRACE(L[i]);
    EXPECT_NEAR(C[i], sphere(L[i], 40), 1e-14);
  }
  // L = 50 lies beyond D = 40, where the formula gives exactly 0.
  EXPECT_EQ(C.back(), 0.0);  // L beyond the largest size
}

TEST(Bingrain, MixesSizesByTheirVolumeWeights) {
  Harness h;
  h.file("d.txt", "2\n10 1 1\n20 1 1\n");
  ASSERT_FALSE(h.call({std::string("sphere"), h.path("d.txt").string()}).failed);
  const std::vector<double> L{0, 5, 15};
  const std::vector<double> C = h.coefficients(L);
  // Volume weights 1000 and 8000.
  for (int i = 0; i < 3; ++i) {
    // Example: at L = 15 the 10 nm spheres give 0, and sphere(15, 20) = 1 − 1.125 + 0.2109375 =
    // 0.0859375, so C = 8000 × 0.0859375 / 9000 ≈ 0.0764.
    EXPECT_NEAR(C[i], (1000 * sphere(L[i], 10) + 8000 * sphere(L[i], 20)) / 9000, 1e-14);
  }
}

TEST(Bingrain, WritesTheDistributionBackOnlyAfterAJobThatEndedNormallyAndUsedIt) {
  const std::string original = "3\n\n10 1 1\n20 3 0\n30 2 1\n";
  // Trapezoid area: 10 (1 + 3)/2 + 10 (3 + 2)/2 = 45.
  char refined[512];
  // The expected file: each weight divided by the area 45; the free flags as read; the error 0.125
  // set below on point 0, and 0 for the others.
  std::snprintf(refined, sizeof refined,
                "3\n%lf       %e         %d         %e\n%lf       %e         %d         %e\n"
                "%lf       %e         %d         %e\n",
                10.0, 1 / 45.0, 1, 0.125, 20.0, 3 / 45.0, 0, 0.0, 30.0, 2 / 45.0, 1, 0.0);
  struct Row {
    const char* name;
    bool computed;     // the weights were used in a computation
    bool ended;        // the kernel announced the normal end of the job
    bool inputIsData;  // the job loaded the distribution file as data too
    bool inputWritten, outputWritten;
  };
  // The output is written only after a computation in a job that ended normally. The input is also
  // overwritten then, but not when the job loaded it as data.
  const Row rows[] = {
      {"a job that failed before any computation", false, false, false, false, false},
      {"a job that failed after a computation", true, false, false, false, false},
      {"a job that ended without using the weights", false, true, false, false, false},
      {"a job that ended normally", true, true, false, true, true},
      {"a job that loaded the file as data", true, true, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.file("d.txt", original);
    const std::string input = h.path("d.txt").string();
    const std::string output = h.path("refined.txt").string();
    ASSERT_FALSE(h.call({std::string("sphere"), input, output}).failed);
    if (row.computed) h.coefficients({0, 1, 2});
    h.model->getParameter(0)->setErr(0.125);
    const std::vector<std::string> dataFiles{h.path("g.xye").string()};
    std::vector<std::string> withInput = dataFiles;
    // "dir/./d.txt" spells d.txt another way; it must still be taken as the input file, so the
    // input is left alone.
    withInput.push_back(h.path(".").string() + "/d.txt");  // the same file under another spelling
    if (row.ended) h.model->onJobEnded(row.inputIsData ? withInput : dataFiles);
    // Files are checked only after drop releases the model.
    h.drop();
    EXPECT_EQ(test::readText(input), row.inputWritten ? std::string(refined) : original);
    EXPECT_EQ(std::filesystem::exists(output), row.outputWritten);
    if (row.outputWritten) {
      EXPECT_EQ(test::readText(output), refined);
    }
  }
}

TEST(Bingrain, SmoothsItsWeightsWhenAskedAndRefusesAllZeroWeights) {
  Harness h;
  h.file("d.txt", "5\n1 1 1\n2 3 1\n3 2 1\n4 4 1\n5 1 1\n");
  // The fourth argument "on" asks for smoothing; the weights are smoothed when the coefficients
  // are computed.
  ASSERT_FALSE(h.call({std::string("sphere"), h.path("d.txt").string(), h.path("o.txt").string(), std::string("on")}).failed);
  h.coefficients({0, 1});
  // Volume weights 1, 24, 54, 256, 125 rise to the fourth point; then 1, 3, 2, 4, 1 -> 1, 3, 3, 4, 1;
  // the volume pass leaves that.
  EXPECT_EQ(h.weights(), (std::vector<double>{1, 3, 3, 4, 1}));

  h.file("z.txt", "2\n1 0 1\n2 0 1\n");
  // The call accepts weights that are all zero; the refusal comes as a CException when
  // coefficients are asked for.
  ASSERT_FALSE(h.call({std::string("sphere"), h.path("z.txt").string()}).failed);
  EXPECT_THROW(h.coefficients({0, 1}), CException);
}

}  // namespace
}  // namespace varn
