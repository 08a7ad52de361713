// The request layer's view of the accounts and settings.
#include "server/KernelAccess.h"

#include <memory>

#include "accounts/CUserAccounts.h"
#include "runtime/CLog.h"
#include "runtime/CSemaphore.h"
#include "settings/CVarnSettings.h"

namespace {

struct KernelObjects {
  KernelObjects() {
    lock.open("mgrMutex", 1);
  }
  CSemaphore lock;
  CUserAccounts accounts{lock, varnSettings()};
  CLog log;
};

KernelObjects& objects() {
  static KernelObjects kernel;
  return kernel;
}

}  // namespace

void startKernelObjects() { objects(); }

bool checkAccount(const std::string& user, const std::string& password) {
  return objects().accounts.checkUser(user.c_str(), password.c_str()) == 0;
}

int addAccount(const std::string& user, const std::string& password) {
  return objects().accounts.addUser(user.c_str(), password.c_str());
}

bool saveAccounts() { return !objects().accounts.saveUsers(); }

void reloadAccounts() { objects().accounts.loadUsers(); }

int loadAccounts() { return objects().accounts.loadUsers(); }

std::string sessionsFolder() { return varnSettings().sessionSettings.directory; }

void loadKernelPlugins(const std::string&) {}
