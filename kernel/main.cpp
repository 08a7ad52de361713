// Varn2, the fitting kernel: settings, accounts, plug-ins, then one request thread per connection.
#include <cstdio>

#include "runtime/Console.h"
#include "runtime/FileLimit.h"
#include "runtime/Priority.h"
#include "runtime/WriterLeftovers.h"
#include "server/ActiveSessions.h"
#include "server/KernelAccess.h"
#include "server/Server.h"
#include "settings/CSettingsStorageIniFile.h"
#include "settings/CVarnSettings.h"

namespace {

constexpr int kNormalPriorityClass = 2;

// A start-up failure: its text, the key wait (none without a terminal), and the end.
int failStart(const char* text) {
  std::printf("%s", text);
  waitForKey();
  return 0;
}

}  // namespace

int main() {
  // The process-wide objects in their order: the active sessions, the manager, the settings,
  // the log.
  activeSessions();
  startKernelObjects();
  setupConsole();
  installServerSignals();
  // Every connection the accept loop may hold needs a descriptor.
  raiseOpenFileLimit();

  std::printf("Torv Kernel v. 1.68 new IF (06/08/2012)\n");
  CVarnSettings& settings = varnSettings();
  Stovar::CSettingsStorageIniFile storage(kSettingsFile, kSettingsSection);
  // A kernel killed while it replaced one of its own files left the copy beside it: the account
  // file's holds password hashes, and nothing else would ever remove it.
  removeWriterLeftoversOf(kSettingsFile);
  if (!settings.load(storage)) return failStart("Error loading settings\n");
  removeWriterLeftoversOf(settings.userFile);

  const int users = loadAccounts();
  if (users < 0)
    return failStart(
        "Cannot start kernel. Critical ini files missing. Please run the interface first\n");
  if (users == 2) return failStart("Error creating session dir. Check .ini file\n");

  if (setProcessPriority(settings.priority) == -1) settings.priority = kNormalPriorityClass;
  if (!settings.save(storage)) return failStart("Error saving settings\n");

  std::printf("Loading plugins from  : %s\n", settings.pluginSettings.directory.c_str());
  std::printf("Loading sessions from : %s\n", settings.sessionSettings.directory.c_str());
  loadKernelPlugins(settings.pluginSettings.directory);

  if (runServer(settings.port) != 0 && !settings.save(storage))
    std::printf("Error saving settings\n");
  return 0;
}
