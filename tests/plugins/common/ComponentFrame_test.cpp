// The component frame across a module boundary: a test module built with the frame is
// dlopen'd, its components are attached to a whole-pattern model of this executable, and they
// read their owner only through the owner view.
#include "CMorlan.h"

#include "../support/ArgumentStackParser.h"
#include "CBrowser.h"
#include "ComponentFrame.h"
#include "IClassDesc.h"
#include "ModelKind.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace varn;
using varn::test::ArgumentStackParser;
using varn::test::Value;

namespace {

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

// The test module as the kernel loads one: dlopen, then the two exports.
class FrameModule : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(VARN_TEST_MODULE_DIR) + "/FrameComponents.so";
    library.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << dlerror();
    classNumber = reinterpret_cast<GetClassNumberFunc>(dlsym(library.get(), "getClassNumber"));
    classDesc = reinterpret_cast<GetClassDescFunc>(dlsym(library.get(), "getClassDesc"));
    ASSERT_TRUE(classNumber && classDesc);
  }

  // A new model of class i, with the descriptor kept for the process's life as the kernel does.
  IFunction* create(int i) {
    descriptors.emplace_back(classDesc(i));
    return createFunctionFrom(*descriptors.back());
  }

  std::unique_ptr<void, LibraryCloser> library;
  GetClassNumberFunc classNumber = nullptr;
  GetClassDescFunc classDesc = nullptr;
  std::vector<std::unique_ptr<IClassDesc>> descriptors;
};

double evalAtOnePoint(IFunction* model) {
  double x = 0.5;
  CBrowser browser(1, 1, &x, 0);
  CVectorCOW y(1);
  static_cast<IFunctionY*>(model)->eval(y, &browser);
  return y[0];
}

}  // namespace

TEST_F(FrameModule, Exports) {
  EXPECT_EQ(classNumber(), 3);
  EXPECT_EQ(classDesc(3), nullptr);
  EXPECT_EQ(classDesc(-1), nullptr);
  std::unique_ptr<IClassDesc> first{classDesc(0)}, second{classDesc(0)};
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_STREQ(first->getName(), "OwnerProbe");
  EXPECT_STREQ(second->getName(), "OwnerProbe");
  EXPECT_EQ(first->getType(), 0);
}

TEST_F(FrameModule, ArgumentCallbackTakesParametersFromTheBack) {
  IFunction* probe = create(0);
  ArgumentStackParser parser;
  parser.newFunction = probe;
  CParameter a("A");
  const auto bad = parser.run("OwnerProbe", probe->getFunc(), {&a, std::string("x")});
  EXPECT_EQ(bad.message, "calling OwnerProbe: COwnerProbe: arg2 parameter expected");
  EXPECT_EQ(bad.returned, 1);
  EXPECT_EQ(probe->getNrParams(), 0);  // nothing taken

  const auto good = parser.run("OwnerProbe", probe->getFunc(), {&a, 3.0});
  EXPECT_FALSE(good.failed);
  EXPECT_EQ(good.returned, 0);
  ASSERT_EQ(probe->getNrParams(), 2);
  EXPECT_EQ(probe->getParameter(0)->getValue(), 3.0);  // the last argument
  EXPECT_TRUE(probe->getParameter(0)->isFixed());      // a plain number became a fixed parameter
  EXPECT_EQ(probe->getParameter(1), &a);
  probe->addRef();
  testing::internal::CaptureStdout();
  probe->release();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "COwnerProbe v.3 Called 0/0\n");
}

TEST_F(FrameModule, ComponentsReadTheirOwnerThroughTheView) {
  auto* model = new CMorlan;
  model->init();
  model->addRef();
  ArgumentStackParser parser;
  parser.currentModel = model;
  model->loadCmd(&parser);

  IFunction* probe = create(0);
  IFunction* fourier = create(1);
  IFunction* plain = create(2);
  IFunction* loose = create(0);  // never attached
  for (IFunction* f : {probe, fourier, plain, loose}) {
    f->init();
    f->addRef();
  }
  // The kinds are recognised across the boundary, where a cast by type identity may fail.
  EXPECT_TRUE(isYModel(probe));
  EXPECT_TRUE(isFourierComponent(fourier));
  EXPECT_FALSE(isFourierComponent(plain));
  EXPECT_TRUE(isCoefficientModel(plain));

  ASSERT_FALSE(parser.call("addWavelength", {0.15, 1.0}).failed);
  ASSERT_FALSE(parser.call("add", {probe}).failed);
  ASSERT_FALSE(parser.call("convolveFourier", {fourier}).failed);
  ASSERT_FALSE(parser.call("convolve", {plain}).failed);  // no owner link to write: none written
  EXPECT_EQ(asFourierComponent(fourier)->owner, model);

  // While the script runs, a component sees the phase added last, and none before the first.
  EXPECT_DOUBLE_EQ(evalAtOnePoint(probe), 0.15);
  ASSERT_FALSE(parser.call("addPhase", {0.4, 0.4, 0.4, 90.0, 90.0, 90.0, std::string("fcc")}).failed);
  EXPECT_DOUBLE_EQ(evalAtOnePoint(probe), 0.15 + 400.0 + 225e6);
  EXPECT_EQ(evalAtOnePoint(loose), 0.0);  // no owner, nothing read

  // An energy component: the frame's wavelength is 1239.8/E.
  model->wavelengths.clear();
  ASSERT_FALSE(parser.call("addEnergy", {8048.0, 1.0}).failed);
  EXPECT_DOUBLE_EQ(getCurrentWavelength(model), 1239.8 / 8048.0);
  EXPECT_EQ(getCurrentWavelength(nullptr), 0.0);

  // The owner view of the interpreter's current model, as argument callbacks read it.
  const IOwnerView* view = currentModelView(&parser);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getCurrentPhase(), model->phases[0].get());
  EXPECT_EQ(view->getCurrentPeak(), nullptr);
  EXPECT_EQ(view->getAxisOrientation()[0], 1.0);
  parser.currentModel = probe;  // a component is no owner
  EXPECT_EQ(currentModelView(&parser), nullptr);

  testing::internal::CaptureStdout();
  for (IFunction* f : {probe, fourier, plain, loose}) f->release();  // the model holds three
  model->release();
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("CFourierProbe v.1 Called"), std::string::npos);
  // The model's own line follows the traces of the components it released.
  EXPECT_LT(trace.find("CFourierProbe"), trace.find("CMorlan "));
}
