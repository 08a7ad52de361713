// Loading module folders into a plug-in registry as the kernel does at start-up, with the
// console captured for the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/CPluginRegistry.h"
#include "runtime/CLog.h"

// Loads each folder in turn into registry, logging to logFile; returns what the loading printed.
inline std::string loadModules(CPluginRegistry& registry, const std::vector<std::string>& folders,
                               const std::filesystem::path& logFile) {
  testing::internal::CaptureStdout();
  {
    CLog log(logFile.c_str());
    for (const std::string& folder : folders) registry.loadPlugins(folder, log);
  }
  return testing::internal::GetCapturedStdout();
}
