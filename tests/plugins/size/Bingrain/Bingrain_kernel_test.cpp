// Bingrain through the real kernel: a file that is no distribution (the session's measured
// pattern) or one with too many points is refused at the call and left as it was, and a fit
// whose matrices exceed the kernel's memory bound is refused before they are made.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "KernelPluginFolder.h"
#include "PointDistributionHarness.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace varn {
namespace {

// A pattern of n points from 20 degrees in steps of 0.002, as a diffractometer writes it.
std::string patternText(int n) {
  std::string text;
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.3f %d %.2f\n", 20.0 + 0.002 * i, 1500 + i % 7, 38.73);
    text += line;
  }
  return text;
}

// A distribution of n free points at sizes 1 .. n nm.
std::string distributionText(int n) {
  std::string text = std::to_string(n) + "\n";
  for (int k = 1; k <= n; ++k) text += std::to_string(k) + " 1 1\n";
  return text;
}

std::string bingrainScript(const std::string& dataFile, const std::string& distributionFile) {
  return "m = Morlan()\n"
         "loadData(\"" + dataFile + "\", m)\n"
         "addWavelength(0.15405929, 1)\n"
         "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\n"
         "addPeak(1, 1, 1, 1000)\n"
         "convolveFourier(Bingrain(\"sphere\", \"" + distributionFile + "\"))\n";
}

// The peak resident size of a process in kB, from /proc; -1 when it cannot be read.
long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class BingrainKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
    kernel = std::make_unique<CKernelProcess>(
        test::linkPluginFolder(scratch.path(), {"TextImport.so", "Morlan.so", "Bingrain.so"}));
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }
  fs::path data() const { return scratch.path() / "data"; }
  fs::path sessionFolder(const std::string& session) const {
    return kernel->folder() / "sessions" / "alice" / session;
  }
  // Runs script to its refusal; the error line, once the job has ended.
  std::string refusal(const std::string& session, const std::string& script) {
    CJobClient job(loginFor(*kernel, session));
    EXPECT_TRUE(job.open()) << job.reply();
    if (job.sendScript(script, data())) {
      ADD_FAILURE() << "the script was accepted";
      job.command(-1);  // its models go now, writing what they write
    }
    while (!job.ended() && job.next()) {
    }
    EXPECT_TRUE(job.ended());
    return job.errorLine();
  }

  ScratchFolder scratch{"varn_bingrain"};
  std::unique_ptr<CKernelProcess> kernel;
};

TEST_F(BingrainKernel, RefusesAFileThatIsNoUsableDistributionAtTheCallAndLeavesIt) {
  struct Row {
    const char* name;
    const char* distributionFile;
    std::string text;
    const char* message;
  };
  const Row rows[] = {
      {"the measured pattern", "g.xye", patternText(200),
       "calling Bingrain: Wrong number of distribution points in line 1 of the distribution file: 20.000 1500 38.73"},
      // The bound of PointDistributionBounds.h.
      {"one point more than the bound", "d.txt", distributionText(4097),
       "calling Bingrain: The distribution file has 4097 points, more than the bound of 4096"},
  };
  test::writeText(data() / "g.xye", patternText(200));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::writeText(data() / row.distributionFile, row.text);
    const std::string session = std::string("s") + std::to_string(&row - rows);
    const std::string error = refusal(session, bingrainScript("g.xye", row.distributionFile));
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    EXPECT_EQ(test::readText(sessionFolder(session) / row.distributionFile), row.text);  // byte for byte
  }
}

TEST_F(BingrainKernel, RefusesAFitAboveTheMemoryBoundBeforeItsMatricesAreMade) {
  // 4096 free weights against 30,000 points: (30000 x 4096 + 4096^2) doubles = 1065 MiB, above
  // the kernel's bound of 1 GiB.
  test::writeText(data() / "big.xye", patternText(30000));
  test::writeText(data() / "d.txt", distributionText(4096));
  const std::string error = refusal("big", bingrainScript("big.xye", "d.txt"));
  EXPECT_NE(error.find("30000 points x 4096 free parameters"), std::string::npos) << error;
  EXPECT_NE(error.find("above the bound of 1024 MiB"), std::string::npos) << error;
  // The matrices alone would have taken a GiB; the kernel's peak stays far below (the sanitizer
  // build's own overhead included).
  const long peakKb = peakResidentKb(kernel->processId());
  ASSERT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 200 * 1024) << "peak resident size " << peakKb << " kB";
  RecordProperty("kernelPeakResidentKb", std::to_string(peakKb));
}

}  // namespace
}  // namespace varn
