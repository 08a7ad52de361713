// Tabgrain in the real kernel: a coefficient file of the sphere's polynomial, sent by the
// client from its data folder when the kernel asks for it, refines the size of the spheres
// the pattern was made with.
#include "../support/SizeKernelFit.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varn {
namespace {

TEST(TabgrainThroughTheKernel, RefinesTheSphereSizeOfAPattern) {
  test::SizeKernelFit fit("Tabgrain");
  if (!fit.missingPart().empty()) GTEST_SKIP() << fit.missingPart() << " is not part of this build";
  {
    // Level 50, every ordering of the silicon reflections' index magnitudes (sub-reflections
    // carry them in other orders), the sphere's 1 - 1.5 x + 0.5 x^3 up to x = 1.
    std::ofstream file(fit.data() / "sphere.tab");
    const int directions[][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {3, 1, 1}, {1, 3, 1}, {1, 1, 3},
                                 {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 3, 1}, {3, 1, 3}, {1, 3, 3}};
    for (const auto& d : directions) {
      file << d[0] << ' ' << d[1] << ' ' << d[2] << " 50 1  0 0 0 0 0  1 -1.5 0 0.5  1  0 0 0 0  0 0\n";
    }
  }
  auto refined = fit.refine(test::SizeKernelFit::script("par D 40\n", "Tabgrain(\"sphere.tab\", \"delta\", D, 0, 0.5)"), 15);
  ASSERT_EQ(refined.count("D"), 1u);
  // The model is the pattern's own: only the fit's convergence limits the size.
  EXPECT_NEAR(refined["D"].value, test::kSphereDiameterNm, 1e-3 * test::kSphereDiameterNm);
  EXPECT_TRUE(fit.consoleShows("CTabgrain v.-1 ")) << fit.consoleText();
}

}  // namespace
}  // namespace varn
