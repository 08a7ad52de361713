// Stairgrain in the real kernel: narrow lognormal spheres on a size grid, attached with
// convolveFourier, refine their mean to the size of the spheres the pattern was made with; the
// distribution file lands in the session's out folder.
#include "../support/SizeKernelFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace varn {
namespace {

TEST(StairgrainThroughTheKernel, RefinesTheLogMeanSizeOfAPattern) {
  test::SizeKernelFit fit("Stairgrain");
  if (!fit.missingPart().empty()) GTEST_SKIP() << fit.missingPart() << " is not part of this build";
  auto refined = fit.refine(test::SizeKernelFit::script(
                                "par M 3.7\n", "Stairgrain(\"sphere\", \"lognormal\", M, 0.02, 0.2, 40, \"sizes.dat\")"),
                            15);
  ASSERT_EQ(refined.count("M"), 1u);
  // A spread of 2 % and a grid of 0.2 nm stand in for the one size: ln 30 to a hundredth.
  EXPECT_NEAR(refined["M"].value, std::log(test::kSphereDiameterNm), 0.01);
  ASSERT_TRUE(fit.consoleShows("CStairgrain v.7 ")) << fit.consoleText();
  // Written when the model went: the zero line and the 200 grid sizes 0.2 .. 40.
  ASSERT_TRUE(fit.fetchOutputFiles(fit.data() / "fetched"));
  std::ifstream sizes(fit.data() / "fetched" / "sizes.dat");
  int lines = 0;
  for (std::string line; std::getline(sizes, line);) ++lines;
  EXPECT_EQ(lines, 201);
}

// The grid step follows the refined mean: 9,230 sizes at the start, more than the bound of
// 10,000 once the mean moves by more than 0.014. A trial there is refused with the bound's
// words, sent to the client, and the fit goes on from the last good point.
TEST(StairgrainThroughTheKernel, ARefinedGridBeyondItsBoundIsRefusedWithTheBound) {
  test::SizeKernelFit fit("Stairgrain");
  if (!fit.missingPart().empty()) GTEST_SKIP() << fit.missingPart() << " is not part of this build";
  fit.refine(test::SizeKernelFit::script("par M 3.7\npar st := 1/9230*exp(-400*(M-3.7)^2);\n",
                                         "Stairgrain(\"sphere\", \"lognormal\", M, 1, st, 1)"),
             5);
  bool refused = false;
  for (const std::string& text : fit.errorReports()) {
    refused = refused || (text.find("Stairgrain par 6: end/step gives ") != std::string::npos &&
                          text.find(" grid sizes, more than 10000") != std::string::npos);
  }
  EXPECT_TRUE(refused) << fit.consoleText();
}

}  // namespace
}  // namespace varn
