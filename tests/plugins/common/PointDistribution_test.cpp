// Distribution files, weight smoothing, the integrals of linear weights and the file written
// back: what the point-by-point size models share.
#include "PointDistribution.h"
#include "ScratchFolder.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace varn {
namespace {

// A file of n points at sizes 1 .. n, all free.
std::string pointsText(int n) {
  // The count line comes first, then n lines of size, weight 1 and flag 1; pointsText(2) gives
  // "2\n1 1 1\n2 1 1\n".
  std::string text = std::to_string(n) + "\n";
  for (int k = 1; k <= n; ++k) text += std::to_string(k) + " 1 1\n";
  return text;
}

TEST(DistributionFile, ReadsTheFirstNDataLinesAndRefusesWhatCannotBeUsed) {
  struct Row {
    const char* name;
    std::optional<std::string> text;  // none: no file
    std::vector<double> sizes;
    std::vector<bool> refine;
    const char* error;  // the start of the message, or "" when the file is read
    // The default of -1 selects the size and flag comparison; a value of 0 or more checks only the
    // count, as in the 4096-point row.
    int points = -1;    // the number of points read when the sizes are not listed
  };
  const Row rows[] = {
      {"a blank line after the count", "3\n\n1 0.5 1\n2 1 0\n3 0.25 1\n", {1, 2, 3}, {true, false, true}, ""},
      {"lines starting with a blank or a tab are skipped", "3\n1 1 1\n 9 9 9\n\t9 9 9\n2 1 1\n3 1 1\n", {1, 2, 3},
       {true, true, true}, ""},
      {"points after the first N are not used, a fourth column (the esd) is read past",
       "2 \n1 1 1 0.5\n2 1 1 0.5\n3 1 1\n", {1, 2}, {true, true}, ""},
      {"CR LF line ends", "2\r\n1 1 1\r\n2 1 7\r\n", {1, 2}, {true, true}, ""},
      {"too few data lines", "3\n\n1 1 1\n2 1 1\n", {}, {}, "Wrong number of distribution points"},
      {"no count", "one\n1 1 1\n", {}, {}, "Wrong number of distribution points in line 1 of the distribution file: one"},
      {"a count with more on its line", "3 1 1\n1 1 1\n2 1 1\n3 1 1\n", {}, {},
       "Wrong number of distribution points in line 1 of the distribution file: 3 1 1"},
      {"a count after a blank line", "\n2\n1 1 1\n2 1 1\n", {}, {}, "Wrong number of distribution points in line 1"},
      {"a measured pattern", "20.00 1523 39.03\n20.02 1498 38.70\n", {}, {},
       "Wrong number of distribution points in line 1 of the distribution file: 20.00 1523 39.03"},
      {"a pattern behind a count", "2\n20.00 1523 39.03\n20.02 1498 38.70\n", {}, {},
       "Bad distribution point in line 2 of the distribution file: 20.00 1523 39.03"},
      {"a line past the first N that is no point", "2\n1 1 1\n2 1 1\nrubbish\n", {}, {},
       "Bad distribution point in line 4 of the distribution file: rubbish"},
      {"a word after the point", "2\n1 1 1\n2 1 1 0.5 x\n", {}, {}, "Bad distribution point in line 3"},
      {"a flag that is no integer", "2\n1 1 1\n2 1 1.5\n", {}, {}, "Bad distribution point in line 3"},
      {"a number with a tail", "2\n1 1 1\n2x 1 1\n", {}, {}, "Bad distribution point in line 3"},
      {"the most points", pointsText(4096), {}, {}, "", 4096},
      // The bound of PointDistributionBounds.h.
      {"one point more than the bound", pointsText(4097), {}, {},
       "The distribution file has 4097 points, more than the bound of 4096"},
      {"negative count", "-2\n1 1 1\n", {}, {}, "Negative number of distribution points?"},
      {"no point", "0\n", {}, {}, "The distribution file holds no point"},
      {"a line that is no point names its line", "2\n1 1 1\n2 x 1\n", {}, {},
       "Bad distribution point in line 3 of the distribution file: 2 x 1"},
      {"a missing flag", "2\n1 1 1\n2 1\n", {}, {}, "Bad distribution point in line 3"},
      {"sizes that do not increase", "3\n1 1 1\n3 1 1\n3 1 1\n", {}, {}, "Distribution sizes must increase strictly"},
      {"a weight that is not a number", "2\n1 nan 1\n2 1 1\n", {}, {}, "Distribution point is not finite"},
      {"no file", std::nullopt, {}, {}, "Input file for domain distribution not found."},
  };
  // One scratch file is reused by every row.
  ScratchFolder scratch("varn_distribution");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (scratch.path() / "d.txt").string();
    // The file is removed first so that the "no file" row cannot read what the previous row wrote.
    std::filesystem::remove(path);
    // Binary mode writes the text byte for byte, so the CR LF row reaches the reader with its
    // carriage returns.
    if (row.text) std::ofstream(path, std::ios::binary) << *row.text;
    const DistributionFile file = readDistributionFile(path);
    // Checks that the message starts with row.error. An empty prefix matches any message, so the
    // rows that expect a read are checked through their points below.
    EXPECT_EQ(file.error.rfind(row.error, 0), 0u) << file.error;
    if (*row.error != '\0') {
      // A refused file must carry no points.
      EXPECT_TRUE(file.points.empty());
      continue;
    }
    if (row.points >= 0) {
      EXPECT_EQ(static_cast<int>(file.points.size()), row.points);
      continue;
    }
    // ASSERT stops the row before the loop could index past a shorter result.
    ASSERT_EQ(file.points.size(), row.sizes.size());
    for (size_t k = 0; k < row.sizes.size(); ++k) {
      EXPECT_EQ(file.points[k].size, row.sizes[k]);
      EXPECT_EQ(file.points[k].refine, row.refine[k]);
    }
  }
}

TEST(DistributionSmoothing, MakesTheWeightsRiseToTheirPeakAndFallAfterIt) {
  struct Row {
    const char* name;
    std::vector<double> sizes, weights, smoothed;
    bool volume;
  };
  const Row rows[] = {
      {"a dip before the peak is filled", {1, 2, 3, 4, 5}, {1, 3, 2, 4, 1}, {1, 3, 3, 4, 1}, false},
      {"a rise after the peak is flattened", {1, 2, 3, 4}, {4, 1, 2, 0}, {4, 1, 1, 0}, false},
      {"the last of equal maxima is the peak", {1, 2, 3}, {2, 1, 2}, {2, 2, 2}, false},
      // Volume weights 1, 8, 0.5*27 = 13.5, 0.1*64 = 6.4: unimodal already, nothing changes.
      {"volume weights judge by w D^3", {1, 2, 3, 4}, {1, 1, 0.5, 0.1}, {1, 1, 0.5, 0.1}, true},
      // Volume weights 1, 0.8, 27: the second breaks the rise and takes the first weight w (1).
      {"a volume dip takes the neighbour's weight", {1, 2, 3}, {1, 0.1, 1}, {1, 1, 1}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Smoothing works in place, so a copy is passed and compared with the expected weights.
    std::vector<double> w = row.weights;
    if (row.volume) {
      smoothVolumeWeights(row.sizes, w);
    } else {
      smoothWeights(row.sizes, w);
    }
    EXPECT_EQ(w, row.smoothed);
  }
}

// Weight that runs linearly from wa at size a to wb at size b; n is the power of D in the moment.
struct LinearWeight {
  int n;
  double a, b, wa, wb;
};

// Integrand w(D)·D^n for GSL. For {0, 1, 3, 2, 0.5} at D = 2: w = 2 + 1·(0.5 − 2)/2 = 1.25, and
// D^0 = 1.
double integrand(double D, void* params) {
  const auto* p = static_cast<const LinearWeight*>(params);
  const double w = p->wa + (D - p->a) * (p->wb - p->wa) / (p->b - p->a);
  return w * std::pow(D, p->n);
}

TEST(DistributionIntegrals, MatchQuadratureOfTheLinearWeight) {
  // With the handler off, a quadrature failure comes back as a status for the ASSERT instead of
  // ending the process.
  gsl_set_error_handler_off();
  // The workspace holds 100 intervals, matching the limit passed to gsl_integration_qag.
  gsl_integration_workspace* ws = gsl_integration_workspace_alloc(100);
  const LinearWeight segments[] = {{0, 1, 3, 2, 0.5}, {1, 1, 3, 2, 0.5}, {2, 0.5, 4, 0, 1.5}, {3, 2, 2.5, 1, 1},
                                   {3, 10, 40, 0.3, 2}};
  // s is a local copy, so its address can serve as the non-const params pointer for the whole
  // quadrature.
  for (LinearWeight s : segments) {
    SCOPED_TRACE(s.n);
    gsl_function f{&integrand, &s};
    double expected = 0, error = 0;
    // The absolute tolerance is 0, so only the 1e-13 relative bound applies, using the 21-point
    // Gauss–Kronrod rule.
    ASSERT_EQ(gsl_integration_qag(&f, s.a, s.b, 0, 1e-13, 100, GSL_INTEG_GAUSS21, ws, &expected, &error), GSL_SUCCESS);
    EXPECT_NEAR(linearWeightMoment(s.n, s.a, s.b, s.wa, s.wb), expected, 1e-11 * std::fabs(expected));
  }
  gsl_integration_workspace_free(ws);
  // Segment areas: (1 + 3)/2 · 1 = 2 and (3 + 1)/2 · 2 = 4.
  EXPECT_DOUBLE_EQ(trapezoidArea({1, 2, 4}, {1, 3, 1}), 2.0 + 4.0);
  // The volume norm must equal the D^3 moments of the two linear segments, added.
  EXPECT_DOUBLE_EQ(volumeNorm({1, 2, 4}, {1, 3, 1}),
                   linearWeightMoment(3, 1, 2, 1, 3) + linearWeightMoment(3, 2, 4, 3, 1));
}

TEST(DistributionWriteBack, IsNormalisedReadableAndRefusedWhenItCannotBe) {
  // Each point is size, weight, refine flag and a fourth value. The flag is written as 1 or 0, and
  // the fourth value is written in the last column unscaled.
  const std::string text = formatDistribution({{1, 2, true, 0.1}, {2, 4, false, 0}, {3, 2, true, 0.2}});
  // Trapezoid area of 2, 4, 2 at unit spacing is 6: the weights become 1/3, 2/3, 1/3.
  EXPECT_EQ(text,
            "3\n"
            "1.000000       3.333333e-01         1         1.000000e-01\n"
            "2.000000       6.666667e-01         0         0.000000e+00\n"
            "3.000000       3.333333e-01         1         2.000000e-01\n");
  ScratchFolder scratch("varn_distribution");
  const std::string path = (scratch.path() / "back.txt").string();
  // The written text is read back by the same reader the first test uses.
  std::ofstream(path, std::ios::binary) << text;
  const DistributionFile back = readDistributionFile(path);
  ASSERT_TRUE(back.error.empty()) << back.error;
  std::vector<double> sizes, weights;
  for (const DistributionPoint& p : back.points) {
    sizes.push_back(p.size);
    weights.push_back(p.weight);
  }
  // A loose tolerance, because the weights are written with seven significant digits.
  EXPECT_NEAR(trapezoidArea(sizes, weights), 1.0, 1e-6);  // %e keeps 7 digits
  // The cleared refine flag of the second point must survive the round trip.
  EXPECT_FALSE(back.points[1].refine);

  // All-zero weights give zero area, so no normalised file can be made and the result is empty.
  EXPECT_EQ(formatDistribution({{1, 0, true, 0}, {2, 0, true, 0}}), "");
  // A NaN weight is also refused with an empty result.
  EXPECT_EQ(formatDistribution({{1, 1, true, 0}, {2, NAN, true, 0}}), "");
}

}  // namespace
}  // namespace varn
