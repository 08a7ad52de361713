// CPluginRegistry: dlopen of the plug-in modules and the descriptor lists.
#include "plugins/CPluginRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <system_error>

#include "CException.h"
#include "IClassDesc.h"
#include "IImporter.h"
#include "IParser.h"
#include "runtime/CLog.h"
#include "runtime/CSemaphore.h"

namespace fs = std::filesystem;

namespace {

// Matched only at the end of the file name and case-sensitively, so "fit.so" qualifies while
// "fit.so.1" and "fit.SO" do not.
constexpr const char* kModuleSuffix = ".so";
constexpr const char* kReleaseFolder = "Release";

// The names of the module files directly in folder, in byte order; folders are not modules.
std::vector<std::string> moduleNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The loop stops at the first iteration error and keeps the names found so far. A missing or
  // unreadable folder yields an empty list, which loadPlugins takes as the cue to try the flat
  // layout.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // An entry whose name ends in the suffix but is a directory is not taken as a module.
    if (name.size() >= std::strlen(kModuleSuffix) &&
        name.compare(name.size() - std::strlen(kModuleSuffix), std::string::npos, kModuleSuffix) == 0 &&
        !it->is_directory(ec)) {
      names.push_back(name);
    }
  }
  // Sorting makes the load order independent of the directory listing. Because a duplicate name
  // keeps its first registration, this order decides which module wins a shared name: "a.so" is
  // loaded before "b.so".
  std::sort(names.begin(), names.end());
  return names;
}

// A short identification of a descriptor for the log: the low 32 bits of its address.
unsigned descriptorId(const IClassDesc* d) {
  // Masking to 32 bits fits the log's 0x%08x format. On 64-bit addresses two descriptors can share
  // an id, so it identifies them only loosely.
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(d) & 0xFFFFFFFFu);
}

// Lets printf and the log take names or messages that come back null.
const char* textOrEmpty(const char* text) {
  return text ? text : "";
}

}  // namespace

CPluginRegistry::CPluginRegistry(CSemaphore& lock) : lock(lock) {}

CPluginRegistry::~CPluginRegistry() = default;

void CPluginRegistry::loadPlugins(const std::string& directory, CLog& log) {
  fs::path folder = fs::path(directory) / kReleaseFolder;
  std::vector<std::string> names = moduleNames(folder);
  // The flat directory is searched only when Release holds no module at all. A Release folder with
  // even one module hides every module lying directly in directory.
  if (names.empty()) {
    folder = directory;  // the flat layout
    names = moduleNames(folder);
  }
  for (const std::string& name : names) {
    loadLibrary((folder / name).string(), name, log);
  }
}

void CPluginRegistry::loadLibrary(const std::string& path, const std::string& name, CLog& log) {
  log.line("Loading %s... ", name.c_str());
  // RTLD_NOW resolves every symbol at load time, so a module with an unresolved symbol fails here
  // rather than at a later call.
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (!library) {
    const char* reason = dlerror();
    std::printf("%s\n", textOrEmpty(reason));
    log.line("error: loading %s", name.c_str());
    return;
  }
  auto getNumber = reinterpret_cast<GetClassNumberFunc>(dlsym(library, "getClassNumber"));
  auto getDesc = reinterpret_cast<GetClassDescFunc>(dlsym(library, "getClassDesc"));
  // Both entry points are required. A module lacking either is closed at once, since nothing from
  // it has been used yet.
  if (!getNumber || !getDesc) {
    dlclose(library);
    log.line("\tgetClassNumber or getClassDesc not found");
    return;
  }
  // The handle is stored before the try block. A module whose enumeration throws therefore also
  // stays loaded, together with any descriptors it registered before the throw.
  libraries.push_back(library);  // descriptors may come from it: it stays loaded
  try {
    // A count of zero or less registers nothing from this module.
    const int count = getNumber();
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<IClassDesc> d(getDesc(i));
      if (!d) {
        // A null descriptor ends this module's enumeration early: the remaining indexes are never
        // asked for.
        break;
      }
      const int kind = d->getType();
      const char* descName = textOrEmpty(d->getName());
      if (kind == IClassDesc::kFunctionClass) {
        log.line("\t(F) %-25s 0x%08x", descName, descriptorId(d.get()));
        // Ownership passes to registration, which deletes a refused descriptor itself. The "(F)"
        // log line is therefore written even for a duplicate, and the console error follows it.
        registerFunctionDesc(d.release());
      } else if (kind == IClassDesc::kImportClass) {
        log.line("\t(I) %-25s 0x%08x", descName, descriptorId(d.get()));
        registerImportDesc(d.release());
      } else {
        log.line("\t%s: Plug-in type not supported", descName);  // d is deleted here
      }
    }
  } catch (const CException& e) {
    // An exception ends the loading of this module only; loadPlugins goes on with the next name.
    log.line("error: loading %s: %s", name.c_str(), e.getMessage().c_str());
  } catch (const std::exception& e) {
    log.line("error: loading %s: %s", name.c_str(), e.what());
  } catch (...) {
    log.line("error: loading %s", name.c_str());
  }
}

bool CPluginRegistry::registerFunctionDesc(IClassDesc* d) {
  // Ownership is taken before any check, so every refusal path deletes d.
  std::unique_ptr<IClassDesc> owned(d);
  if (!owned) {
    return false;
  }
  const char* name = owned->getName();
  // Null names are refused because the look-ups compare stored names with strcmp, which needs
  // non-null text.
  if (!name || !*name) {
    std::printf("error: function without a name refused\n");
    return false;
  }
  if (findFunctionDesc(name)) {
    std::printf("error: function %s already registered\n", name);
    return false;
  }
  functions.push_back(std::move(owned));
  return true;
}

bool CPluginRegistry::registerImportDesc(IClassDesc* d) {
  std::unique_ptr<IClassDesc> owned(d);
  // A descriptor that reports kImportClass but does not derive from IImportDesc is deleted here
  // with no console message.
  auto* importDesc = dynamic_cast<IImportDesc*>(owned.get());
  if (!importDesc) {
    return false;
  }
  const char* ext = importDesc->getExtension();
  if (!ext || !*ext) {
    std::printf("error: importer %s without an extension refused\n", textOrEmpty(owned->getName()));
    return false;
  }
  if (findImportDesc(ext)) {
    std::printf("error: ext %s already registered\n", ext);
    return false;
  }
  importers.push_back(std::move(owned));
  return true;
}

IClassDesc* CPluginRegistry::findFunctionDesc(const char* name) const {
  if (!name) {
    return nullptr;
  }
  for (const auto& d : functions) {
    if (std::strcmp(d->getName(), name) == 0) {
      return d.get();
    }
  }
  return nullptr;
}

IImportDesc* CPluginRegistry::findImportDesc(const char* ext) const {
  if (!ext) {
    return nullptr;
  }
  for (const auto& d : importers) {
    // This cast is valid because registerImportDesc stores only descriptors that passed its
    // dynamic_cast.
    auto* importDesc = static_cast<IImportDesc*>(d.get());  // checked on registration
    if (std::strcmp(importDesc->getExtension(), ext) == 0) {
      return importDesc;
    }
  }
  return nullptr;
}

IFunction* CPluginRegistry::createFunction(const char* name) {
  // The lock covers both the look-up and the creation, so creations are serialized with each other
  // and with the other locked members.
  CSemaphoreLock guard(lock);
  IClassDesc* d = findFunctionDesc(name);
  return d ? createFunctionFrom(*d) : nullptr;
}

IImporter* CPluginRegistry::createImporter(const char* ext) {
  CSemaphoreLock guard(lock);
  IImportDesc* d = findImportDesc(ext);
  return d ? createImporterFrom(*d) : nullptr;
}

int CPluginRegistry::bindPluginFunctions(IParser* parser) {
  CSemaphoreLock guard(lock);
  if (!parser) {
    return 0;
  }
  for (const auto& d : functions) {
    // Every name is bound to the same handler. The return value counts every registered class,
    // which equals the number of registerFunction calls made.
    parser->registerFunction(d->getName(), pluginClassHandler());
  }
  return static_cast<int>(functions.size());
}

bool CPluginRegistry::importerServes(const char* ext, const char* space) {
  CSemaphoreLock guard(lock);
  IImportDesc* d = findImportDesc(ext);
  const char* spaces = d ? d->getSpaces() : nullptr;
  // The match is by substring: with the spaces list "time,energy", both "time" and "ene" match. A
  // null space, an unknown ext or an importer without spaces gives false.
  return spaces && space && std::strstr(spaces, space) != nullptr;
}

std::vector<std::string> CPluginRegistry::functionNames() {
  CSemaphoreLock guard(lock);
  std::vector<std::string> names;
  for (const auto& d : functions) {
    // The names are copied, so the list stays valid after the lock is released.
    names.emplace_back(d->getName());
  }
  return names;
}
