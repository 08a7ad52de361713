// Starts and stops the real kernel for end-to-end tests.
#include "CKernelProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef VARN_BIN_DIR
#error "VARN_BIN_DIR must name the folder of the built Varn2"
#endif

namespace fs = std::filesystem;

namespace {

// Poll interval of every wait loop below: the console and the process state are checked about
// every 20 ms.
constexpr int kPollMs = 20;
// Each stop phase (after SIGTERM, then after SIGKILL) waits up to this long, so stop() can take up
// to 30 s.
constexpr int kStopTimeoutMs = 15000;
// A free port is free only when chosen: a client's outgoing connection or another test's kernel
// may take it before this kernel binds it. Each new choice is as unlikely to be taken again.
constexpr int kPortChoices = 5;
// Console text that waitUntilListening takes as a started kernel.
constexpr const char* kListeningLine = "Socket open and listening on port";
// Console text that, once the process has ended, tells waitUntilListening the port was taken.
constexpr const char* kBindFailedLine = "Error: bind failed.";

// Truncates and rewrites the whole file, and reports no error when the file cannot be opened.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A missing file reads as an empty string, so console() before the first launch returns "".
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkdtemp fills in the XXXXXX in the buffer itself, so the same string is the created folder; an
// unset or empty TMPDIR uses /tmp.
fs::path makeTempRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/varn-kernel-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

// Binding to port 0 lets the system pick an unused port, which getsockname reads back; the socket
// is closed, so the port is free only at this moment.
unsigned short freeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(addr.sin_port);
}

// Any iteration error ends the walk and keeps what was read so far; a missing folder gives an
// empty map. Keys look like "sessions/a.txt".
std::map<std::string, std::string> folderContents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), folder).string();
    out[rel] = it->is_directory() ? "<dir>" : readText(it->path());
  }
  return out;
}

CKernelProcess::CKernelProcess(KernelOptions options)
    : options(std::move(options)), root(makeTempRoot()), workFolder(root / "work"), consoleFile(root / "console.txt") {
  fs::create_directories(workFolder);
  // this->options is needed because the parameter of that name was moved from. The port must be
  // set before writeSettings writes it into varn2.ini.
  portNumber = this->options.port ? *this->options.port : freeLoopbackPort();
  // Only the default plug-in path ./plugins needs a folder made here.
  if (this->options.pluginDir.empty()) fs::create_directories(workFolder / "plugins");
  writeSettings();
  if (this->options.passwd) writeText(workFolder / "passwd.ini", *this->options.passwd);
}

void CKernelProcess::writeSettings() {
  if (options.iniText) {
    writeText(workFolder / "varn2.ini", *options.iniText);
    return;
  }
  std::ostringstream ini;
  ini << "[Varn2 Settings]\n"
      << "userFile=./passwd.ini\n"
      << "port=" << portNumber << "\n"
      << "priority=" << options.priority << "\n"
      << "[Varn2 Settings.pluginSettings]\n"
      << "directory=" << (options.pluginDir.empty() ? "./plugins" : options.pluginDir) << "\n"
      << "[Varn2 Settings.parserSettings]\n"
      << "constFile=" << options.constFile << "\n"
      << "[Varn2 Settings.sessionSettings]\n"
      << "directory=./sessions\n";
  writeText(workFolder / "varn2.ini", ini.str());
}

// Stops only a kernel that has not been reaped yet; any value of VARN_KEEP_TEMP keeps the folder,
// and removal errors are ignored.
CKernelProcess::~CKernelProcess() {
  if (pid > 0 && !exitStatus) stop();
  if (!std::getenv("VARN_KEEP_TEMP")) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

// The strings are built before fork so the child only reads finished buffers; exitStatus is
// cleared so running() checks the new child.
void CKernelProcess::launch() {
  const std::string program = std::string(VARN_BIN_DIR) + "/Varn2";
  const std::string work = workFolder.string();
  const std::string out = consoleFile.string();
  exitStatus.reset();
  // The child gets /dev/null as input and the console file for both outputs, opened for appending,
  // and works in the work folder so the relative paths in varn2.ini resolve there; it exits with
  // 127 when setup or exec fails.
  pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    int console = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int nothing = ::open("/dev/null", O_RDONLY);
    if (console < 0 || nothing < 0 || ::chdir(work.c_str()) != 0) ::_exit(127);
    ::dup2(nothing, 0);
    ::dup2(console, 1);
    ::dup2(console, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

// Only a port chosen here (no options.port, no iniText) is changed, and only after a bind failure;
// at most kPortChoices launches, so five attempts.
bool CKernelProcess::start() {
  const bool portChosenHere = !options.port && !options.iniText;
  for (int choice = 1;; ++choice) {
    launch();
    const Started started = waitUntilListening();
    if (started != Started::portTaken || !portChosenHere || choice == kPortChoices)
      return started == Started::listening;
    // The failed start leaves nothing a test could see: a new port and a fresh console.
    portNumber = freeLoopbackPort();
    // varn2.ini is rewritten after the new port is chosen so the next launch reads it; the console
    // is emptied because the child appends to it.
    writeSettings();
    writeText(consoleFile, "");
  }
}

// The console is checked before the process state, so a kernel that printed the listening line
// counts as started even if it has just ended.
CKernelProcess::Started CKernelProcess::waitUntilListening() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (console().find(kListeningLine) != std::string::npos) return Started::listening;
    if (!running())
      return console().find(kBindFailedLine) != std::string::npos ? Started::portTaken : Started::failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return Started::failed;
}

// Reaps the child with WNOHANG and caches its status; later calls answer from the cache without
// calling waitpid.
bool CKernelProcess::running() {
  if (pid <= 0 || exitStatus) return false;
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) {
    // A kernel ended by a signal gets 128 plus the signal number: SIGTERM (15) gives 143.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Returns exitStatus at once when nothing runs, which is empty if the kernel was never launched.
std::optional<int> CKernelProcess::waitExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return exitStatus;
}

// SIGKILL is sent only when the wait after SIGTERM times out; an empty result means even that wait
// timed out.
std::optional<int> CKernelProcess::stop() {
  if (!running()) return exitStatus;
  ::kill(pid, SIGTERM);
  if (auto status = waitExit(kStopTimeoutMs)) return status;
  ::kill(pid, SIGKILL);
  return waitExit(kStopTimeoutMs);
}

// Re-reads the file on every call, so the polling loops see new output.
std::string CKernelProcess::console() const { return readText(consoleFile); }

// The console is read before the deadline is checked, so even timeoutMs 0 reads it once.
bool CKernelProcess::waitConsole(const std::string& text, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (console().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

std::unique_ptr<CClientConnection> CKernelProcess::connect() const {
  auto c = std::make_unique<CClientConnection>();
  if (!c->connect("127.0.0.1", portNumber)) return nullptr;
  return c;
}

std::unique_ptr<CClientConnection> CKernelProcess::request(char code, const std::string& user,
                                                           const std::string& password) const {
  auto c = connect();
  if (c && !c->sendRequest(code, user, password)) return nullptr;
  return c;
}

namespace {
// Counts only the entries directly in folder; an error ends the count, so a vanished folder gives
// 0.
int countEntries(const fs::path& folder) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}
}  // namespace

// Before launch pid is -1, so /proc/-1/fd does not exist and the count is 0.
int CKernelProcess::openDescriptors() const {
  return countEntries("/proc/" + std::to_string(pid) + "/fd");
}

int CKernelProcess::threadCount() const {
  return countEntries("/proc/" + std::to_string(pid) + "/task");
}

long long CKernelProcess::residentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A line like "VmRSS:    1234 kB" gives 1234: stoll skips the spaces and stops at " kB".
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}
