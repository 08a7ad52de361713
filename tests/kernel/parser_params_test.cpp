// Parameters declared by scripts: values, markers, limits, steps, and defining expressions
// evaluated by fparser over script variables and parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "ParserTestSupport.h"

using parsertest::ScriptRun;

TEST(ParserParameters, DeclarationsWithMarkersLimitsAndSteps) {
  struct Row {
    const char* name;
    const char* script;
    const char* param;
    double value;
    bool fixed;
    double min, max, step;
  };
  const Row rows[] = {
      {"free", "par a 1.5", "a", 1.5, false, -kUnset, kUnset, kUnset},
      {"fixed", "par !b 2", "b", 2, true, -kUnset, kUnset, kUnset},
      {"second of a list with limits and step", "par a 1, b 2 min 0 max 5 step 0.01", "b", 2, false, 0, 5, 0.01},
      {"first of that list", "par a 1, b 2 min 0 max 5 step 0.01", "a", 1, false, -kUnset, kUnset, kUnset},
      {"colon before the value is ignored", "par x: 3", "x", 3, false, -kUnset, kUnset, kUnset},
      {"value as an expression", "y = 4\npar a y/2 + 2*3", "a", 8, false, -kUnset, kUnset, kUnset},
      {"max clamps the value", "par a 7 min 0 max 5", "a", 5, false, 0, 5, kUnset},
      {"the last limit counts", "par a 1 max 3 max 2", "a", 1, false, -kUnset, 2, kUnset},
      {"limits in any order", "par a 1 step 0.5 min -1", "a", 1, false, -1, kUnset, 0.5},
      {"anonymous", "par @ 0.5", ":noname:0", 0.5, false, -kUnset, kUnset, kUnset},
      {"limit words stay names elsewhere", "max = 3\npar b max", "b", 3, false, -kUnset, kUnset, kUnset},
      {"inline in a call", "probe(w 0.1 min 0)", "w", 0.1, false, 0, kUnset, kUnset},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun run(r.script);
    ASSERT_EQ(run.error, "");
    CParameter* p = run.param(r.param);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->getValue(), r.value);
    EXPECT_EQ(p->isFixed() == 1, r.fixed);
    EXPECT_EQ(p->getMin(), r.min);
    EXPECT_EQ(p->getMax(), r.max);
    EXPECT_EQ(p->getStep(), r.step);
  }
}

TEST(ParserParameters, ManagerOwnsThemInDeclarationOrder) {
  ScriptRun run("par a 1, !b 2\nprobe(c 3, 4)\npar @ 5");
  ASSERT_EQ(run.error, "");
  std::vector<std::string> names;
  for (const auto& p : run.parser->getManager()->parameters) names.push_back(p->getName());
  // The number 4 taken by probe as a number stays a number: no parameter.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", ":noname:0"}));
}

TEST(ParserDefiningExpressions, VariablesAreConstantsAndParametersFollow) {
  // c = 2*a + b with b a script variable (fixed at 3 when declared) and a a parameter.
  ScriptRun run("par a 2\nb = 3\npar c := 2*a + b;\nb = 100");
  ASSERT_EQ(run.error, "");
  CParameter* a = run.param("a");
  CParameter* c = run.param("c");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isReference());
  EXPECT_TRUE(c->isFixed());
  EXPECT_STREQ(c->getRef(), " 2*a + b");
  EXPECT_DOUBLE_EQ(c->getValue(), 7);  // 2*2 + 3
  a->setValue(5);
  EXPECT_DOUBLE_EQ(c->getValue(), 13);  // 2*5 + 3: b stays 3
  a->setErr(0.1);
  EXPECT_NEAR(c->evalerror(), 0.2, 1e-9);  // d(2a)/da * 0.1; forward difference of a linear form
}

TEST(ParserDefiningExpressions, Forms) {
  struct Row { const char* name; const char* script; double value; double valueAfterA; const char* console; };
  const Row rows[] = {
      {"no names prints the value", "par a 1\npar d := 3;", 3, 3, "3.000000\n"},
      {"colon and equals apart", "par a 2\npar c : = 3*a;", 6, 15, ""},
      {"one parameter under two names", "par a 2\np = a\npar c := a + p;", 4, 10, ""},
      {"fparser's own functions", "par a 2\npar c := sqrt(a*a) + exp(0);", 3, 6, ""},
      // Inside a defining expression fparser decides: its log is the natural one, while the
      // script's built-in log is base 10. ln(100) = 4.605170185988092, ln(5) = 1.6094379124341003
      {"log is fparser's", "par a 100\npar c := log(a);", 4.605170185988092, 1.6094379124341003, ""},
      {"limits after the semicolon", "par a 2\npar c := a; min 0", 2, 5, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun run(r.script);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.console, r.console);
    CParameter* c = run.param(std::string(r.script).find("par d") != std::string::npos ? "d" : "c");
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->getValue(), r.value);
    run.param("a")->setValue(5);
    EXPECT_DOUBLE_EQ(c->getValue(), r.valueAfterA);
  }
}

TEST(ParserDefiningExpressions, RefusedWithAScriptError) {
  struct Row { const char* name; const char* script; const char* error; };
  const Row rows[] = {
      // Accepting it would make every evaluation of c recurse without end.
      {"refers to itself", "par c := 2*c;", "(1) error expr error: param := c refers to itself in ' 2*c'"},
      // fparser cannot read these: accepting them would freeze c at the declared value for ever.
      {"a script function fparser does not know", "par a 1\npar c := two()*a;",
       "(2) error expr error: param := cannot read ' two()*a': "},
      {"a comment inside", "par a 1\npar c := 2 /* x */ * a;", "(2) error expr error: param := cannot read ' 2 /* x */ * a': "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun run(r.script);
    EXPECT_EQ(run.error.substr(0, std::string(r.error).size()), r.error) << run.error;
  }
}
