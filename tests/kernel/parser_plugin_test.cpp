// Model classes called from scripts through real modules loaded by the plug-in registry: with
// an argument callback and without one; and the KeywordLine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IFunction.h"
#include "ModuleLoading.h"
#include "ParserTestSupport.h"
#include "ScratchFolder.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CSemaphore.h"

using parsertest::probed;

namespace {

// Shares one plug-in registry across the whole suite; each test builds its own parser on it
// through run and reads the calls reaching probe.
class PluginCalls : public testing::Test {
protected:
  // The registry holds the semaphore by reference, so the semaphore is created first here and
  // deleted last in TearDownTestSuite. The log folder is a local scratch folder that only has to
  // live while the modules load.
  static void SetUpTestSuite() {
    lock = new CSemaphore();
    lock->open("parserPluginTestMutex", 1);
    registry = new CPluginRegistry(*lock);
    const ScratchFolder logFolder("varn_parser_plugin_log");
    loadModules(*registry, {VARN_TEST_MODULE_DIR}, logFolder.path() / "log.txt");
  }
  static void TearDownTestSuite() {
    delete registry;
    delete lock;
  }

  // Runs script on a parser bound to the test modules; the error text or "".
  std::string run(const std::string& script) {
    // A fresh parser for each script, so parameters and the anonymous ":noname:" numbering start
    // over; probe is registered on it and its record cleared before parsing.
    parser = std::make_unique<CParser>(registry);
    parser->registerFunction("probe", parsertest::probe);
    probed().clear();
    return parsertest::parseCapturing(*parser, script, console);
  }

  static std::vector<std::string> parameterNames(IFunction* f) {
    std::vector<std::string> names;
    for (int i = 0; i < f->getNrParams(); ++i) names.push_back(f->getParameter(i)->getName());
    return names;
  }

  static CSemaphore* lock;
  static CPluginRegistry* registry;
  std::unique_ptr<CParser> parser;
  std::string console;
};

CSemaphore* PluginCalls::lock = nullptr;
CPluginRegistry* PluginCalls::registry = nullptr;

}  // namespace

TEST_F(PluginCalls, CallbackReadsItsArgumentsFromTheBack) {
  // The label, the parameter a, the number 2 and the inline declaration of w all go to the
  // ArgModel callback.
  ASSERT_EQ(run("par a 1\nm = ArgModel(\"lab\", a, 2, w 0.3)\nprobe(m)"), "");
  ASSERT_EQ(probed().size(), 1u);
  ASSERT_EQ(probed()[0].kind, 5);
  auto* model = static_cast<IFunction*>(probed()[0].pointer);
  // Parameter 0 is the last argument; the number 2 became a fixed anonymous parameter.
  EXPECT_EQ(parameterNames(model), (std::vector<std::string>{"w", ":noname:0", "a"}));
  EXPECT_TRUE(model->getParameter(1)->isFixed());
  EXPECT_EQ(model->getParameter(1)->getValue(), 2.0);
  EXPECT_FALSE(model->getParameter(0)->isFixed());
  EXPECT_STREQ(model->getOutFile(), "lab");
  // Parameters made during the call belong to the parser's own manager.
  EXPECT_EQ(model->getParameterMgr(), parser->getManager());
  EXPECT_EQ(console, "ArgModel init\n");  // initialised once, after its callback
}

TEST_F(PluginCalls, WithoutCallbackArgumentsBecomeParametersInOrder) {
  ASSERT_EQ(run("par p 3\nm = PlainModel(1, p, @0.5)\nprobe(m)"), "");
  auto* model = static_cast<IFunction*>(probed()[0].pointer);
  // The declared anonymous parameter takes ":noname:0" first; the number is taken after it.
  EXPECT_EQ(parameterNames(model), (std::vector<std::string>{":noname:1", "p", ":noname:0"}));
  EXPECT_TRUE(model->getParameter(0)->isFixed());
  EXPECT_EQ(model->getParameter(0)->getValue(), 1.0);
  EXPECT_FALSE(model->getParameter(2)->isFixed());  // '@' declares a free parameter
  EXPECT_EQ(model->getParameter(2)->getValue(), 0.5);
  EXPECT_EQ(console, "PlainModel init\n");
}

TEST_F(PluginCalls, EachCallMakesANewObject) {
  // Two calls give two objects, while probing m twice gives the same pointer twice.
  ASSERT_EQ(run("m = PlainModel(1)\nn = PlainModel(1)\nprobe(m, n, m)"), "");
  ASSERT_EQ(probed().size(), 3u);
  EXPECT_NE(probed()[0].pointer, probed()[1].pointer);
  EXPECT_EQ(probed()[0].pointer, probed()[2].pointer);
}

TEST_F(PluginCalls, FailedCallsLeaveTheObjectUninitialised) {
  struct Row { const char* name; const char* script; const char* error; };
  const Row rows[] = {
      {"callback refuses the count", "ArgModel(1)",
       "(1) error calling ArgModel: ArgModel: expected a label and at least one parameter"},
      {"callback refuses a kind", "x = ArgModel(1, 2)", "(1) error calling ArgModel: ArgModel: the first argument must be a label"},
      {"string where a parameter belongs", "t = \"s\"\nPlainModel(1, t)", "(2) error calling PlainModel: arg is not a parameter!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(run(r.script), r.error);
    // A model prints its init line only after a successful call, so no "init" in the console shows
    // that the failed call never initialised its object.
    EXPECT_EQ(console.find("init"), std::string::npos) << console;
  }
}

TEST_F(PluginCalls, ClassNameWithoutAClassIsNotFound) {
  parser = std::make_unique<CParser>(registry);
  // The class handler is registered under a name for which the registry has no class, so the call
  // reaches the handler and fails there.
  parser->registerFunction("Ghost", pluginClassHandler());
  // Parse output is captured and discarded to keep it out of the test log.
  testing::internal::CaptureStdout();
  std::string error;
  try {
    parser->parse("Ghost(1)");
  } catch (const CException& e) {
    error = e.getMessage();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, "(1) error calling Ghost: Ghost not found");
}

TEST_F(PluginCalls, PluginClassKeepsItsNameAgainstABuiltin) {
  CParser p(registry);
  // Registering the built-in two under the plug-in class name returns 1, and the call below still
  // yields the same kind as the plug-in calls above.
  EXPECT_EQ(p.registerFunction("PlainModel", parsertest::two), 1);
  p.registerFunction("probe", parsertest::probe);
  probed().clear();
  testing::internal::CaptureStdout();
  p.parse("probe(PlainModel(1))");
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(probed().size(), 1u);
  EXPECT_EQ(probed()[0].kind, 5);
}

TEST_F(PluginCalls, RefinedScriptOfAnInlineDeclarationInAModelCall) {
  const char* script = "m = PlainModel(w 0.1, 2)";
  ASSERT_EQ(run(script), "");
  // w is the manager's first parameter because the inline declaration is the only parameter the
  // script declares before the number 2.
  auto* w = parser->getManager()->parameters[0].get();
  w->forceValue(0.125);
  // Only the inline value is rewritten, in exponent form, while the literal 2 stays as written.
  EXPECT_EQ(parser->refinedScript(script, false), "m = PlainModel(w 1.250000e-01, 2)");
}
