// A test environment that loads module folders into a registry of its own and makes it the
// one every new parser binds from, for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ModuleLoading.h"
#include "ScratchFolder.h"
#include "myparser/ParserPlugins.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CSemaphore.h"

class ParserModules : public ::testing::Environment {
 public:
  // lockName names the registry's semaphore; logPrefix the scratch folder the loading logs to.
  ParserModules(std::string lockName, std::string logPrefix, std::vector<std::string> folders)
      : lockName(std::move(lockName)), logPrefix(std::move(logPrefix)), folders(std::move(folders)) {}

  void SetUp() override {
    lock.open(lockName.c_str(), 1);
    registry = std::make_unique<CPluginRegistry>(lock);
    const ScratchFolder logFolder(logPrefix);
    loadModules(*registry, folders, logFolder.path() / "log.txt");
    setParserPluginRegistry(registry.get());
  }
  void TearDown() override {
    setParserPluginRegistry(nullptr);
    registry.reset();
  }

 private:
  std::string lockName, logPrefix;
  std::vector<std::string> folders;
  CSemaphore lock;
  std::unique_ptr<CPluginRegistry> registry;
};
