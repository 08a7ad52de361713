// CManager: the process-wide registries and accounts.
#include "plugins/CManager.h"

#include "settings/CVarnSettings.h"

namespace {

// Opens the named lock before the registries and accounts that share it are made.
CSemaphore& openedLock(CSemaphore& lock) {
  lock.open(CManager::kLockName, 1);
  return lock;
}

}  // namespace

CManager::CManager(const CVarnSettings& settings)
    : plugins(openedLock(lock)), accounts(lock, settings) {}

CManager& theManager() {
  static CManager manager(varnSettings());  // the settings are made first and outlive it
  return manager;
}

void loadPlugins(const std::string& directory, CLog& log) {
  theManager().getPlugins().loadPlugins(directory, log);
}

IClassDesc* findFunctionDesc(const char* name) {
  return theManager().getPlugins().findFunctionDesc(name);
}

IImportDesc* findImportDesc(const char* ext) {
  return theManager().getPlugins().findImportDesc(ext);
}

IFunction* createFunction(const char* name) {
  return theManager().getPlugins().createFunction(name);
}

IImporter* createImporter(const char* ext) {
  return theManager().getPlugins().createImporter(ext);
}

int bindPluginFunctions(IParser* parser) {
  return theManager().getPlugins().bindPluginFunctions(parser);
}

bool importerServes(const char* ext, const char* space) {
  return theManager().getPlugins().importerServes(ext, space);
}
