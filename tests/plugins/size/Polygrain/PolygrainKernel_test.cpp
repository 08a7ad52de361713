// Polygrain in the real kernel: a two-group call attached with convolveFourier refines the
// size of spheres back to the size the pattern was made with.
#include "../support/SizeKernelFit.h"

#include <gtest/gtest.h>

namespace varn {
namespace {

TEST(PolygrainThroughTheKernel, RefinesTheSphereSizeOfAPattern) {
  test::SizeKernelFit fit("Polygrain");
  if (!fit.missingPart().empty()) GTEST_SKIP() << fit.missingPart() << " is not part of this build";
  // The cube group has the fraction 0: it is parsed and weighted, and weighs nothing.
  auto refined = fit.refine(test::SizeKernelFit::script(
                                "par D 40\n", "Polygrain(\"sphere\", \"delta\", D, 0, 1, \"cube\", \"delta\", 20, 0, 0)"),
                            15);
  ASSERT_EQ(refined.count("D"), 1u);
  // The model is the pattern's own: only the fit's convergence limits the size.
  EXPECT_NEAR(refined["D"].value, test::kSphereDiameterNm, 1e-3 * test::kSphereDiameterNm);
  EXPECT_TRUE(fit.consoleShows("CPolygrain v.2 ")) << fit.consoleText();
}

}  // namespace
}  // namespace varn
