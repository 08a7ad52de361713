// The real Varn2 in a temporary folder of its own: varn2.ini on a free loopback port, passwd.ini,
// a plug-in folder, console output captured; started, waited for, and stopped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "CClientConnection.h"

struct KernelOptions {
  // The content of passwd.ini; none writes no user file.
  std::optional<std::string> passwd = std::string("alice,secret\n");
  // The plug-in folder written into varn2.ini; empty: an empty "plugins" folder in the work folder.
  std::string pluginDir;
  // The process priority code written into varn2.ini. Normal, not the kernel's idle default: an
  // idle kernel gets almost no processor while anything else runs, so on a busy machine its
  // replies would miss every time limit of the tests.
  int priority = 2;
  // The parser's constant file (a path as the kernel sees it from its folder); empty for none.
  std::string constFile;
  // The port; none: a free loopback port.
  std::optional<unsigned short> port;
  // Written as varn2.ini instead of the generated one when set (the port is still known).
  std::optional<std::string> iniText;
};

class CKernelProcess {
public:
  static constexpr int kStartTimeoutMs = 20000;

  explicit CKernelProcess(KernelOptions options = {});
  // Stops the kernel when it runs and removes the temporary folder.
  ~CKernelProcess();
  CKernelProcess(const CKernelProcess&) = delete;
  CKernelProcess& operator=(const CKernelProcess&) = delete;

  // The kernel's working folder (holds varn2.ini, passwd.ini, log.txt, sessions/).
  const std::filesystem::path& folder() const { return workFolder; }
  unsigned short port() const { return portNumber; }
  // The kernel's process id while it runs (-1 before launch).
  pid_t processId() const { return pid; }
  // Open descriptors and threads of the running kernel, from /proc.
  int openDescriptors() const;
  int threadCount() const;
  // The kernel's resident memory in KiB, from /proc; -1 when it cannot be read.
  long long residentKb() const;

  // Starts bin/Varn2 and waits until it listens; false when it ended or did not listen in time.
  // A port the fixture chose that was taken before the kernel bound it is chosen again.
  bool start();
  // Starts without waiting (for kernels expected to fail).
  void launch();
  // Waits for the process to end on its own: its exit status, or none after timeoutMs.
  std::optional<int> waitExit(int timeoutMs);
  // Ends the kernel (SIGTERM, as a service manager would) and waits: its exit status.
  std::optional<int> stop();
  bool running();
  // Everything the kernel printed so far (standard output and error).
  std::string console() const;
  // Waits until the console holds text; false after timeoutMs.
  bool waitConsole(const std::string& text, int timeoutMs = 10000) const;

  // A connection to the kernel, or null.
  std::unique_ptr<CClientConnection> connect() const;
  // A connection with the request opening (code, user line, password line) sent.
  std::unique_ptr<CClientConnection> request(char code, const std::string& user = "alice",
                                             const std::string& password = "secret") const;

private:
  enum class Started { listening, portTaken, failed };
  Started waitUntilListening();
  void writeSettings();

  KernelOptions options;
  std::filesystem::path root;        // the temporary folder
  std::filesystem::path workFolder;  // root/work
  std::filesystem::path consoleFile; // root/console.txt, outside what the kernel sees
  unsigned short portNumber = 0;
  pid_t pid = -1;
  std::optional<int> exitStatus;
};

// A free TCP port on the loopback interface.
unsigned short freeLoopbackPort();

// Every file under folder with its content, by path relative to it; folders map to "<dir>".
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);
