// The interpreter on script fragments: values by precedence and associativity, and every
// script error with its exact text and line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParserTestSupport.h"

using parsertest::probed;
using parsertest::ScriptRun;

// Each row runs as its own script, and SCOPED_TRACE names the row in any failure message.
TEST(ParserValues, ExpressionsByPrecedenceAndAssociativity) {
  struct Row { const char* name; const char* script; double expected; };
  // Expected values are the arithmetic of the written grouping.
  const Row rows[] = {
      {"power is right-associative", "x = 2^3^2", 512},          // 2^(3^2)
      {"negation binds looser than power", "x = -2^2", -4},      // -(2^2)
      {"difference is left-associative", "x = 1-2-3", -4},       // (1-2)-3
      {"quotient is left-associative", "x = 8/4/2", 1},          // (8/4)/2
      {"negated right operand", "x = 2*-3", -6},
      {"negation binds tighter than product", "x = -2*3", -6},
      {"product before sum", "x = 1+2*3", 7},
      {"parentheses", "x = (1+2)*3", 9},
      {"power before product", "x = 2*3^2", 18},
      {"variables", "a = 3\nb = a*a\nx = b-a", 6},
      {"parameter counts as its value", "par p 2.5\nx = p*2", 5},
      {"negated parameter", "par p 2.5\nx = -p", -2.5},
      {"number forms", "x = .5 + 1. + 1e1 + 2E-1", 11.7},
      {"comments between tokens", "x = 1 /* a */ + // b\n 2", 3},
      {"built-in call inside an expression", "x = 1 + sqrt(4)*log(100)", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The script must leave its result in x, and the appended probe(x) records one entry per
    // argument, so exactly one entry is expected. For "a = 3\nb = a*a\nx = b-a" that entry is 9 -
    // 3 = 6.
    ScriptRun run(std::string(r.script) + "\nprobe(x)");
    // An ASSERT failure returns from the whole test, so a row with a script error ends the loop
    // and leaves the later rows unchecked.
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(probed().size(), 1u);
    // Kind 2 is a number. A parameter used in an expression, such as p in "x = p*2", has been
    // reduced to its value, so x still probes as a number (5).
    EXPECT_EQ(probed()[0].kind, 2);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which the "number forms" row needs:
    // .5 + 1. + 1e1 + 2E-1 gives 11.7 only up to rounding.
    EXPECT_DOUBLE_EQ(probed()[0].number, r.expected);
  }
}

TEST(ParserValues, IeeeResultsWithoutError) {
  // Division by zero and a fractional power of a negative base must not raise a script error. The
  // expected results are 1/0 = +inf, -1/0 = -inf and (-1)^0.5 = NaN.
  ScriptRun run("probe(1/0, -1/0, (-1)^0.5)");
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(probed().size(), 3u);
  EXPECT_EQ(probed()[0].number, std::numeric_limits<double>::infinity());
  EXPECT_EQ(probed()[1].number, -std::numeric_limits<double>::infinity());
  // NaN compares unequal to everything, itself included, so std::isnan is used instead of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(probed()[2].number));
}

// Each row gives the full message the run reports, with its line in parentheses, and the start of
// what was printed on the console. The console column checks that lines printed before the error,
// such as the "')'expected" warning, come first.
TEST(ParserErrors, TextsAndLines) {
  struct Row { const char* name; const char* script; const char* error; const char* consoleStart; };
  const Row rows[] = {
      // Operand faults: an operator without its operand ends in the expression error.
      {"negation without operand", "x = -)", "(1) error assignment: expression error", "(1) error: "},
      {"sum without right operand", "x = 1+)", "(1) error assignment: expression error", "(1) error: "},
      {"power without right operand", "x = 2^", "(1) error assignment: expression error", "(1) error: "},
      {"negation of nothing at the end", "x = -", "(1) error assignment: expression error", "(1) error: "},
      {"unclosed parenthesis warns first", "x = (1 + 2",
       "(1) error assignment: expression error", "(1) warning: ')'expected\n(1) error: "},
      {"statement cannot start with ';'", "a = 1;", "(1) error token not recognised!!", "59\n(1) error: "},
      {"undeclared variable", "x = y", "(1) error: y: var not declared", "(1) error: y"},
      {"variable never assigned", "x = x", "(1) error: x: var not initialized", "(1) error: x"},
      {"string operand", "t = \"s\"\nx = t + 1", "(2) error type mismatch", "(2) error: "},
      {"string negated", "t = \"s\"\nx = -t", "(2) error type mismatch", "(2) error: "},
      {"redeclared parameter", "par a 1\npar a 2", "(2) error par expected", "(2) error: "},
      {"par without a name", "par 1", "(1) error par expected", "(1) error: "},
      {"fixed marker before at sign", "par !@ 1", "(1) error par expected", "(1) error: "},
      {"equals after a declared name", "par x = 3", "(1) error expr error: x", "(1) error: "},
      {"no value", "par x )", "(1) error expr error: x", "(1) error: "},
      {"bad limit", "par x 1 min )", "(1) error expr error: min", "(1) error: "},
      {"bad step", "par x 1 step", "(1) error expr error: step", "(1) error: "},
      {"assignment to a parameter variable", "par a 1\np = a\np = 1", "(3) error par=...", "(3) error: "},
      {"assignment to a declared parameter", "par a 1\na = 2", "(2) error par=...", "(2) error: "},
      {"name alone", "x 1", "(1) error expected '='", "(1) error: "},
      {"call without parentheses", "probe 1", "(1) error args expected", "(1) error: "},
      {"argument list not closed", "probe(1", "(1) error ')' expected", "(1) error: "},
      {"empty argument", "probe(1,)", "(1) error expr error: args", "(1) error: "},
      {"undeclared name alone as argument", "probe(q)", "(1) error expr error: q", "(1) error: "},
      {"undeclared name alone as a built-in's argument", "x = sqrt(q)", "(1) error expr error: q", "(1) error: "},
      {"argument count of a built-in", "x = sqrt(1, 2)", "(1) error calling sqrt: expected 1 arg.", "(1) error: "},
      {"argument kind of a built-in", "x = 1\ny = sqrt(\"a\")", "(2) error calling sqrt: expected parameter",
       "(2) error: "},
      {"defining expression without ';'", "par a 1\npar c := 2*a", "(2) error expected ';'", "(2) error: "},
      {"empty defining expression", "par c := ;", "(1) error expr error: param :=", "(1) error: "},
      {"scanner error", "x = 1\n\n \x01", "(3) error invalid control char", "(3) error: "},
      {"unfinished string", "x = \"abc\ny = 1", "(1) error unfinished string", "(1) error: "},
      {"error after a multi-line comment", "/*\n\n*/ x = )", "(3) error assignment: expression error",
       "(3) error: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRun run(r.script);
    EXPECT_EQ(run.error, r.error);
    // Only the first consoleStart.size() bytes are compared, so the rest of the console may vary.
    // On a mismatch the whole console is printed.
    EXPECT_EQ(run.console.substr(0, std::string(r.consoleStart).size()), r.consoleStart) << run.console;
  }
}

TEST(ParserErrors, LineOffsetOfAPrefixedConstantFile) {
  // Three prefix lines: the user's first line is line 1.
  ScriptRun run("c1 = 1\nc2 = 2\nc3 = 3\nx = )", 3);
  EXPECT_EQ(run.error, "(1) error assignment: expression error");
  EXPECT_EQ(run.console, "(1) error: assignment: expression error\n");
}

TEST(ParserErrors, LongNamesWorkOrFailCleanly) {
  // A 20000-byte name must work as an assigned variable. When undeclared, it must appear whole,
  // not cut short, in the error message.
  const std::string longName(20000, 'v');
  ScriptRun ok(longName + " = 4\nprobe(" + longName + ")");
  ASSERT_EQ(ok.error, "");
  EXPECT_EQ(probed()[0].number, 4.0);
  ScriptRun missing("x = " + longName);
  EXPECT_EQ(missing.error, "(1) error: " + longName + ": var not declared");
}

TEST(ParserErrors, DeepNestingEndsInAScriptError) {
  struct Row { const char* name; std::string script; const char* error; };
  const int deep = 100000;  // far beyond any stack the interpreter could recurse through
  // The 100000-level rows must end in the nesting error instead of a crash, and 200 levels must
  // still evaluate without error. None of the deep rows closes its groups, yet the expected error
  // is the nesting one, not a missing ')'.
  const Row rows[] = {
      {"parentheses", "x = " + std::string(deep, '(') + "1", "(1) error expression nested too deeply"},
      {"negations", "x = " + std::string(deep, '-') + "1", "(1) error expression nested too deeply"},
      {"calls", "x = " + [&] { std::string s; for (int i = 0; i < deep; ++i) s += "two("; return s; }(),
       "(1) error expression nested too deeply"},
      {"moderate nesting works", "x = " + std::string(200, '(') + "1" + std::string(200, ')'), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The ScriptRun is a temporary, and only its error text is read.
    EXPECT_EQ(ScriptRun(r.script).error, r.error);
  }
}

TEST(ParserStrings, VariableKeepsItsTextWhenHandlersTakeIt) {
  // The handler takes (and releases) its copy each time; the variable stays valid.
  const std::string longText(9000, 's');
  // The C++ "\\t" reaches the script as a backslash and a t, and the expected result shows it
  // turned into a tab. probe(t) twice and probe(u, "\t") record 1 + 1 + 2 = 4 entries, the first
  // three the 9000-byte text from t and from its copy u.
  ScriptRun run("t = \"" + longText + "\"\nprobe(t)\nprobe(t)\nu = t\nprobe(u, \"\\t\")");
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(probed().size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probed()[i].text, longText);
  EXPECT_EQ(probed()[3].text, "\t");
}

namespace {

// Records what a handler sees of the arguments (1, "a", p) through the IParser operations.
struct ArgumentWalk {
  // Every field the test checks starts at a value other than the one it expects, so a handler that
  // never ran cannot pass. For example, newFunction starts at the non-null address 1 and must be
  // set to null by getNewFunction.
  bool isString1 = false, isString0After = false, stringOfNumberIsNull = false;
  bool strictNumberOfParam = true, looseNumberOfParam = false, outOfRangeFalse = false;
  double first = 0.0;
  int countAfterFirst = -1;
  std::string text;
  CParameter* param = nullptr;
  IFunction* newFunction = reinterpret_cast<IFunction*>(1);
};
// Handlers are plain functions that receive only the IParser, so walkArguments keeps what it sees
// in this global for the test to read after parse returns.
ArgumentWalk walk;

int walkArguments(IParser* p) {
  walk.isString1 = p->isString(1);
  // With three arguments the valid indices are 0 to 2. Index 3 and index -1 must answer false to
  // every kind query.
  walk.outOfRangeFalse = !p->isNumber(3, false) && !p->isNil(-1) && !p->isString(3);
  // The order of calls matters here. getNumber(0) takes the number off the front, so the count
  // drops from 3 to 2 and "a" becomes argument 0, which the next queries rely on.
  walk.first = p->getNumber(0);
  walk.countAfterFirst = p->getNrArgs();
  walk.isString0After = p->isString(0);
  // getString hands over a new[] buffer, so unique_ptr<char[]> frees it. Taking "a" moves p to
  // index 0.
  std::unique_ptr<char[]> text{p->getString(0)};
  walk.text = text ? text.get() : "";
  // With p now at index 0, the test expects it to fail the strict number check, pass the loose
  // one, and come back from getParameter as the parameter named "p".
  walk.strictNumberOfParam = p->isNumber(0, true);
  walk.looseNumberOfParam = p->isNumber(0, false);
  walk.param = p->getParameter(0);
  walk.newFunction = p->getNewFunction();
  return 0;
}

// Takes its arguments from the back as parameters; returns how many it got, in order taken.
std::vector<CParameter*> fromBack;
// getParameter removes the argument it takes, so the loop ends when the count reaches zero. Taking
// index getNrArgs()-1 each time collects the arguments in reverse order.
int takeFromBack(IParser* p) {
  while (p->getNrArgs() > 0) fromBack.push_back(p->getParameter(p->getNrArgs() - 1));
  return 0;
}

// getString on a number: null, and the number is gone.
bool stringOfNumberNull = false;
int stringOfNumber(IParser* p) {
  std::unique_ptr<char[]> text{p->getString(0)};
  // Both conditions must hold: no text for a number, and the number consumed, leaving zero
  // arguments.
  stringOfNumberNull = !text && p->getNrArgs() == 0;
  return 0;
}

// Fails with a message built at run time and freed before the call ends.
int failWithBuiltMessage(IParser* p) {
  // For fail(1, 2) the count is 2, giving "bad value 2". message is destroyed when the handler
  // returns, yet the expected error still carries its text.
  std::string message = "bad value " + std::to_string(p->getNrArgs());
  // setError() marks the call as failed and returns the object the message is pushed onto. The 1
  // returned matches the one string pushed.
  p->setError()->pushString(message.c_str());
  return 1;
}

int failWithoutMessage(IParser* p) {
  // With no message pushed, the reported error reads just "calling silent".
  p->setError();
  return 0;
}

// Pushes a new[] result text that the interpreter adopts.
int makeText(IParser* p) {
  char* text = new char[4]{'a', 'b', 'c', '\0'};
  // The buffer is handed over as it is, so this handler neither copies nor frees it. The script
  // later reads it back as "abc".
  p->pushString(text);
  return 1;
}

// Says it pushed a value but did not.
int claimsAValue(IParser*) { return 1; }

}  // namespace

TEST(ParserInterface, ArgumentOperationsOnOneCall) {
  CParser parser;
  parser.registerFunction("walk", walkArguments);
  // stdout is captured and the result dropped only to keep the interpreter's console out of the
  // test log. Each capture must be ended before another starts.
  testing::internal::CaptureStdout();
  // The arguments are a number, a string and the declared parameter p, in the index order
  // walkArguments queries.
  parser.parse("par p 4\nwalk(1, \"a\", p)");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(walk.isString1);
  EXPECT_TRUE(walk.outOfRangeFalse);
  EXPECT_EQ(walk.first, 1.0);
  EXPECT_EQ(walk.countAfterFirst, 2);
  EXPECT_TRUE(walk.isString0After);
  EXPECT_EQ(walk.text, "a");
  EXPECT_FALSE(walk.strictNumberOfParam);
  EXPECT_TRUE(walk.looseNumberOfParam);
  ASSERT_NE(walk.param, nullptr);
  EXPECT_STREQ(walk.param->getName(), "p");
  EXPECT_EQ(walk.newFunction, nullptr);  // inside a built-in handler
}

TEST(ParserInterface, TakingFromTheBackReversesAndNumbersBecomeFixedAnonymousParameters) {
  CParser parser;
  parser.registerFunction("back", takeFromBack);
  parser.registerFunction("strnum", stringOfNumber);
  fromBack.clear();
  testing::internal::CaptureStdout();
  // back(2.5, p, 2.5) takes the last 2.5, then p, then the first 2.5. strnum(3) runs in the same
  // parse, so its global is set once parse returns.
  parser.parse("par p 4\nback(2.5, p, 2.5)\nstrnum(3)");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(fromBack.size(), 3u);
  EXPECT_STREQ(fromBack[1]->getName(), "p");
  EXPECT_STREQ(fromBack[0]->getName(), ":noname:0");  // the last argument is taken first
  EXPECT_STREQ(fromBack[2]->getName(), ":noname:1");
  for (CParameter* anonymous : {fromBack[0], fromBack[2]}) {
    EXPECT_EQ(anonymous->getValue(), 2.5);
    EXPECT_TRUE(anonymous->isFixed());
  }
  EXPECT_TRUE(stringOfNumberNull);
  // All three parameters belong to the manager: p first, then the two anonymous ones.
  EXPECT_EQ(parser.getManager()->parameters.size(), 3u);
}

TEST(ParserInterface, HandlerResultsAndFailures) {
  // firstKind -1 marks rows that check only the error. The other rows also check the kind and text
  // of the first probed entry.
  struct Row { const char* name; const char* script; const char* error; int firstKind; const char* firstText; };
  const Row rows[] = {
      {"message built and freed by the handler", "fail(1, 2)", "(1) error calling fail: bad value 2", -1, ""},
      {"error flag without a message", "silent()", "(1) error calling silent", -1, ""},
      {"adopted result text", "t = text()\nprobe(t)", "", 3, "abc"},
      // Its argument 5 is dropped, not taken for the value.
      {"a claimed value that is not there is nil", "probe(claims(5), 1)", "", 1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh parser per row, with the same five handlers, so every row starts from the same
    // registrations.
    CParser parser;
    parser.registerFunction("fail", failWithBuiltMessage);
    parser.registerFunction("silent", failWithoutMessage);
    parser.registerFunction("text", makeText);
    parser.registerFunction("claims", claimsAValue);
    parser.registerFunction("probe", parsertest::probe);
    probed().clear();
    std::string error;
    testing::internal::CaptureStdout();
    // parse reports a script error by throwing CException. A row without one leaves error empty.
    try {
      parser.parse(r.script);
    } catch (const CException& e) {
      error = e.getMessage();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, r.error);
    if (r.firstKind < 0) continue;
    ASSERT_FALSE(probed().empty());
    EXPECT_EQ(probed()[0].kind, r.firstKind);
    EXPECT_EQ(probed()[0].text, r.firstText);
  }
}

TEST(ParserInterface, RegistrationKeepsTheFirstHandler) {
  // registerFunction answers 0 for a new name and 1 for a name already taken, and the first
  // handler stays in place. unregisterFunction answers 1 for an unknown name.
  CParser parser;
  EXPECT_EQ(parser.registerFunction("f", parsertest::two), 0);
  EXPECT_EQ(parser.registerFunction("f", parsertest::probe), 1);
  EXPECT_EQ(parser.unregisterFunction("g"), 1);
  parser.registerFunction("probe", parsertest::probe);
  probed().clear();
  testing::internal::CaptureStdout();
  parser.parse("probe(f())");  // still two(): pushes 2
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(probed().size(), 1u);
  EXPECT_EQ(probed()[0].number, 2.0);
  // f is removed before the keyword line is read, so only the built-ins and probe remain. Byte
  // order puts capitalised names such as BisoDebye and Laue ahead of the lowercase ones, and every
  // name is followed by a space.
  EXPECT_EQ(parser.unregisterFunction("f"), 0);
  // The 40 built-ins and probe, in byte order.
  EXPECT_EQ(parser.getKeywordLine(),
            "BisoDebye BisoUrbanfcc Laue abs acos asin atan atoi cos cosh disableFileFit disableFileOut "
            "disableMighell enableFileFit enableFileOut erf erfc excludeRange exp ftoa gamma gammainc getMaxX "
            "getMinX getVal itoa ln loadData log print probe setDStep setMaxX setMinX setPriority sin sinh sqrt "
            "strcat tan tanh ");
  // clearFunctions answers 0 and removes the built-ins as well, leaving an empty keyword line.
  EXPECT_EQ(parser.clearFunctions(), 0);
  EXPECT_EQ(parser.getKeywordLine(), "");
}

TEST(ParserInterface, FunctionsWinOverVariables) {
  // 'two' is a function: 'two = 1' reads as a call without its argument list.
  ScriptRun run("two = 1");
  EXPECT_EQ(run.error, "(1) error args expected");
}
