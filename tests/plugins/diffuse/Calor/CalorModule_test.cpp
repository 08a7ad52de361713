// The Calor module as the kernel sees it: its exports loaded with dlopen, the argument callbacks
// with their messages and parameter order, and the destructor trace.
#include "../../support/ArgumentStackParser.h"

#include "CParameter.h"
#include "DebyeModels.h"
#include "IClassDesc.h"
#include "UrbanModels.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace varn;
using varn::test::ArgumentStackParser;
using varn::test::CallResult;
using varn::test::Object;
using varn::test::Value;

namespace {

using GetClassNumberFunc = int (*)();

void* calorModule() {
  // The handle is static, so Calor.so is opened once per process and every test shares it.
  // RTLD_NOW resolves every symbol at load, so a missing symbol makes dlopen fail here rather than
  // at first use. If the load fails, the handle stays null for every later call, and each test
  // reports dlerror().
  static void* handle = dlopen(VARN_PLUGIN_DIR "/Calor.so", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// A parameter with a name the test can find again among the model's parameters.
struct Named {
  // Each CParameter sits behind a unique_ptr, so growing the vector never moves one. Raw pointers
  // handed to models stay valid for as long as this Named lives.
  std::vector<std::unique_ptr<CParameter>> all;
  // Every call makes a new parameter, even when the name repeats. Tests therefore compare
  // pointers, not names.
  CParameter* operator()(const char* name) {
    all.push_back(std::make_unique<CParameter>(name));
    return all.back().get();
  }
};

}  // namespace

TEST(CalorModule, ExportsTheTenClassesInOrder) {
  void* handle = calorModule();
  ASSERT_NE(handle, nullptr) << dlerror();
  auto count = reinterpret_cast<GetClassNumberFunc>(dlsym(handle, "getClassNumber"));
  auto describe = reinterpret_cast<GetClassDescFunc>(dlsym(handle, "getClassDesc"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(describe, nullptr);
  const char* const names[] = {"DebyeCalor", "DebyeFullCalor", "WarrenFullCalor",
                               "Warren1storderCalor000", "CalorSuortti", "UrbanSurfaceCalor",
                               "UrbanLineCalor", "UrbanFullCalor", "UrbanFullCalorfcc", "Calor"};
  // The count is asserted before the loop so that indices 0 to 9 are the full valid range passed
  // to describe.
  ASSERT_EQ(count(), 10);
  for (int i = 0; i < 10; ++i) {
    // Each descriptor is owned here and deleted at the end of its iteration.
    std::unique_ptr<IClassDesc> desc{describe(i)};
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->getName(), names[i]);
    EXPECT_EQ(desc->getType(), 0);
  }
  // Both ends of the range are checked: one past the last index and a negative index must each
  // give null.
  EXPECT_EQ(describe(10), nullptr);
  EXPECT_EQ(describe(-1), nullptr);

  // Destroying a "Calor" prints the line of the class it extends, then the call counters.
  std::unique_ptr<IClassDesc> desc{describe(9)};
  // This builds the function for index 9, "Calor", from its descriptor.
  IFunction* calor = createFunctionFrom(*desc);
  ASSERT_NE(calor, nullptr);
  EXPECT_EQ(calor->getReturnType(), ReturnY);
  // The addRef/release pair makes the release fall inside the capture, so the destructor's output
  // is what gets checked.
  calor->addRef();
  ::testing::internal::CaptureStdout();
  calor->release();
  // rfind with position 0 can only match at 0, so this is a starts-with test on the captured text.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("CUrbanFullCalor v.1 ", 0), 0u);

  // Index 4 returns ReturnCS rather than ReturnY, and its trace must start with its own class
  // line.
  std::unique_ptr<IClassDesc> suortti{describe(4)};
  IFunction* grid = createFunctionFrom(*suortti);
  EXPECT_EQ(grid->getReturnType(), ReturnCS);
  grid->addRef();
  ::testing::internal::CaptureStdout();
  grid->release();
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("CCalorSuortti v.1 ", 0), 0u);
}

TEST(CalorCallbacks, MessagesInTestOrder) {
  struct Row {
    const char* name;
    std::function<IFunction*()> make;
    std::vector<Value> args;
    const char* message;
  };
  const Row rows[] = {
      {"DebyeCalor count", [] { return new CDebyeCalor; }, {1.0, 2.0},
       "DebyeCalor: expected 3 parameters (Ie, Natoms, Biso)"},
      {"DebyeCalor first bad argument", [] { return new CDebyeCalor; },
       {1.0, std::string("x"), std::string("y")}, "DebyeCalor arg 2: parameter (N atoms)"},
      {"DebyeFullCalor fifth is an object", [] { return new CDebyeFullCalor; },
       {1.0, 2.0, 3.0, 4.0, Object{nullptr}}, "DebyeFullCalor arg 5: parameter (atomic weight or symbol)"},
      {"DebyeFullCalor unknown element", [] { return new CDebyeFullCalor; },
       {1.0, 2.0, 3.0, 4.0, std::string("helium")}, "DebyeFullCalor: atomic type not recognised"},
      {"WarrenFullCalor count", [] { return new CWarrenFullCalor; }, {1.0, 2.0, 3.0},
       "WarrenFullCalor: expected 4 parameters"},
      {"Warren1storderCalor000 third", [] { return new CWarren1storderCalor000; },
       {1.0, 2.0, std::string("b")}, "Warren1storderCalor000 arg 3: parameter (Biso)"},
      {"UrbanSurfaceCalor fifth", [] { return new CUrbanSurfaceCalor; },
       {1.0, 2.0, 3.0, 4.0, std::string("b")}, "UrbanSurfaceCalor arg 5: parameter (beta1)"},
      {"UrbanLineCalor count", [] { return new CUrbanLineCalor; }, {1.0},
       "UrbanLineCalor: expected 5 parameters"},
      {"Calor speaks as UrbanFullCalor", [] { return new CCalor; },
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, std::string("bb")}, "UrbanFullCalor arg 7: parameter (BB)"},
      {"CalorSuortti count", [] { return new CCalorSuortti; }, {1.0},
       "SuorttiCalor: expected 7 parameters (Ie, natoms, Biso, Dmax, beta1, A, B)"},
      {"UrbanFullCalorfcc count", [] { return new CUrbanFullCalorNew; }, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0},
       "UrbanFullCalorfcc expected 7 or 8 parameters (Ie, natoms, Daverage, boxsize, cl, cl/ct, Biso) "
       "or (Ie, natoms, Dmax, boxsize, cl, cl/ct, Tcurr, atom)"},
      {"UrbanFullCalorfcc seventh of seven", [] { return new CUrbanFullCalorNew; },
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, std::string("cu")}, "UrbanFullCalorfcc arg 7: parameter (Biso)"},
      {"UrbanFullCalorfcc seventh of eight", [] { return new CUrbanFullCalorNew; },
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, std::string("t"), std::string("cu")},
       "UrbanFullCalorfcc arg 7: parameter (Tcurr)"},
      {"UrbanFullCalorfcc eighth not a string", [] { return new CUrbanFullCalorNew; },
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}, "UrbanFullCalorfcc arg 8: string (atom specie)"},
      {"UrbanFullCalorfcc unknown element", [] { return new CUrbanFullCalorNew; },
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, std::string("Xx")}, "DebyeFullCalor: atomic type not recognised"},
  };
  for (const Row& r : rows) {
    // The row name is attached to any failure inside this iteration.
    SCOPED_TRACE(r.name);
    // A new model for each row keeps a failed call's state out of the next row.
    std::unique_ptr<IFunction> model{r.make()};
    ArgumentStackParser parser;
    const std::size_t given = r.args.size();
    // The model is run under the name "X". The "calling X: " prefix therefore comes from that
    // name, and the model's own text follows it.
    const CallResult result = parser.runModel("X", model.get(), r.args);
    EXPECT_EQ(result.returned, 1);
    EXPECT_EQ(result.message, std::string("calling X: ") + r.message);
    EXPECT_EQ(model->getNrParams(), 0);
    // Kind errors are found before anything is taken.
    if (std::string(r.message).find("arg ") != std::string::npos) {
      EXPECT_EQ(parser.remaining(), static_cast<int>(given));
    }
  }

  // Without a new object the call fails with the model's line; the process goes on.
  ArgumentStackParser parser;
  // The probe is used only for its callback. run() calls getFunc() directly, without a model
  // object to fill.
  CDebyeCalor probe;
  const CallResult missing = parser.run("DebyeCalor", probe.getFunc(), {1.0, 2.0, 3.0});
  EXPECT_EQ(missing.message, "calling DebyeCalor: DebyeCalor !?!|?!|");
}

TEST(CalorCallbacks, ParametersFromTheBackAndTheElement) {
  Named p;
  CParameter *ie = p("Ie"), *n = p("N"), *theta = p("Theta"), *t = p("T"), *w = p("M");
  struct Row {
    const char* name;
    std::vector<Value> args;
    std::vector<CParameter*> expected;  // p0 first
    const char* symbol;
  };
  // Arguments are taken from the back of the stack, so the last one becomes p0. With a symbol,
  // four parameters remain in the order T, Theta, N, Ie, and "fe" is stored upper-cased. With a
  // weight in fifth place, that weight becomes p0 and there are five parameters.
  const Row rows[] = {
      {"symbol form, any letter case", {ie, n, theta, t, std::string("fe")}, {t, theta, n, ie}, "FE"},
      {"weight form", {ie, n, theta, t, w}, {w, t, theta, n, ie}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CDebyeFullCalor model;
    ArgumentStackParser parser;
    // A returned value of 0 marks a successful call, unlike the failing rows in the previous test.
    ASSERT_EQ(parser.runModel("DebyeFullCalor", &model, r.args).returned, 0);
    // Parameter count and order are read only after init(), the same sequence the owner helper
    // uses.
    model.init();
    ASSERT_EQ(model.nrParams, static_cast<int>(r.expected.size()));
    for (int i = 0; i < model.nrParams; ++i) EXPECT_EQ(model.getParameter(i), r.expected[i]) << i;
    EXPECT_STREQ(model.atomSymbol, r.symbol);
  }

  // A plain number becomes a fixed parameter; the element of the eight-argument form is stored.
  CUrbanFullCalorNew fcc;
  ArgumentStackParser parser;
  // Of the eight arguments, the string "Cu" is stored as the element, not as a parameter. That
  // leaves seven. The seventh argument, 293.0, becomes p0, and ie, given first, becomes p6.
  ASSERT_EQ(parser.runModel("UrbanFullCalorfcc", &fcc, {ie, 44300.0, 10.0, 20.0, 4760.0, 2.05, 293.0, std::string("Cu")})
                .returned,
            0);
  ASSERT_EQ(fcc.getNrParams(), 7);
  EXPECT_EQ(fcc.getParameter(0)->getValue(), 293.0);
  // A plain number such as 293.0 arrives as a fixed parameter.
  EXPECT_TRUE(fcc.getParameter(0)->isFixed());
  EXPECT_EQ(fcc.getParameter(6), ie);
  EXPECT_STREQ(fcc.atomSymbol, "CU");
}
