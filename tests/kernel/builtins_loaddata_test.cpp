// loadData and the fit objects it makes, through the real interpreter, plug-in registry, text importer
// and the test model TestPoly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <algorithm>
#include <variant>
#include <vector>

#include "BuiltinTestSupport.h"
#include "CData.h"
#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "ParserModules.h"
#include "ScratchFolder.h"
#include "minObj/CMinObj.h"
#include "minObj/CMinObjList.h"
#include "myparser/CParser.h"
#include "myparser/ParserPlugins.h"
#include "plugins/CPluginRegistry.h"

namespace {

using builtintest::kept;
using builtintest::run;
using builtintest::SessionFolder;

// The product's importers and the test models in a registry of their own, the one new parsers
// bind from and loadData imports through.
const auto* const modules = ::testing::AddGlobalTestEnvironment(
    new ParserModules("builtinsLoadDataTestMutex", "varn_builtins_log",
                      {VARN_PLUGIN_DIR, VARN_TEST_MODULE_DIR}));

// x = 0..4, y = 1 3 4 8 9, sigma 1 as an ".xye" file.
const char* const kLineXye = "# x y sigma\n0 1 1\n1 3 1\n2 4 1\n3 8 1\n4 9 1\n";

// The loadData forms and their argument errors, against a real ".xy" file.
TEST(BuiltinLoadData, FormsAndErrors) {
  // One script call per row, paired with the start of the error message that run() must return.
  struct Row {
    const char* call;
    const char* error;  // empty: loads
  };
  // Each optional argument sits between the file name and the model in a fixed order: extension,
  // then space, then wavelength. A row with a misplaced or mistyped argument names the position
  // loadData rejected.
  const Row rows[] = {
      {"loadData(\"d.xy\", TestPoly(a))", ""},
      {"loadData(\"d.xy\", \"xy\", TestPoly(a))", ""},
      {"loadData(\"d.xy\", \"tth\", 0.154, TestPoly(a))", ""},
      {"loadData(\"d.xy\", \"xy\", \"tth\", TestPoly(a))", ""},
      {"loadData(\"d.xy\", \"xy\", \"tth\", \"\", TestPoly(a))", ""},
      {"loadData(\"d.xy\", \"xy\", \"tth\", 0.154, TestPoly(a))", ""},
      {"loadData(\"d.xy\")", ""},  // too few arguments: nothing happens
      {"loadData(1, TestPoly(a))", "(2) error calling loadData: LoadData par 1: string (filename)"},
      {"loadData(\"d.xy\", a)", "(2) error calling loadData: LoadData par 2: function (model)"},
      {"loadData(\"d.xy\", 1, TestPoly(a))", "(2) error calling loadData: LoadData par 2: string (extension)"},
      {"loadData(\"d.xy\", \"tth\", TestPoly(a), TestPoly(a))",
       "(2) error calling loadData: expected space or wavelength"},
      {"loadData(\"d.xy\", \"xy\", \"tth\", TestPoly(a), TestPoly(a))",
       "(2) error calling loadData: LoadData par 4: parameter (wavelength)"},
      {"loadData(\"d.xy\", \"xy\", TestPoly(a), 1, TestPoly(a))",
       "(2) error calling loadData: LoadData par 3: string (space)"},
      {"loadData(\"d.xy\", \"abc\", TestPoly(a))",
       "(2) error calling loadData: LoadData error: tth data import not available for the abc extension"},
      {"loadData(\"d.xy\", \"xy\", \"energy\", \"\", TestPoly(a))",
       "(2) error calling loadData: LoadData error: energy data import not available for the xy extension"},
      {"loadData(\"missing.xy\", TestPoly(a))", "Cannot open file: missing.xy"},
      {"loadData(\"bad.xy\", TestPoly(a))", "Error while loading file "},  // followed by the path
      {"loadData(\"noext\", TestPoly(a))", "(2) error calling loadData: LoadData error: the file name 'noext' has no extension"},
      // Names that would reach outside the session folder.
      {"loadData(\"../d.xy\", TestPoly(a))",
       "(2) error calling loadData: LoadData error: '../d.xy' is not a plain file name of the session folder"},
      {"loadData(\"/etc/passwd.xy\", TestPoly(a))",
       "(2) error calling loadData: LoadData error: '/etc/passwd.xy' is not a plain file name of the session folder"},
      {"loadData(\"sub\\\\d.xy\", TestPoly(a))",
       "(2) error calling loadData: LoadData error: 'sub\\d.xy' is not a plain file name of the session folder"},
  };
  // Each row gets its own session folder and parser, so data loaded by one row cannot change what
  // the next row sees.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    SessionFolder folder;
    // bad.xy differs from d.xy only in that its x values fall (10, then 5), and its row expects
    // the loading error. noext gives a file that exists but has no extension.
    folder.write("d.xy", "10 100\n20 400\n30 900\n");
    folder.write("bad.xy", "10 100\n5 400\n");
    folder.write("noext", "10 100\n");
    CParser parser;
    std::string error = run(std::string("par a 1\n") + r.call, parser, folder);
    if (std::string(r.error).empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Only a prefix is compared, so a row can give the start of a message whose tail depends on
      // the folder, such as the path after "Error while loading file ".
      EXPECT_EQ(error.substr(0, std::string(r.error).size()), r.error);
    }
  }
}

// Range setters and readers act on the object made by the last loadData. The script keeps five
// values: getMinX, getMaxX and getVal(1.9) over all five points, then getMinX and getVal(0) after
// setMinX(0.5).
TEST(BuiltinLoadData, CurrentObjectSwitchesAndReaders) {
  SessionFolder folder;
  folder.write("d.xye", kLineXye);
  CParser parser;
  ASSERT_EQ(run("par a 1\nloadData(\"d.xye\", TestPoly(a))\n"
                "keep(getMinX()) keep(getMaxX()) keep(getVal(1.9))\n"
                "setMinX(0.5) keep(getMinX()) keep(getVal(0))\n"
                "setDStep(0.01) disableMighell() disableFileFit() disableFileOut()",
                parser, folder),
            "");
  // One entry per keep() call in the script, in call order.
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(std::get<double>(kept[0]), 0);
  EXPECT_EQ(std::get<double>(kept[1]), 4);
  EXPECT_EQ(std::get<double>(kept[2]), 3);  // kept point 1 (index truncated)
  EXPECT_EQ(std::get<double>(kept[3]), 1);  // x = 0 is excluded now
  // After setMinX(0.5), index 0 means the first kept point, x = 1, so getVal(0) returns its y
  // value of 3.
  EXPECT_EQ(std::get<double>(kept[4]), 3);
  // The switches in the script must have changed this same object, the parser's current one.
  CMinObj* object = parser.getCurrentObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getStep(), 0.01);
  EXPECT_FALSE(object->getMighell());
  EXPECT_FALSE(object->getFileFit());
  EXPECT_FALSE(object->getFileOut());

  struct Row {
    const char* call;
    const char* error;
  };
  // The bounds are 0 to 3 because setMinX(0.5) leaves four of the five points. A string argument
  // is rejected before any index is checked.
  const Row rows[] = {
      {"x = getVal(4)", "(2) error calling getVal: index 4 out of range (0 to 3)"},
      {"x = getVal(-1)", "(2) error calling getVal: index -1 out of range (0 to 3)"},
      {"x = getVal(\"a\")", "(2) error calling getVal: expected parameter"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    CParser again;
    SessionFolder other;
    other.write("d.xye", kLineXye);
    EXPECT_EQ(run(std::string("par a 1 loadData(\"d.xye\", TestPoly(a)) setMinX(0.5)\n") + r.call, again, other),
              r.error);
  }
}

TEST(BuiltinLoadData, OneModelOnTwoSizesIsAScriptError) {
  SessionFolder folder;
  folder.write("d.xye", kLineXye);
  folder.write("e.xye", "0 1 1\n1 2 1\n");
  CParser parser;
  EXPECT_EQ(run("par a 1\nm = TestPoly(a)\nloadData(\"d.xye\", m)\nloadData(\"e.xye\", m)", parser, folder),
            "(4) error calling loadData: LoadData error: the model is bound already to a data set of 5 points; "
            "this one has 2");
}

// The least-squares line through the real importer: gradient and normal matrix at the solution,
// then exclusions and the output files.
TEST(BuiltinLoadData, LineFitThroughTheImporter) {
  SessionFolder folder;
  folder.write("d.xye", kLineXye);
  CParser parser;
  // The model's curve here is a + b x (0.8, 2.9, ... below), and a = 0.8, b = 2.1 is the
  // least-squares solution, so the gradient must vanish.
  ASSERT_EQ(run("par a 0.8\npar b 2.1\nloadData(\"d.xye\", TestPoly(a, b))", parser, folder), "");
  // The list is moved out of the parser. The test then drives it by hand in the order countFree,
  // prepare, then accumulate or evalAll.
  std::unique_ptr<CMinObjList> list = parser.takeManager();
  list->countFree();
  list->prepare();
  EXPECT_EQ(list->getNfit(), 2);
  EXPECT_EQ(list->getNobs(), 5);
  // Two free parameters give a packed symmetric normal matrix of 2 * 3 / 2 = 3 entries, checked in
  // the order [0][0], [0][1], [1][1].
  std::vector<double> normal(3, 0.0), gradient(2, 0.0);
  list->accumulate(normal.data(), gradient.data());
  // numpy.polyfit([0,1,2,3,4], [1,3,4,8,9], 1) = [2.1, 0.8]; J = [1, x]: J^T J = [5, 10, 30].
  // The forward difference of a linear model is exact up to rounding.
  const double tol = 1e-7;
  EXPECT_NEAR(gradient[0], 0, tol);
  EXPECT_NEAR(gradient[1], 0, tol);
  EXPECT_NEAR(normal[0], 5, tol);
  EXPECT_NEAR(normal[1], 10, tol);
  EXPECT_NEAR(normal[2], 30, tol);
  // evalAll fills the three sums read below. getWsq is the sum of the squared data values: 1 + 9 +
  // 16 + 64 + 81 = 171.
  list->evalAll();
  // Curve 0.8 2.9 5.0 7.1 9.2 against 1 3 4 8 9: squares 0.04 0.01 1 0.81 0.04 sum to 1.9; with
  // Mighell weighting each is divided by sigma^2 + 1 = 2.
  EXPECT_NEAR(list->getWss(), 1.9 / 2, 1e-12);
  EXPECT_NEAR(list->getSs(), 1.9, 1e-12);
  EXPECT_NEAR(list->getWsq(), 1 + 9 + 16 + 64 + 81, 1e-12);

  // Both output files go under out/ in the session folder: the ".fit" table and a file in the
  // input's own format.
  list->writeOutput();
  std::string fit = folder.read("out/out_d.xye.fit");
  // Each line holds x, data, curve, data minus curve and its square. For x = 0 that is 0, 1, 0.8,
  // 0.2, 0.04.
  EXPECT_EQ(fit.substr(0, fit.find('\n') + 1),
            "0.000000e+00\t1.000000e+00\t8.000000e-01\t2.000000e-01\t4.000000e-02\n");
  EXPECT_EQ(std::count(fit.begin(), fit.end(), '\n'), 5);

  // The importer's output file loads again, with the calculated curve as its values.
  SessionFolder again;
  // loadData accepts only plain file names of the session folder, so the output is copied to the
  // top of a new folder before reloading.
  std::filesystem::copy_file(folder.path / "out" / "out_d.xye", again.path / "out_d.xye");
  CParser reload;
  // The model's parameter c plays no part in the check; only the values read from the file are
  // compared.
  ASSERT_EQ(run("par c 0\nloadData(\"out_d.xye\", TestPoly(c))", reload, again), "");
  CData* data = reload.getCurrentObject()->getData();
  ASSERT_EQ(data->getNrPoints(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(data->getValue(i), 0.8 + 2.1 * i, 1e-9) << i;
}

TEST(BuiltinLoadData, ExclusionsChangeKeptCountsAndStatistics) {
  SessionFolder folder;
  folder.write("d.xye", kLineXye);
  CParser parser;
  // excludeRange(2.5, 3.5) drops x = 3 and setMaxX(3.9) drops x = 4, so only x = 0, 1, 2 remain.
  ASSERT_EQ(run("par a 0.8\npar b 2.1\nloadData(\"d.xye\", TestPoly(a, b))\nexcludeRange(2.5, 3.5)\nsetMaxX(3.9)",
                parser, folder),
            "");
  std::unique_ptr<CMinObjList> list = parser.takeManager();
  list->countFree();
  list->prepare();
  EXPECT_EQ(list->getNobs(), 3);  // x = 0, 1, 2
  list->evalAll();
  // Kept x = 0, 1, 2: squares 0.04 + 0.01 + 1; wsq 1 + 9 + 16.
  EXPECT_NEAR(list->getSs(), 1.05, 1e-12);
  // Half of 1.05, since each square is divided by sigma^2 + 1 = 2.
  EXPECT_NEAR(list->getWss(), 0.525, 1e-12);
  EXPECT_NEAR(list->getWsq(), 26, 1e-12);
  std::vector<double> normal(3, 0.0), gradient(2, 0.0);
  list->accumulate(normal.data(), gradient.data());
  // Over x = 0, 1, 2: sum 1 = 3, sum x = 3, sum x^2 = 5.
  EXPECT_NEAR(normal[0], 3, 1e-7);   // sum 1
  EXPECT_NEAR(normal[1], 3, 1e-7);   // sum x
  EXPECT_NEAR(normal[2], 5, 1e-7);   // sum x^2
  list->writeOutput();
  std::string fit = folder.read("out/out_d.xye.fit");
  // Excluded points are left out of the ".fit" table, one line per kept point.
  EXPECT_EQ(std::count(fit.begin(), fit.end(), '\n'), 3);
}

}  // namespace
