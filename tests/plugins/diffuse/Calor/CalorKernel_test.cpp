// The Calor module in the real kernel: a whole-pattern fit with "DebyeFullCalor" added to the
// pattern refines its intensity scale, and the model's end shows in the kernel's console.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelPluginFolder.h"
#include "KernelJobLogin.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// 2theta 20..80 degrees: Si 111 and 220 on a background of 5 plus a thermal diffuse term
// 40 (exp(0.9 c^2) - 1), c = sin(theta)/lambda in 1/A.
std::string siPattern() {
  std::ostringstream text;
  for (int i = 0; i <= 1200; ++i) {
    const double x = 20.0 + 0.05 * i;
    const double c = std::sin(x * M_PI / 360.0) / 1.5405929;
    const double y = 5.0 + 40.0 * std::expm1(0.9 * c * c) +
                     100.0 * std::exp(-std::pow((x - 28.44) / 0.1, 2)) +
                     60.0 * std::exp(-std::pow((x - 47.30) / 0.1, 2));
    text << x << ' ' << y << ' ' << std::sqrt(y) << '\n';
  }
  return text.str();
}

}  // namespace

TEST(CalorKernel, DebyeFullCalorRefinesInAWholePatternFit) {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2") ||
      !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so")) {
    GTEST_SKIP() << "Varn2 or TextImport.so is not part of this build";
  }
  const ScratchFolder scratch("varn-calor");
  const fs::path& root = scratch.path();
  const KernelOptions options = varn::test::linkPluginFolder(root, {"TextImport.so", "Morlan.so", "Calor.so"});
  std::ofstream(root / "data" / "si.xye") << siPattern();
  CKernelProcess kernel(options);
  ASSERT_TRUE(kernel.start()) << kernel.console();

  const std::string script =
      "par I1 100\n"
      "par I2 60\n"
      "par Ie 1\n"
      "loadData(\"si.xye\", Morlan())\n"
      "setFTSteps(2048)\n"
      "addWavelength(0.15405929, 1, 0, 0.05)\n"
      "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\n"
      "addPeak(1, 1, 1, I1)\n"
      "addPeak(2, 2, 0, I2)\n"
      "add(DebyeFullCalor(Ie, 8, 645, 293, \"Si\"))\n";
  CJobClient job(loginFor(kernel, "calor"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script, root / "data")) << job.errorLine();
  ASSERT_TRUE(job.command(3)) << job.errorLine();
  bool sawIe = false;
  for (const ClientParameter& p : job.parameters()) {
    EXPECT_TRUE(std::isfinite(p.value)) << p.name;
    if (p.name != "Ie") continue;
    sawIe = true;
    EXPECT_NE(p.value, 1.0);  // the scale moved towards the diffuse term in the data
    EXPECT_GT(p.value, 1.0);
  }
  EXPECT_TRUE(sawIe);
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());

  // The model goes with its session and traces its end.
  EXPECT_TRUE(kernel.waitConsole("CDebyeFullCalor v.1 ")) << kernel.console();
}
