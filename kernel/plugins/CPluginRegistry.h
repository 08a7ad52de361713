// The plug-in loader and the two class registries: model functions by script name, data
// importers by file extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CLog;
class CSemaphore;
class IClassDesc;
class IFunction;
class IImportDesc;
class IImporter;
class IParser;

// Filled once at start-up (loadPlugins, on the main thread), read by every session afterwards.
// createFunction, createImporter, bindPluginFunctions and functionNames hold the manager's lock
// ("mgrMutex") for their whole run. Descriptors are the registry's and are deleted with it;
// libraries stay loaded until the process ends.
class CPluginRegistry {
public:
  explicit CPluginRegistry(CSemaphore& lock);
  ~CPluginRegistry();
  CPluginRegistry(const CPluginRegistry&) = delete;
  CPluginRegistry& operator=(const CPluginRegistry&) = delete;

  // Loads every <directory>/Release/*.so or, when there is none, every <directory>/*.so, in byte
  // order of the names, and registers their descriptors. Each step is logged to log.
  void loadPlugins(const std::string& directory, CLog& log);

  // Take ownership of d. A name (extension) that is registered already keeps its first
  // descriptor: the console says so and d is deleted. False when d was not registered.
  bool registerFunctionDesc(IClassDesc* d);
  bool registerImportDesc(IClassDesc* d);

  // Byte-for-byte (case-sensitive) look-ups, or null. Without the lock: for loading and for
  // reads once loading is over.
  IClassDesc* findFunctionDesc(const char* name) const;
  IImportDesc* findImportDesc(const char* ext) const;

  // A new object of the registered class, or null when there is none (or it could not be made).
  IFunction* createFunction(const char* name);
  IImporter* createImporter(const char* ext);

  // Binds every function class name, in registration order, as a plug-in class of parser
  // (IParser::registerFunction with pluginClassHandler()). Returns the number of classes.
  int bindPluginFunctions(IParser* parser);

  // True when an importer serves ext and its space list contains space (as a substring).
  bool importerServes(const char* ext, const char* space);

  // The registered function class names, in registration order.
  std::vector<std::string> functionNames();
  std::size_t libraryCount() const { return libraries.size(); }

private:
  void loadLibrary(const std::string& path, const std::string& name, CLog& log);

  CSemaphore& lock;
  std::vector<std::unique_ptr<IClassDesc>> functions;
  std::vector<std::unique_ptr<IClassDesc>> importers;
  std::vector<void*> libraries;  // dlopen handles, never closed
};
