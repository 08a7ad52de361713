// The kernel's manager: the plug-in registries and the user accounts under one lock, "mgrMutex".
#pragma once

#include <string>

#include "accounts/CUserAccounts.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CSemaphore.h"

class CVarnSettings;

class CManager {
public:
  static constexpr const char* kLockName = "mgrMutex";

  // settings gives the user file and the sessions folder, read at each account operation.
  explicit CManager(const CVarnSettings& settings);

  CPluginRegistry& getPlugins() { return plugins; }
  CUserAccounts& getAccounts() { return accounts; }

  int addUser(const char* user, const char* password) { return accounts.addUser(user, password); }
  int checkUser(const char* user, const char* password) { return accounts.checkUser(user, password); }
  int loadUsers() { return accounts.loadUsers(); }
  bool saveUsers() { return accounts.saveUsers(); }

private:
  CSemaphore lock;  // opened before the members below use it
  CPluginRegistry plugins;
  CUserAccounts accounts;
};

// The process's manager, on the process's settings (settings/CVarnSettings.h varnSettings()).
CManager& theManager();

// The registry operations of the process's manager.
void loadPlugins(const std::string& directory, CLog& log);
IClassDesc* findFunctionDesc(const char* name);
IImportDesc* findImportDesc(const char* ext);
IFunction* createFunction(const char* name);
IImporter* createImporter(const char* ext);
int bindPluginFunctions(IParser* parser);
// True when an importer serves ext and lists space among its spaces (loadData's check).
bool importerServes(const char* ext, const char* space);
