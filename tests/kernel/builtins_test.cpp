// The built-in functions, driven through the real interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "BuiltinTestSupport.h"
#include "CException.h"
#include "CopperDebye.h"
#include "CParameter.h"
#include "myparser/CParser.h"
#include "myparser/builtins/BuiltinSupport.h"

namespace {

using builtintest::kept;
using builtintest::run;
using builtintest::SessionFolder;

// Runs a script in a throwaway folder and parser when only the kept values or the returned error
// matter.
std::string run(const std::string& script) {
  SessionFolder folder;
  CParser parser;
  return run(script, parser, folder);
}

TEST(BuiltinValues, NumbersFromIndependentDefinitions) {
  struct Row {
    const char* expr;
    double expected;
    // A tolerance of 0 demands the exact double.
    double tolerance;  // the digits the reference value is given with
  };
  const Row rows[] = {
      {"sqrt(4)", 2, 0},
      {"log(100)", 2, 0},
      {"ln(1)", 0, 0},
      {"abs(-3)", 3, 0},
      {"exp(0)", 1, 0},
      {"gamma(5)", 24, 1e-12},                 // 4!
      {"gamma(0.5)", 1.7724538509055159, 1e-12},  // sqrt(pi)
      {"erf(1)", 0.8427007929497149, 1e-12},     // A&S 7.1, Table 7.1
      {"erfc(1)", 0.1572992070502851, 1e-12},    // 1 - erf(1)
      {"gammainc(1, 1)", 0.36787944117144233, 1e-12},  // Gamma(1, x) = exp(-x)
      {"gammainc(2, 1)", 0.7357588823428847, 1e-12},   // Gamma(2, x) = (x + 1) exp(-x)
      {"gammainc(1, 0)", 1, 1e-12},                    // Gamma(1)
      {"Laue(2.9)", 1, 0},
      {"Laue(75)", 4, 0},
      {"Laue(149)", 10, 0},
      {"Laue(150)", 9, 0},
      {"Laue(225)", 14, 0},
      // Debye B of copper, D1 by midpoint quadrature of t/(e^t - 1) in Python: 0.4672331396
      {"BisoDebye(343, 293, \"cu\")", 0.467233, 1e-6},
      {"BisoDebye(343, 293, \"CU\")", 0.467233, 1e-6},
      // T = 0: Theta 0.25 C1 C2 / (M Theta^2 C3) / 2 for Theta 343, M(Cu) 63.546
      {"BisoDebye(343, 0, \"Cu\")", 0.1317916956, 1e-9},
      {"atoi(\"42abc\")", 42, 0},
      {"atoi(\"abc\")", 0, 0},
  };
  // Each expression runs as its own one-line script through keep(), which must leave exactly one
  // number in kept.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expr);
    ASSERT_EQ(run(std::string("keep(") + r.expr + ")"), "");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<double>(kept[0]));
    EXPECT_NEAR(std::get<double>(kept[0]), r.expected, r.tolerance);
  }
}

TEST(BuiltinValues, BisoUrbanfccMeetsTheDebyeBOfABulkCrystal) {
  // One sound velocity for every branch and a crystal too large for surface terms: the elastic
  // model is a Debye solid, and at high temperature its B is the Debye formula's.
  using namespace varn::test::copper;
  const ElasticCrystal c = bulkCrystal();
  for (double temperatureK : kHighTemperaturesK) {
    char script[256];
    // %.17g prints each double with enough digits to read back the same value.
    std::snprintf(script, sizeof script, "keep(BisoUrbanfcc(%.17g, \"cu\", 0, %.17g, %.17g, %.17g, %.17g, %.17g))",
                  temperatureK, c.natoms, c.dNm, c.boxNm, c.clMps, c.clOverCt);
    SCOPED_TRACE(script);
    ASSERT_EQ(run(script), "");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<double>(kept[0]));
    const double debye = debyeBA2(kDebyeK, temperatureK, kWeight);
    // The kept value is multiplied by 100 to compare in the Debye formula's units. The allowed
    // error is relative to the Debye value.
    EXPECT_NEAR(100.0 * std::get<double>(kept[0]), debye, kDebyeLimitRelative * debye);  // nm^2 to A^2
  }
}

TEST(BuiltinValues, LaueTableAgainstItsRanges) {
  // Every space group of each class; trigonal groups alternate between classes 9 and 10.
  struct Row {
    int first, last, laue;
  };
  // The trigonal rows from 149 to 167 are listed one small range at a time because the class
  // changes back and forth.
  const Row rows[] = {{1, 2, 1},       {3, 15, 2},      {16, 74, 3},     {75, 88, 4},     {89, 142, 5},
                      {143, 148, 8},   {149, 149, 10},  {150, 150, 9},   {151, 151, 10},  {152, 152, 9},
                      {153, 153, 10},  {154, 156, 9},   {157, 157, 10},  {158, 158, 9},   {159, 159, 10},
                      {160, 161, 9},   {162, 163, 10},  {164, 167, 9},   {168, 176, 11},  {177, 194, 12},
                      {195, 206, 13},  {207, 230, 14}};
  for (const Row& r : rows) {
    // The table is called directly, not through a script; the Laue built-in is tested on top of it
    // in the value and error rows.
    for (int n = r.first; n <= r.last; ++n) EXPECT_EQ(builtins::laueClass(n), r.laue) << n;
  }
  // Outside 1..230 the table gives 0, while the Laue built-in reports an out-of-range error for
  // the same numbers.
  EXPECT_EQ(builtins::laueClass(0), 0);
  EXPECT_EQ(builtins::laueClass(231), 0);
}

TEST(BuiltinValues, Texts) {
  struct Row {
    const char* expr;
    const char* expected;
  };
  // Every expected result is a string, and the holds_alternative check below demands it.
  const Row rows[] = {
      {"ftoa(1/3)", "0.3333333333"},  // ten significant digits
      {"ftoa(0.1)", "0.1"},
      {"ftoa(1e20)", "1e+20"},
      {"itoa(-2.7)", "-2"},           // truncated toward zero
      {"itoa(2.7)", "2"},
      {"strcat(\"ab\", \"cd\")", "abcd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expr);
    ASSERT_EQ(run(std::string("keep(") + r.expr + ")"), "");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<std::string>(kept[0]));
    EXPECT_EQ(std::get<std::string>(kept[0]), r.expected);
  }
  // Joins of any length: no fixed buffer.
  std::string longText(1000, 'x');
  ASSERT_EQ(run("keep(strcat(\"" + longText + "\", \"" + longText + "\"))"), "");
  EXPECT_EQ(std::get<std::string>(kept.at(0)), longText + longText);
}

TEST(BuiltinErrors, MessagesOfTheEdgeCases) {
  struct Row {
    const char* script;
    const char* error;
  };
  // Every script is one line, hence "(1)". The whole message is compared, not just a prefix.
  const Row rows[] = {
      {"x = sqrt(4, 5)", "(1) error calling sqrt: expected 1 arg."},
      {"x = sqrt(\"a\")", "(1) error calling sqrt: expected parameter"},
      {"x = gammainc(1)", "(1) error calling gammainc: expected 2 arg."},
      {"x = gammainc(1, \"a\")", "(1) error calling gammainc: expected parameter"},
      {"x = strcat(\"a\", 1)", "(1) error calling strcat: args should be strings!"},
      {"x = atoi(3)", "(1) error calling atoi: arg must be string"},
      {"x = itoa()", "(1) error calling itoa: expected 1 arg."},
      {"x = BisoDebye(1, 2)", "(1) error calling BisoDebye: DebyeB: expected 3 args"},
      {"x = BisoDebye(\"a\", 2, \"cu\")", "(1) error calling BisoDebye: expected parameter"},
      {"x = BisoUrbanfcc(1)",
       "(1) error calling BisoUrbanfcc: BisoUrbanfcc: expected 8 args (T, atom, acel, Natoms, Dave, boxsize, cl, "
       "clonct)"},
      {"setMinX(10)", "(1) error calling setMinX: cannot set limits before loading the data."},
      {"setMaxX(10)", "(1) error calling setMaxX: cannot set limits before loading the data."},
      {"setDStep(0.01)", "(1) error calling setDStep: minObj not defined."},
      {"excludeRange(1, 2)", "(1) error calling excludeRange: cannot set excluded ranges before loading the data."},
      {"x = getMinX(1)", "(1) error calling getMinX: expected 0 arg."},
      {"setPriority()", "(1) error calling setPriority: expected 1 arg."},
      {"setPriority(\"high\")", "(1) error calling setPriority: expected parameter"},
      {"setPriority(9)", ""},  // not a priority class: nothing changes
      // No data yet: the switches and readers report instead of reading nothing.
      {"x = getMinX()", "(1) error calling getMinX: minObj not defined."},
      {"x = getMaxX()", "(1) error calling getMaxX: minObj not defined."},
      {"x = getVal(0)", "(1) error calling getVal: minObj not defined."},
      {"disableFileFit()", "(1) error calling disableFileFit: minObj not defined."},
      {"disableMighell()", "(1) error calling disableMighell: minObj not defined."},
      // GSL domain errors are script errors, not the end of the kernel.
      {"x = gamma(-1)", "(1) error calling gamma: input domain error"},
      {"x = gammainc(-1, -1)", "(1) error calling gammainc: input domain error"},
      // A handler never claims a result it did not push.
      {"x = Laue(0)", "(1) error calling Laue: space group 0 out of range (1 to 230)"},
      {"x = Laue(231)", "(1) error calling Laue: space group 231 out of range (1 to 230)"},
      {"x = BisoDebye(343, 293, \"Xx\")", "(1) error calling BisoDebye: atomic type not recognised: Xx"},
      {"x = BisoDebye(343, 293, \"one\")", "(1) error calling BisoDebye: atomic type not recognised: one"},
      {"x = BisoDebye(343, 293, 5)", "(1) error calling BisoDebye: atom should be a string (element symbol)"},
      {"x = BisoUrbanfcc(300, \"\", 0, 1, 1, 1, 1, 1)",
       "(1) error calling BisoUrbanfcc: atomic type not recognised: "},
  };
  // A row with an empty error expects the script to run without one.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    EXPECT_EQ(run(r.script), r.error);
  }
}

TEST(BuiltinPrint, ParameterBlankAndNumber) {
  SessionFolder folder;
  CParser parser;
  testing::internal::CaptureStdout();
  // print writes its arguments one after another with no separator and ends with a newline. So the
  // first call gives the parameter's line followed by " " and "2.000000". The "!" before f makes
  // it print as fixed.
  std::string error = run("par a 1.5 min 0 max 3\nprint(a, \" \", 2)\npar !f 2\nprint(f)", parser, folder);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "");
  EXPECT_NE(out.find("parameter a: 1.500000 min 0.000000 max 3.000000 err 0.000000 2.000000\n"), std::string::npos)
      << out;
  // With no min or max given, f prints with these wide default bounds.
  EXPECT_NE(out.find("parameter f: 2.000000 min -340282346638528859811704183484516925440.000000 max "
                     "340282346638528859811704183484516925440.000000 err 0.000000 fixed"),
            std::string::npos)
      << out;
}

}  // namespace
