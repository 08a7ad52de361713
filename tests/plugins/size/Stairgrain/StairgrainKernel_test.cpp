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

}  // namespace
}  // namespace varn
