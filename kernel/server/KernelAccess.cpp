// The request layer's and the start-up's view of the manager, the settings and the log.
#include "server/KernelAccess.h"

#include "myparser/ParserPlugins.h"
#include "plugins/CManager.h"
#include "runtime/CLog.h"
#include "settings/CVarnSettings.h"

namespace {

// Made after the manager and the settings, so it is closed (with its end line) before them.
CLog& kernelLog() {
  static CLog log(CLog::kDefaultName);
  return log;
}

}  // namespace

void startKernelObjects() {
  theManager();
  varnSettings();
  kernelLog();
}

bool checkAccount(const std::string& user, const std::string& password) {
  return theManager().checkUser(user.c_str(), password.c_str()) == 0;
}

int addAccount(const std::string& user, const std::string& password) {
  return theManager().addUser(user.c_str(), password.c_str());
}

bool saveAccounts() { return !theManager().saveUsers(); }

void reloadAccounts() { theManager().loadUsers(); }

int loadAccounts() { return theManager().loadUsers(); }

std::string sessionsFolder() { return varnSettings().sessionSettings.directory; }

void loadKernelPlugins(const std::string& folder) {
  loadPlugins(folder, kernelLog());
  setParserPluginRegistry(&theManager().getPlugins());  // every job's parser binds these classes
}
