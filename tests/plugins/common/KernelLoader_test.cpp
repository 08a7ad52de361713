// The product module and a component module built with the frame, loaded by the kernel's
// plug-in loader as the kernel does at start-up.
#include "IClassDesc.h"
#include "IFunction.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CSemaphore.h"
#include "ModuleLoading.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fixture giving each test its own scratch folder and a one-count semaphore on which the test
// builds a CPluginRegistry.
class KernelLoader : public testing::Test {
 protected:
  void SetUp() override {
    // Opened before any test body runs, because each registry is constructed on this semaphore.
    lock.open(nullptr, 1);
  }

  // Offers exactly one folder to the loader and sends the loader's log to log.txt in the scratch
  // folder.
  void load(CPluginRegistry& registry, const std::string& folder) { loadModules(registry, {folder}, dir / "log.txt"); }

  ScratchFolder scratch{"varn_frame_loader"};
  // Initialised from scratch, so it must stay declared after scratch: members are initialised in
  // declaration order.
  const fs::path dir = scratch.path();
  CSemaphore lock;
};

}  // namespace

TEST_F(KernelLoader, LoadsAComponentModuleBuiltWithTheFrame) {
  // A folder of its own, so that only this module is offered.
  const fs::path modules = dir / "plugins";
  fs::create_directories(modules);
  // The module comes from the test build's module folder; only the copy is offered, so the names
  // below can come from no other module.
  fs::copy_file(fs::path(VARN_TEST_MODULE_DIR) / "FrameComponents.so", modules / "FrameComponents.so");
  CPluginRegistry registry(lock);
  load(registry, modules.string());
  // The comparison is on the whole vector, so both the order and the count of the module's
  // functions are checked.
  EXPECT_EQ(registry.functionNames(),
            (std::vector<std::string>{"OwnerProbe", "FourierProbe", "PlainCoefficients"}));
  IFunction* probe = registry.createFunction("OwnerProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->getReturnType(), ReturnY);
  EXPECT_NE(probe->getFunc(), nullptr);
  IFunction* fourier = registry.createFunction("FourierProbe");
  ASSERT_NE(fourier, nullptr);
  EXPECT_EQ(fourier->getReturnType(), ReturnCS);
  // Stdout is captured only around the addRef/release pairs; the expected text has one line per
  // function, in loop order, carrying each class's version.
  testing::internal::CaptureStdout();
  for (IFunction* f : {probe, fourier}) {
    f->addRef();
    f->release();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "COwnerProbe v.3 Called 0/0\nCFourierProbe v.1 Called 0/0\n");
}

TEST_F(KernelLoader, LoadsTheWholePatternModule) {
  CPluginRegistry registry(lock);
  load(registry, VARN_PLUGIN_DIR);
  IFunction* morlan = registry.createFunction("Morlan");
  ASSERT_NE(morlan, nullptr);
  EXPECT_EQ(morlan->getCallType(), CallF);
  EXPECT_EQ(morlan->getDataKind(), 1);
  morlan->init();
  morlan->addRef();
  testing::internal::CaptureStdout();
  // Only the release is captured, so output from init or addRef does not enter the comparison.
  morlan->release();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CMorlan Called 0/0\n");
}
