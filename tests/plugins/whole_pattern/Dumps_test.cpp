// Diagnostic dump names and contents.
#include "Dumps.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace varn;

TEST(DumpNames, Grammar) {
  struct Row {
    std::string got, expected;
  };
  // Indexes are joined with no separator, so -2.7, 0.9 and 10 become -2, 0 and 10, giving "-2010".
  const Row rows[] = {
      {indexText(1, -1, 1), "1-11"},
      {indexText(-2.7, 0.9, 10), "-2010"},  // truncated toward zero
      {namedReflectionFileName(2, 0, 0, 1, 2), "I_200_1_ph2.dat"},
      {cycleFileName("/out/bg", 1, 1, 1, 1, 1), "/out/bg_pk111_1_ph1.dat"},
      {reflectionFileName("/out/size", 3, 1, 1, 4, 2), "/out/size311_4_ph2.dat"},
      {reflectionFileName("fourierC", 1, -1, 1, 1, 1), "fourierC1-11_1_ph1.dat"},
      {modelWideCoefficientFileName(0), "A_0.dat"},
      {modelWideCoefficientFileName(1), "A_1.dat"},
  };
  for (const Row& r : rows) {
    // Each failure in the loop is labelled with the expected name of its row.
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(r.got, r.expected);
  }
  // No fixed buffer: a long base name survives whole.
  const std::string longBase(400, 'x');
  // The expected length is the base's 400 characters plus the suffix seen for reflection 111,
  // cycle 1, phase 1.
  EXPECT_EQ(reflectionFileName(longBase, 1, 1, 1, 1, 1).size(), 400u + std::string("111_1_ph1.dat").size());
}

TEST(DumpFiles, WrittenAndReplaced) {
  ScratchFolder scratch{"morlan-dumps"};
  const std::filesystem::path dir = scratch.path();
  const std::string path = (dir / "I_200_1_ph2.dat").string();
  const double x[] = {10.0, 20.5}, y[] = {1.0, -2.0}, z[] = {0.5, 0.25};
  writeColumns(path, x, y, 2);
  // Only three-column lines must remain afterwards, so a second write to the same path overwrites
  // rather than appends.
  writeColumns(path, x, y, z, 2);  // replaces the first
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1.000000e+01 1.000000e+00 5.000000e-01\n2.050000e+01 -2.000000e+00 2.500000e-01\n");

  testing::internal::CaptureStdout();
  // No folder named missing exists under the scratch folder, so the open fails and is reported on
  // standard output.
  writeColumns((dir / "missing" / "x.dat").string(), x, y, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Can't open " + (dir / "missing" / "x.dat").string() + "\n");
}
