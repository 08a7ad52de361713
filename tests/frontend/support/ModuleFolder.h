// A kernel's module folder for a test: links to the built modules it should load, so the kernel
// loads those and nothing else.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

// Makes root/plugins with a link to each module file; returns the folder for KernelOptions.
inline std::string linkModules(const std::filesystem::path& root,
                               std::initializer_list<std::filesystem::path> modules) {
  const std::filesystem::path folder = root / "plugins";
  std::filesystem::create_directories(folder);
  for (const std::filesystem::path& module : modules)
    std::filesystem::create_symlink(module, folder / module.filename());
  return folder.string();
}
