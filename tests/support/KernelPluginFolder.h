// A plug-in folder holding links to some of the built modules, with a data folder beside it:
// how the end-to-end tests of one component library give the real kernel only what they use.
#pragma once

#include "CKernelProcess.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace varn::test {

// Makes root/plugins with a link to each of modules (file names in the build's plug-in
// folder) and root/data; returns options that start the kernel on that plug-in folder.
inline KernelOptions linkPluginFolder(const std::filesystem::path& root, std::initializer_list<std::string> modules) {
  namespace fs = std::filesystem;
  const fs::path plugins = root / "plugins";
  fs::create_directories(plugins);
  fs::create_directories(root / "data");
  for (const std::string& module : modules) fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / module, plugins / module);
  KernelOptions options;
  options.pluginDir = plugins.string();
  return options;
}

}  // namespace varn::test
