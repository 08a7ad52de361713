// The request table: each code reads its lines, answers with its reply texts, and ends.
#include "server/CReqHandler.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "runtime/PlainName.h"
#include "runtime/Paths.h"
#include "server/ActiveSessions.h"
#include "server/ClosingHandBack.h"
#include "server/KernelAccess.h"
#include "server/RequestMessages.h"
#include "server/SessionRequests.h"
#include "server/WireLimits.h"

namespace {

constexpr const char* kUserErrorText = "Error receiving user name or user name not valid";
constexpr const char* kPasswordErrorText = "Error receiving password or password not valid";
constexpr const char* kInvalidLoginText = "Invalid user name or password?";
constexpr const char* kSavePasswdErrorText = "Error saving passwd file";

// The length limit is checked first, so isPlainName only sees names of at most wire::kMaxNameBytes
// bytes.
bool isAcceptableName(const std::string& name) {
  return name.size() <= wire::kMaxNameBytes && isPlainName(name);
}

}  // namespace

CReqHandler::CReqHandler(std::unique_ptr<CSocket> connection, std::unique_ptr<CRequestSlots::Slot> slot)
    : socket(std::move(connection)), slot(std::move(slot)) {}

CReqHandler::~CReqHandler() = default;

// Only the first byte decides the request. receiveAll returns 1 only when that byte arrived,
// either from the opening the accept thread already read or from the connection. Without it,
// nothing is served and the connection is just wound down.
void CReqHandler::run() {
  std::printf("Start request handler\n");
  char code = 0;
  if (socket && socket->isOpen() && socket->receiveAll(&code, 1) == 1) serve(code);
  // Requests that kept the connection: the client closes after reading the reply. The accept
  // loop waits for that when it runs, so that this thread and its request slot are free at once.
  if (socket && socket->isOpen() && !closingHandBack().give(socket))
    socket->closeAfterReply(wire::kCloseWaitMs);
  socket.reset();
}

// Codes are the characters '0' to '9'. An unknown code gets only a console line and no reply,
// after which run winds the connection down like any other.
void CReqHandler::serve(char code) {
  switch (code) {
    case RequestCode::kNewSession: newSession(); break;
    case RequestCode::kDataRequest: dataRequest(); break;
    case RequestCode::kListSessions: listSessions(); break;
    case RequestCode::kContinueSession: continueSession(); break;
    case RequestCode::kStopSession: stopSession(); break;
    case RequestCode::kSetHandlerPriority: setHandlerPriority(); break;
    case RequestCode::kCleanSession: cleanSession(); break;
    case RequestCode::kGetInitFiles: getFiles("init"); break;
    case RequestCode::kGetOutFiles: getFiles("out"); break;
    case RequestCode::kAddUser: addUser(); break;
    default: std::printf("Unknown request.\n"); break;
  }
}

// An empty line (length 0) counts as read. A broken connection fails without a reply, since nobody
// is left to read one.
bool CReqHandler::readRequestLine(std::string& line) {
  const int r = socket->receiveLine(line);
  if (r == CSocket::kLineTooLong) {
    socket->sendLine("%s", wire::kLineTooLongText);
    return false;
  }
  return r >= 0;
}

// The name is checked before the password line is read, so after a refused name the password stays
// unread. A name line that is empty (r == 0) or fails isAcceptableName is refused; a name with a
// comma is refused only when adding. An empty password is refused too.
std::optional<std::string> CReqHandler::readLogin(bool add) {
  std::string name, password;
  const int r = socket->receiveLine(name);
  if (r == CSocket::kLineTooLong || r <= 0 || !isAcceptableName(name) ||
      (add && name.find(',') != std::string::npos)) {
    socket->sendLine("%s", kUserErrorText);
    return std::nullopt;
  }
  const int p = socket->receiveLine(password);
  if (p == CSocket::kLineTooLong || p <= 0) {
    socket->sendLine("%s", kPasswordErrorText);
    return std::nullopt;
  }
  if (!add) {
    if (!checkAccount(name, password)) {
      std::printf("Invalid user name or password?\n");
      socket->sendLine("%s", kInvalidLoginText);
      return std::nullopt;
    }
    return name;
  }
  // Any non-zero addAccount code is answered as an already registered user.
  if (addAccount(name, password) != 0) {
    socket->sendLine("User %s already registered", name.c_str());
    return std::nullopt;
  }
  if (!saveAccounts()) {
    socket->sendLine("%s", kSavePasswdErrorText);
    return std::nullopt;
  }
  return name;
}

// The session-name line is read only after the login succeeded. user and sessionName are set only
// when every step passed, so sessionFolder is meaningful only after a non-empty key.
std::string CReqHandler::readSessionKey() {
  auto login = readLogin(false);
  if (!login) return {};
  std::string name;
  const int r = socket->receiveLine(name);
  // An over-long name is answered with the bad-name text, not the line-too-long text. A broken
  // connection (r < 0) is left unanswered.
  if (r == CSocket::kLineTooLong || (r >= 0 && !isAcceptableName(name))) {
    // Refused before anything maps the name onto the storage tree.
    socket->sendLine("%s", wire::kBadSessionNameText);
    return {};
  }
  if (r < 0) return {};
  user = *login;
  sessionName = name;
  return makeSessionKey(user, sessionName);
}

// With a sessions folder "/srv/sessions", user "u1" and session "s1", this gives
// "/srv/sessions/u1/s1".
std::string CReqHandler::sessionFolder() const {
  return sessionsFolder() + "/" + user + "/" + sessionName;
}

void CReqHandler::newSession() {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Starting new session: %s\n", key.c_str());
  // The slot is freed and the time-outs lifted before the session starts, because the job may keep
  // this connection far longer than a request.
  becomeJobConnection();
  runNewSession(key, socket);
}

void CReqHandler::dataRequest() {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Data request for %s\n", key.c_str());
  answerDataRequest(key, *socket);
}

void CReqHandler::listSessions() {
  auto login = readLogin(false);
  if (!login) return;
  // The list follows only when "OK" went out.
  if (socket->sendLine("OK") <= 0) return;
  sendSessionList(*socket, sessionsFolder() + "/" + *login, *login, activeSessions());
}

void CReqHandler::continueSession() {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Continue session for %s\n", key.c_str());
  std::printf("Continue socket 0x%lx %d\n", reinterpret_cast<unsigned long>(socket.get()),
              socket->getHandle());
  becomeJobConnection();
  answerContinueSession(key, socket);
}

void CReqHandler::becomeJobConnection() {
  // 0 means the receives and sends wait without a limit.
  socket->setReceiveTimeout(0);
  socket->setSendTimeout(0);
  if (slot) slot->release();
}

void CReqHandler::stopSession() {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Stop session %s\n", key.c_str());
  answerStopSession(key, *socket);
}

void CReqHandler::setHandlerPriority() {
  std::string ignored, value;
  // The first line is read and dropped. atoi turns a value that is not a number into 0, and no
  // reply is sent in any case.
  if (!readRequestLine(ignored) || !readRequestLine(value)) return;
  std::printf("Set priority %s\n", value.c_str());
  try {
    setPriority(std::atoi(value.c_str()));
  } catch (const CThreadException& e) {
    // A value the system refuses ends this request only.
    std::printf("Error: %s\n", e.getText());
  }
}

void CReqHandler::cleanSession() {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Clean session %s\n", key.c_str());
  // Holding the key keeps a NewSession of the same session out while its folder goes.
  if (activeSessions().registerSession(key, nullptr) != 0) {
    std::printf("Session %s is active\n", key.c_str());
    socket->sendLine("Session %s is active\n", key.c_str());
    return;
  }
  const std::string folder = sessionFolder();
  std::error_code ec;
  // symlink_status does not follow links, so a link standing at the session's path counts as
  // present and the link itself is handed to removeTree. A missing folder is not a failure and is
  // answered "OK".
  const bool present = std::filesystem::symlink_status(folder, ec).type() !=
                       std::filesystem::file_type::not_found;
  const bool failed = present && removeTree(folder.c_str());
  // The key is given back whether or not the removal worked, so a failed clean does not block
  // later requests for the session.
  activeSessions().unregisterSession(key);
  if (failed) {
    std::printf("You should not be here!!!\n");
    socket->sendLine("Error deleting session %s", key.c_str());
    return;
  }
  socket->sendLine("OK");
}

void CReqHandler::getFiles(const char* folderName) {
  const std::string key = readSessionKey();
  if (key.empty()) return;
  std::printf("Get init files: session %s\n", key.c_str());
  // Files are not listed while the session runs.
  if (activeSessions().contains(key)) {
    std::printf("Session %s is active\n", key.c_str());
    socket->sendLine("Session %s is active\n", key.c_str());
    return;
  }
  if (socket->sendLine("OK") <= 0) return;
  const std::string folder = sessionFolder() + "/" + folderName;
  // Every folder between the sessions folder and the target is looked at, not just the last one.
  if (hasLinkBelow(sessionsFolder(), folder)) {
    // A folder reached through a link is no folder of the session: nothing to list.
    std::printf("%s leads through a link: not listed\n", folder.c_str());
    sendFileList(*socket, std::string());
    return;
  }
  sendFileList(*socket, folder);
}

void CReqHandler::addUser() {
  // The right to add accounts is not checked by the protocol: only local administration may.
  // (isOpeningComplete knows that a remote AddUser is answered after its code byte.)
  if (!socket->isLoopbackPeer()) {
    socket->sendLine("%s", wire::kAddUserRemoteText);
    return;
  }
  // Every failure was already answered inside readLogin, so "OK" goes out only for an added and
  // saved account.
  if (readLogin(true)) socket->sendLine("OK");
}
