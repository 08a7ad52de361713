// A model from its own module, loaded with dlopen against the shared library, evaluated through the cache.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "IParameterManager.h"

namespace {

// The kernel's manager lives in the kernel; this one only makes and owns parameters.
class OwningManager : public IParameterManager {
public:
  CParameter* newParameter(const char* name) override {
    return parameters.emplace_back(std::make_unique<CParameter>(name)).get();
  }
};

struct ModuleCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

using CreateFunc = IFunction* (*)();

class ModelModuleFixture : public testing::Test {
protected:
  void SetUp() override {
    const std::string path = std::string(VARN_TEST_MODULE_DIR) + "/TestCachedY.so";
    module.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(module) << dlerror();
    auto create = reinterpret_cast<CreateFunc>(dlsym(module.get(), "createTestCachedY"));
    ASSERT_NE(create, nullptr) << dlerror();
    model = create();
    model->setParameterMgr(&manager);
    model->init();
    model->addRef();
    model->setNrPoints(kPoints);
  }
  std::string releaseAndCaptureTrace() {
    testing::internal::CaptureStdout();
    model->release();
    model = nullptr;
    return testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    if (model) releaseAndCaptureTrace();
  }

  static constexpr int kPoints = 3;
  double points[kPoints] = {1, 2, 3};
  CBrowser browser{1, kPoints, points, 0};
  OwningManager manager;  // outlives the model: the model only points at its parameters
  ModuleHandle module;    // unloaded last
  IFunction* model = nullptr;
};

}  // namespace

TEST_F(ModelModuleFixture, EvaluatesThroughTheCacheAndPrintsItsTrace) {
  // Type identity crosses the module boundary: the module's class is an IFunctionY of the library.
  auto* y = dynamic_cast<IFunctionY*>(model);
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(manager.parameters.size(), 1u);
  CParameter* scale = manager.parameters[0].get();
  EXPECT_STREQ(scale->getName(), "scale");

  struct Step { double scale; double expectedY2; };
  // y_2 = scale * x_2 with x_2 = 3; the second step repeats the first key and is a cache hit.
  const Step steps[] = {{2, 6}, {2, 6}, {4, 12}};
  for (const Step& s : steps) {
    scale->setValue(s.scale);
    CVectorCOW out(kPoints);
    y->eval(out, &browser);
    EXPECT_EQ(out.get(2), s.expectedY2);
  }
  EXPECT_EQ(releaseAndCaptureTrace(), "CTestCachedY v.1 Called 2/3\n");
}

TEST_F(ModelModuleFixture, ExceptionFromTheModuleIsCaughtByType) {
  manager.parameters[0]->setValue(-1);
  CVectorCOW out(kPoints);
  try {
    dynamic_cast<IFunctionY*>(model)->eval(out, &browser);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.getMessage(), "scale must not be negative, got -1");
  }
}
