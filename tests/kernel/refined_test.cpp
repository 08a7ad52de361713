// The refined script: the parsed text with the values of free parameters replaced, with and
// without esds, and the round trip parse -> refine -> parse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "ParserTestSupport.h"

using parsertest::ScriptRun;

namespace {

// The "%e" text of v read back: what a refined script holds for v.
double printed(double v) {
  // 64 bytes is far more than any "%e" text of a double needs. "%e" keeps six digits after the
  // point, so 1.23456789012 prints as "1.234568e+00" and reads back as 1.234568.
  char text[64];
  std::snprintf(text, sizeof text, "%e", v);
  return std::strtod(text, nullptr);
}

}  // namespace

TEST(RefinedScript, ValuesAndEsdsInPlace) {
  // A Set gives a parameter's refined value and esd. without and with are the texts refinedScript
  // must return without and with esds.
  struct Set { const char* param; double value; double esd; };
  struct Row {
    const char* name;
    const char* script;
    std::vector<Set> sets;
    const char* without;
    const char* with;
  };
  // Only the value text after a free parameter's name is replaced, and the blanks, limits and
  // comments around it are kept. The fixed !b keeps "2" although forced to 3, and the 2.5 in
  // probe(2.5) has no declaration to rewrite.
  const Row rows[] = {
      {"free with a limit", "par a 1.5 min 0", {{"a", 1.25, 0.01}}, "par a 1.250000e+00 min 0",
       "par a 1.250000e+00/+ esd: 1.000000e-02 +/ min 0"},
      {"fixed stays as written", "par !b 2", {{"b", 3, 0.5}}, "par !b 2", "par !b 2"},
      {"reference gets its value and esd after the name", "par !a 1\npar c := 2*a;", {{"c", 0, 0.25}},
       "par !a 1\npar c := 2*a;", "par !a 1\npar c/+ 2.000000e+00,  esd: 2.500000e-01 +/ := 2*a;"},
      {"two declarations on one line", "par a 1, b 2", {{"a", 3, 0}, {"b", 4, 0}},
       "par a 3.000000e+00, b 4.000000e+00",
       "par a 3.000000e+00/+ esd: 0.000000e+00 +/, b 4.000000e+00/+ esd: 0.000000e+00 +/"},
      {"inline in a call", "probe(w 0.1)", {{"w", 0.2, 0}}, "probe(w 2.000000e-01)",
       "probe(w 2.000000e-01/+ esd: 0.000000e+00 +/)"},
      {"several blanks before the value", "par a   1.5   min 0", {{"a", 2, 0}}, "par a   2.000000e+00   min 0",
       "par a   2.000000e+00/+ esd: 0.000000e+00 +/   min 0"},
      {"at sign written right before its value", "probe(@0.5)", {{":noname:0", 0.25, 0}}, "probe(@2.500000e-01)",
       "probe(@2.500000e-01/+ esd: 0.000000e+00 +/)"},
      {"colon form", "par x:3", {{"x", 4, 0}}, "par x:4.000000e+00", "par x:4.000000e+00/+ esd: 0.000000e+00 +/"},
      {"expression value and trailing comment", "par a 2*3 // six\nx = 1", {{"a", 5, 0}},
       "par a 5.000000e+00 // six\nx = 1", "par a 5.000000e+00/+ esd: 0.000000e+00 +/ // six\nx = 1"},
      {"number turned parameter has no declaration", "probe(2.5)\npar a 1", {{"a", 2, 0}},
       "probe(2.5)\npar a 2.000000e+00", "probe(2.5)\npar a 2.000000e+00/+ esd: 0.000000e+00 +/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun run(r.script);
    ASSERT_EQ(run.error, "");
    for (const Set& s : r.sets) {
      CParameter* p = run.param(s.param);
      ASSERT_NE(p, nullptr) << s.param;
      // A reference such as c := 2*a takes its value from its definition, so only its esd is set.
      // The written 2.000000e+00 is 2*1.
      if (p->isNotReference()) p->forceValue(s.value);
      p->setErr(s.esd);
    }
    EXPECT_EQ(run.parser->refinedScript(r.script, false), r.without);
    EXPECT_EQ(run.parser->refinedScript(r.script, true), r.with);
  }
}

TEST(RefinedScript, ReadsBackToTheSameValues) {
  // The script covers the declaration forms the writer handles: a limit, a fixed parameter, extra
  // blanks, a reference, inline and anonymous ones in a call, and a negative value followed by a
  // block comment.
  const std::string script =
      "// a model of everything the writer touches\n"
      "par a 1.5 min 0, !b 2\n"
      "par   spaced     3 max 10 step 0.1\n"
      "k = 4\n"
      "par c := 2*a + k;\n"
      "probe(w 0.1, @0.5, x: 7)\n"
      "par e -1.5 /* neg */\n";
  ScriptRun first(script);
  ASSERT_EQ(first.error, "");
  // Values a fit might leave: not representable in "%e", negative, tiny.
  const std::map<std::string, double> refined = {
      {"a", 1.23456789012}, {"spaced", 9.87654321e-7}, {"w", -0.333333333}, {":noname:0", 12345.6789}, {"x", 7.5},
      {"e", -2.5e-300}};
  // Each refined value gets an esd of 0.001, so the with-esds text carries an esd for each of
  // them.
  for (const auto& [name, value] : refined) {
    first.param(name)->forceValue(value);
    first.param(name)->setErr(0.001);
  }
  for (bool withEsd : {false, true}) {
    SCOPED_TRACE(withEsd ? "with esds" : "without esds");
    const std::string text = first.parser->refinedScript(script.c_str(), withEsd);
    // The refined text is parsed as a new job. With esds, the inserted "/+ ... +/" text must read
    // back without error and without changing any value.
    ScriptRun second(text);
    ASSERT_EQ(second.error, "") << text;
    for (const auto& p : first.parser->getManager()->parameters) {
      SCOPED_TRACE(p->getName());
      CParameter* again = second.param(p->getName());
      ASSERT_NE(again, nullptr);
      const auto it = refined.find(p->getName());
      // A free parameter reads back as the number the writer printed; the others as before.
      double expected = it != refined.end() ? printed(it->second) : p->getValue();
      // c is a reference and reads back from its definition with the printed a and k = 4: 2 *
      // 1.234568 + 4 = 6.469136.
      if (p->getName() == std::string("c")) expected = 2 * printed(refined.at("a")) + 4;  // its definition
      // Exact equality requires the second parse to yield the same double that strtod gives for
      // the printed text.
      EXPECT_EQ(again->getValue(), expected);
      EXPECT_EQ(again->isFixed(), p->isFixed());
      // Limits, step and the fixed flag are not refined, so they must come back unchanged.
      EXPECT_EQ(again->getMin(), p->getMin());
      EXPECT_EQ(again->getMax(), p->getMax());
      EXPECT_EQ(again->getStep(), p->getStep());
    }
  }
}

TEST(RefinedScript, NestedAndAdjacentDeclarationsReadBackAsANewJob) {
  // A declaration inside another's value is written; the outer value stays as written, so its
  // start value comes back computed from the refined inner ones.
  struct Value { const char* param; double value; };
  struct Row {
    const char* name;
    const char* script;
    std::vector<Value> refined;  // what a fit left
    std::vector<Value> expected; // what the new job reads ("%e" of the written values)
  };
  const double b = printed(6.25);
  // In the first row, a is written as sqrt(b 6.250000e+00), so the new job computes a = 2.5 and
  // the 3 left for a is lost. In "two levels deep", d = 81 gives b = 9 and a = 3. In "fixed
  // inside", b keeps 4, so a = 2.
  const Row rows[] = {
      {"inside a built-in's argument", "par a sqrt(b 4)\npar c 2", {{"a", 3}, {"b", 6.25}, {"c", 5}},
       {{"a", std::sqrt(b)}, {"b", b}, {"c", 5}}},
      {"two levels deep", "par a sqrt(b sqrt(d 16))", {{"a", 7}, {"b", 8}, {"d", 81}},
       {{"a", std::sqrt(std::sqrt(81.0))}, {"b", std::sqrt(81.0)}, {"d", 81}}},
      {"fixed inside", "par a sqrt(!b 4), e 1", {{"a", 3}, {"e", 2}}, {{"a", 2}, {"b", 4}, {"e", 2}}},
      {"anonymous inside", "par a sqrt(@9)", {{"a", 1}, {":noname:0", 6.25}},
       {{"a", std::sqrt(b)}, {":noname:0", b}}},
      {"inside a call's inline declaration", "probe(w sqrt(v 4), x 3)", {{"w", 1}, {"v", 6.25}, {"x", 5}},
       {{"w", std::sqrt(b)}, {"v", b}, {"x", 5}}},
      {"adjacent in one statement", "par a 1, b 2,c 3", {{"a", 4}, {"b", 5}, {"c", 6}},
       {{"a", 4}, {"b", 5}, {"c", 6}}},
      {"adjacent inline", "probe(w 1,x 2)", {{"w", 0.5}, {"x", 0.25}}, {{"w", 0.5}, {"x", 0.25}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun first(r.script);
    ASSERT_EQ(first.error, "");
    // Only values are forced, with no esds, and both passes must still parse.
    for (const Value& v : r.refined) first.param(v.param)->forceValue(v.value);
    for (bool withEsd : {false, true}) {
      SCOPED_TRACE(withEsd ? "with esds" : "without esds");
      const std::string text = first.parser->refinedScript(r.script, withEsd);
      ScriptRun second(text);
      ASSERT_EQ(second.error, "") << text;
      // Equal parameter counts show that the written text neither adds nor drops a declaration.
      ASSERT_EQ(second.parser->getManager()->parameters.size(), first.parser->getManager()->parameters.size())
          << text;
      for (const Value& v : r.expected) {
        SCOPED_TRACE(v.param);
        ASSERT_NE(second.param(v.param), nullptr) << text;
        // Values computed here with std::sqrt are compared within a few units in the last place,
        // not exactly.
        EXPECT_DOUBLE_EQ(second.param(v.param)->getValue(), v.value) << text;
      }
    }
  }
}

TEST(RefinedScript, AnOuterValueLeftAsWrittenShowsItsRefinedValueBesideTheName) {
  // Because a's value is the expression sqrt(b 4), only b's number is replaced in the plain text.
  // a's refined 3 appears only with esds, after the name, in the same form a reference gets.
  ScriptRun run("par a sqrt(b 4)");
  ASSERT_EQ(run.error, "");
  run.param("a")->forceValue(3);
  run.param("a")->setErr(0.5);
  run.param("b")->forceValue(9);
  EXPECT_EQ(run.parser->refinedScript("par a sqrt(b 4)", false), "par a sqrt(b 9.000000e+00)");
  EXPECT_EQ(run.parser->refinedScript("par a sqrt(b 4)", true),
            "par a/+ 3.000000e+00,  esd: 5.000000e-01 +/ sqrt(b 9.000000e+00/+ esd: 0.000000e+00 +/)");
}
