// The job exchange of one fitting session, step by step, and its hooks for other requests.
#include "session/CSession.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CException.h"
#include "FormatText.h"
#include "minObj/CMinObjList.h"
#include "minimiser/CMinimiser.h"
#include "myparser/CParser.h"
#include "AtomicFile.h"
#include "runtime/CSemaphore.h"
#include "runtime/Elapsed.h"
#include "runtime/Paths.h"
#include "runtime/PlainName.h"
#include "server/CSocket.h"
#include "server/ParameterBlock.h"
#include "server/ProgressBlock.h"
#include "server/SessionBlock.h"
#include "server/WireLimits.h"
#include "runtime/WriterLeftovers.h"
#include "minimiser/MinObjListProblem.h"
#include "settings/CVarnSettings.h"

namespace fs = std::filesystem;

namespace {

const char* const kInputFile = "input.inp";
const char* const kInitFolder = "init";
const char* const kOutFolder = "out";

// The command that ends a job, and the one that resends the parameters.
constexpr int kEndJobCommand = -1;
constexpr int kParametersCommand = -2;

// Session files are for the session's owner and whoever may read the session folder.
constexpr unsigned kSessionFileMode = 0644;

// Replaced whole or not at all: a crash or a full disk never leaves half a script or data file.
bool writeBinary(const fs::path& path, const char* data, size_t n) {
  return replaceFileAtomically(path.string(), std::string_view(data, n), kSessionFileMode);
}

// The names of what the session keeps in its folder; a data file of such a name would
// overwrite the stored script or stand where a folder must be.
bool isSessionFileName(std::string_view name) { return name == kInputFile || name == kInitFolder || name == kOutFolder; }

}  // namespace

// What the input exchange and the parse hand on to the end of the job.
struct CSession::Input {
  std::string buffer;       // constant-file text, LF, the user's script
  size_t prefixLength = 0;  // characters of the buffer before the user's script
  int lineOffset = 0;
};

CSession::CSession() : keySemaphore(std::make_unique<CSemaphore>()) {}

CSession::~CSession() {
  minimiser.reset();
  problem.reset();
  fitObjects.reset();
}

void CSession::init(const char* sessionKey) {
  key = sessionKey ? sessionKey : "";
  keySemaphore->open(key.c_str(), 1);
}

std::string CSession::sessionsFolder() const { return varnSettings().sessionSettings.directory; }

std::vector<std::unique_ptr<CSocket>> CSession::run(CSocket* connection) {
  {
    std::lock_guard<std::mutex> lock(connectionLock);
    socket.reset(connection);
    disconnected = false;
  }
  if (socket) socket->setKeepAlive();  // a client that vanishes without closing is noticed
  try {
    CParser parser;
    parser.setSession(this);
    char* names = nullptr;
    parser.getFunctionNames(&names);
    std::unique_ptr<char[]> keywordLine{names};
    sendText("%s", keywordLine ? keywordLine.get() : "");

    Input input;
    if (exchangeInput(input)) runJob(parser, input);  // before the parse a failure sends nothing
  } catch (const std::exception& e) {
    std::fprintf(stderr, "session %s: %s\n", key.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "session %s: unknown failure\n", key.c_str());
  }
  // The job is over: the connections leave the session, whoever still holds it.
  std::vector<std::unique_ptr<CSocket>> open;
  {
    std::lock_guard<std::mutex> lock(connectionLock);
    if (socket) open.push_back(std::move(socket));
    if (pendingSocket) open.push_back(std::move(pendingSocket));
    disconnected = false;
  }
  return open;
}

bool CSession::exchangeInput(Input& input) {
  const size_t slash = key.find('\\');
  const std::string user = key.substr(0, slash);
  const std::string name = slash == std::string::npos ? std::string() : key.substr(slash + 1);
  const std::optional<std::string> userFolder = pathInside(sessionsFolder(), user);
  const std::optional<std::string> folder = userFolder ? pathInside(*userFolder, name) : std::nullopt;
  if (!folder) return false;
  directory = *folder;
  if (hasLinkBelow(sessionsFolder(), directory)) {
    std::printf("Session folder %s leads through a link: the job is refused\n", directory.c_str());
    return false;
  }

  std::error_code ec;
  bool hasInput = false;
  if (fs::is_directory(directory, ec)) {
    std::printf("Session storage directory is already present\n");
    removeWriterLeftovers(directory);  // a kernel killed while replacing a file left them
    hasInput = isOwnFile(fs::path(directory) / kInputFile);
  } else if (!fs::create_directories(directory, ec)) {
    return false;
  }

  int count = 0;
  bool fromStore = false;
  if (hasInput) {
    sendText("IFP");
    std::string answer;
    if (!readAnswer(answer)) return false;
    if (answer == "UPD") {
      if (!readBlockSize(&count)) return false;
    } else {
      fromStore = true;
      const fs::path stored = fs::path(directory) / kInputFile;
      const std::uintmax_t size = fs::file_size(stored, ec);
      if (ec || size > static_cast<std::uintmax_t>(wire::kMaxBlockBytes)) return false;
      count = static_cast<int>(size);
      CSocket* s = currentSocket();
      if (!s || sendFile(s, stored.string().c_str()) != 0) return false;
    }
  } else {
    sendText("RIF");
    if (!readBlockSize(&count)) return false;
  }
  if (count == 0) return false;

  const std::string constFile = varnSettings().parserSettings.constFile;
  std::error_code fileEc;
  if (!constFile.empty() && fs::is_regular_file(constFile, fileEc)) {
    const std::optional<std::string> text = readFile(constFile.c_str());
    if (text) {
      input.buffer = *text + "\n";
      input.prefixLength = input.buffer.size();
      input.lineOffset = 1;
      for (char c : *text)
        if (c == '\n') input.lineOffset += 1;
    }
  }

  if (fromStore) {
    if (!isOwnFile(fs::path(directory) / kInputFile)) return false;
    const std::optional<std::string> stored = readFile((fs::path(directory) / kInputFile).string().c_str());
    if (!stored) return false;
    input.buffer += *stored;
    return true;
  }
  std::string script(static_cast<size_t>(count), '\0');
  CSocket* s = currentSocket();
  if (!s || s->receiveAll(script.data(), count) != count) return false;
  fs::create_directory(fs::path(directory) / kInitFolder, ec);
  if (!writeSessionFile(fs::path(directory) / kInitFolder / kInputFile, script)) return false;
  input.buffer += script;
  return true;
}

void CSession::runJob(CParser& parser, Input& input) {
  try {
    parser.setLineOffset(input.lineOffset);
    std::printf("Parsing:\n___________________________________________________________\n%s\n___\n\n",
                input.buffer.c_str());
    const std::uint64_t parseStart = clockMs();
    parser.parse(input.buffer.c_str());
    printElapsed(parseStart, clockMs(), "Parsing Time");
    std::printf("________________________ Done _____________________________\n\n");

    fitObjects = parser.takeManager();
    fitObjects->countFree();
    problem = std::make_unique<MinObjListProblem>(fitObjects.get());
    auto fresh = std::make_unique<CMinimiser>(problem.get());
    fresh->init();
    {
      // Data requests see the minimiser only once it is whole.
      CSemaphoreLock lock(*keySemaphore);
      minimiser = std::move(fresh);
    }

    sendText("OK");
    sendText("%s", progress::sessionFirstReport(minimiser->getWss()).c_str());
    sendParameters();

    const fs::path out = fs::path(directory) / kOutFolder;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(out, ec))) fs::remove(out, ec);  // the link, not where it leads
    if (removeTree(out.string().c_str())) std::printf("Error deleting %s\n", out.string().c_str());
    fs::create_directory(out, ec);

    commandLoop();
    endOfJob(parser, input);
  } catch (const CException& e) {
    std::fprintf(stderr, "%s (%d): %s\n", e.getFile().c_str(), e.getLine(), e.getMessage().c_str());
    sendText("%s (%d): %s\n", e.getFile().c_str(), e.getLine(), e.getMessage().c_str());
  } catch (const std::exception& e) {
    // Not a failure of the script: the job ends, the kernel goes on.
    std::fprintf(stderr, "session (0): internal error: %s\n", e.what());
    sendText("session (0): internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "session (0): internal error\n");
    sendText("session (0): internal error\n");
  }
  // A job that fails after it has refined something keeps what it reached.
  if (minimiser && minimiser->getIterations() > 0 && !resultKept) keepRefinedAfterError(parser, input);
  {
    CSemaphoreLock lock(*keySemaphore);
    minimiser.reset();
  }
  problem.reset();
  // fitObjects owns the parameters; the models (a size model writing its file as it goes) must
  // go while those still exist.
  parser.releaseModels();
  fitObjects.reset();
  sendSessionEnd();
  std::printf("SESSION ENDED!\n");
}

void CSession::commandLoop() {
  for (;;) {
    std::string line;
    const int r = readCommand(line);
    if (r == CSocket::kLineTooLong) {
      // Not a lost client: refuse the line, skip the rest of it, and wait for the next command.
      sendText("%s", wire::kLineTooLongText);
      CSocket* s = currentSocket();
      if (s && s->skipLine()) continue;
    }
    if (r <= 0) {
      // no connection, a failed read or an empty line: the client is lost
      dropConnection();
      std::printf("Socket disconnected !!\n");
      if (!waitForClient()) return;  // a stop ended the wait: finish the job without a client
      sendReportAfterRun();
      continue;
    }
    const int n = std::atoi(line.c_str());
    if (n >= 0) {
      const std::uint64_t start = clockMs();
      setRunning(true);
      minimiser->run(n, this);
      setRunning(false);
      printElapsed(start, clockMs(), "Fitting Time");
      sendReportAfterRun();
    } else if (n == kParametersCommand) {
      sendParameters();
    } else if (n == kEndJobCommand) {
      std::printf("end iteration\n");
      return;
    }
  }
}

bool CSession::waitForClient() {
  std::unique_lock<std::mutex> lock(connectionLock);
  waitSemaphore.wait(lock, [this] { return pendingSocket != nullptr || stopWhileWaiting; });
  if (!pendingSocket) {
    stopWhileWaiting = false;
    std::printf("Session %s stopped while waiting for its client\n", key.c_str());
    return false;
  }
  socket = std::move(pendingSocket);
  disconnected = false;
  stopWhileWaiting = false;
  return true;
}

void CSession::setRunning(bool on) {
  std::lock_guard<std::mutex> lock(connectionLock);
  running = on;
}

void CSession::endOfJob(CParser& parser, const Input& input) {
  std::string saveError;
  try {
    fitObjects->writeOutput();
  } catch (const CException& e) {
    // The refined result is still sent and stored; the client hears about the lost files.
    saveError = e.getMessage();
    std::fprintf(stderr, "%s (%d): %s\n", e.getFile().c_str(), e.getLine(), e.getMessage().c_str());
  } catch (const std::exception& e) {
    saveError = std::string("Error while saving the output files: ") + e.what();
    std::fprintf(stderr, "%s\n", saveError.c_str());
  }
  sendReportAfterRun();
  sendParameters();
  if (!saveError.empty()) send(progress::errorReport(saveError));

  std::ostringstream statistics;
  minimiser->writeStatistics(statistics);
  const std::string refinedWithEsd = userPart(parser, input, true);
  const std::string result = sessionResultText(statistics.str(), refinedWithEsd);
  if (CSocket* s = currentSocket()) {
    sendText("%s", kSessionOutputOpenText);
    if (!sendSessionResult(*s, result)) dropConnection();
    sendText("%s", kSessionOutputCloseText);
  }
  storeRefined(parser, input);
  // Only now may models write back into the user's files (a size distribution's refined weights).
  parser.announceJobEnd(fitObjects->dataPaths());
}

void CSession::storeRefined(CParser& parser, const Input& input) {
  const std::string refined = userPart(parser, input, false);
  if (!writeSessionFile(fs::path(directory) / kInputFile, refined))
    std::printf("cannot write file: %s\n", (fs::path(directory) / kInputFile).string().c_str());
  resultKept = true;
}

void CSession::keepRefinedAfterError(CParser& parser, const Input& input) {
  try {
    // No statistics: they would evaluate the models that just failed.
    const std::string result = sessionResultText("", userPart(parser, input, true));
    if (CSocket* s = currentSocket()) {
      sendText("%s", kSessionOutputOpenText);
      if (!sendSessionResult(*s, result)) dropConnection();
      sendText("%s", kSessionOutputCloseText);
    }
    storeRefined(parser, input);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "session %s: refined script not kept: %s\n", key.c_str(), e.what());
  } catch (const CException& e) {
    std::fprintf(stderr, "session %s: refined script not kept: %s\n", key.c_str(), e.getMessage().c_str());
  }
}

std::string CSession::userPart(CParser& parser, const Input& input, bool withEsd) {
  // The LF that ends the constant-file text is outside every declaration, so a byte that the
  // constant file does not contain marks it exactly even when refined values change lengths.
  std::string marked = input.buffer;
  if (input.prefixLength == 0) {
    std::ostringstream out;
    parser.writeRefined(out, marked.c_str(), withEsd);
    return out.str();
  }
  const std::string_view prefix(input.buffer.data(), input.prefixLength - 1);
  char marker = 1;
  while (marker < 32 && prefix.find(marker) != std::string_view::npos) ++marker;
  if (marker >= 32) marker = 127;
  marked[input.prefixLength - 1] = marker;
  std::ostringstream out;
  parser.writeRefined(out, marked.c_str(), withEsd);
  const std::string refined = out.str();
  const size_t at = refined.find(marker);
  return at == std::string::npos ? refined : refined.substr(at + 1);
}

void CSession::sendReportAfterRun() {
  if (minimiser) sendText("%s", progress::sessionRunReport(minimiser->getWss()).c_str());
}

void CSession::sendSessionEnd() {
  for (const std::string& t : sessionEndTexts()) sendText("%s", t.c_str());
}

void CSession::send(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) sendText("%s", t.c_str());
}

CSocket* CSession::currentSocket() {
  std::lock_guard<std::mutex> lock(connectionLock);
  return socket.get();
}

void CSession::dropConnection() {
  std::unique_ptr<CSocket> old;
  {
    std::lock_guard<std::mutex> lock(connectionLock);
    old = std::move(socket);
    disconnected = true;
  }
  // Closed outside the lock; only this thread ever removes the connection.
}

bool CSession::isOwnFile(const fs::path& path) const {
  std::error_code ec;
  return !hasLinkBelow(directory, path.string()) && fs::is_regular_file(path, ec);
}

bool CSession::writeSessionFile(const fs::path& path, std::string_view bytes) const {
  if (hasLinkBelow(directory, path.string())) {
    std::printf("%s leads through a link: not written\n", path.string().c_str());
    return false;
  }
  return writeBinary(path, bytes.data(), bytes.size());
}

int CSession::readCommand(std::string& line) {
  CSocket* s = currentSocket();
  return s ? s->receiveLine(line) : CSocket::kReadFailed;
}

bool CSession::readAnswer(std::string& line) {
  CSocket* s = currentSocket();
  if (!s) return false;
  const int r = s->receiveLine(line);
  if (r == CSocket::kLineTooLong) sendText("%s", wire::kLineTooLongText);
  return r >= 0;
}

bool CSession::readBlockSize(int* count) {
  CSocket* s = currentSocket();
  if (!s) return false;
  const BlockSizeStatus status = receiveBlockSize(*s, count);
  if (const char* reply = blockSizeReply(status)) sendText("%s", reply);
  return status == BlockSizeStatus::ok;
}

int CSession::sendText(const char* format, ...) {
  CSocket* s = currentSocket();
  if (!s) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = formatTextV(format, args);
  va_end(args);
  if (s->sendLine("%s", text.c_str()) <= 0) dropConnection();
  return 1;
}

void CSession::sendParameters() {
  if (!currentSocket()) return;
  std::vector<NamedParameterRecord> list;
  if (fitObjects) {
    for (const std::unique_ptr<CParameter>& p : fitObjects->parameters) {
      NamedParameterRecord r;
      r.name = p->getName();
      r.record.value = p->getValue();
      r.record.lowerLimit = p->getMin();
      r.record.upperLimit = p->getMax();
      r.record.deviation = p->getErr();
      r.record.flagged = (p->flags & CParameter::kFixedBit) != 0;
      list.push_back(std::move(r));
    }
  }
  sendText("%s", kParamsOpenText);
  CSocket* s = currentSocket();
  if (s && !sendParameterList(*s, list)) dropConnection();
  sendText("%s", kParamsCloseText);
}

void CSession::postMessage(SessionMessage* message) {
  std::unique_ptr<SessionMessage> owned{message};
  const bool stop = owned && owned->type == SessionMessage::kStop;
  {
    std::lock_guard<std::mutex> lock(queueLock);
    queue.push_back(std::move(owned));
  }
  if (stop) {
    // A stop during a run stops the run; a session without its client outside a run ends its job.
    std::lock_guard<std::mutex> lock(connectionLock);
    if (disconnected && !running) {
      stopWhileWaiting = true;
      waitSemaphore.notify_all();
    }
  }
}

std::unique_ptr<SessionMessage> CSession::popMessage() {
  std::lock_guard<std::mutex> lock(queueLock);
  if (queue.empty()) return nullptr;
  std::unique_ptr<SessionMessage> m = std::move(queue.front());
  queue.pop_front();
  return m;
}

void CSession::answerMessage(SessionMessage& message) {
  if (message.reply) message.reply->release();
}

int CSession::continueWith(std::unique_ptr<CSocket>& connection) {
  // Decided and answered under the lock, so that no "OK" is ever followed by a refusal.
  std::lock_guard<std::mutex> lock(connectionLock);
  if (!acceptsConnection()) return kNotWaiting;
  if (connection->sendLine("OK") <= 0) return kAnswerFailed;
  adopt(connection.release());
  return 0;
}

bool CSession::acceptsConnection() const { return !socket && disconnected && !pendingSocket; }

int CSession::attachSocket(CSocket* connection) {
  std::lock_guard<std::mutex> lock(connectionLock);
  if (!acceptsConnection()) return kNotWaiting;
  adopt(connection);
  return 0;
}

void CSession::adopt(CSocket* connection) {
  pendingSocket.reset(connection);
  std::printf("NewSocket opened %p %d\n", static_cast<void*>(connection), connection->getHandle());
  pendingSocket->setKeepAlive();
  waitSemaphore.notify_all();
}

bool CSession::isWaitingForClient() {
  std::lock_guard<std::mutex> lock(connectionLock);
  return disconnected && !socket;
}

int CSession::copySnapshot(double** out) {
  CSemaphoreLock lock(*keySemaphore);
  if (!minimiser) return 0;
  return minimiser->copySnapshot(out);
}

std::string CSession::requestFile(const char* name, bool output) {
  if (!name || !isWritableName(name)) return {};  // names from scripts stay inside the session
  if (output) return (fs::path(directory) / kOutFolder / name).string();
  if (isSessionFileName(name)) {
    std::printf("Data file name %s is refused: the session keeps a file of that name\n", name);
    return {};
  }
  const fs::path path = fs::path(directory) / name;
  std::error_code ec;
  if (hasLinkBelow(directory, path.string())) {
    std::printf("Data file %s is a link: refused\n", name);
    return {};
  }
  if (fs::is_regular_file(path, ec)) return path.string();
  CSocket* s = currentSocket();
  if (!s) return {};
  sendText("RF %s", name);
  int count = 0;
  s = currentSocket();
  if (!s) return {};
  const BlockSizeStatus status = receiveBlockSize(*s, &count);
  if (status == BlockSizeStatus::readFailed) {
    dropConnection();
    return {};
  }
  if (const char* reply = blockSizeReply(status)) {
    sendText("%s", reply);
    return {};
  }
  if (count == 0) return {};
  std::string bytes(static_cast<size_t>(count), '\0');
  if (s->receiveAll(bytes.data(), count) != count) {
    // A block cut short is no file, and a connection that broke inside one is lost.
    dropConnection();
    return {};
  }
  if (!writeSessionFile(path, bytes)) return {};
  fs::create_directory(fs::path(directory) / kInitFolder, ec);
  if (!writeSessionFile(fs::path(directory) / kInitFolder / name, bytes)) return {};
  return path.string();
}
