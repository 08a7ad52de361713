// One accepted connection served on a thread of its own: the request code, the login, the
// session the request is about, the answer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/CThread.h"
#include "server/CSocket.h"
#include "server/RequestSlots.h"

// The first byte of a connection.
namespace RequestCode {
constexpr char kNewSession = '0';
constexpr char kDataRequest = '1';
constexpr char kListSessions = '2';
constexpr char kContinueSession = '3';
constexpr char kStopSession = '4';
constexpr char kSetHandlerPriority = '5';
constexpr char kCleanSession = '6';
constexpr char kGetInitFiles = '7';
constexpr char kGetOutFiles = '8';
constexpr char kAddUser = '9';
}  // namespace RequestCode

class CReqHandler : public CThread {
public:
  // Takes the connection; whoever holds it last closes it. Its receive time-out and its unread
  // opening are set by whoever accepted it. The slot, when given, is held while the thread
  // serves a request and given back when it ends or becomes a session's worker.
  explicit CReqHandler(std::unique_ptr<CSocket> connection,
                       std::unique_ptr<CRequestSlots::Slot> slot = nullptr);
  ~CReqHandler() override;

  // Reads the user and password lines and checks them (add false) or adds the account (add
  // true); the user name, or none after the failure has been answered.
  std::optional<std::string> readLogin(bool add);
  // The login, then the session-name line: the sessionKey, or empty after the failure has been
  // answered. Keeps the user and the session name for the request.
  std::string readSessionKey();

protected:
  // Serves one request, then lets go of the connection.
  void run() override;

private:
  void serve(char code);
  void newSession();
  void dataRequest();
  void listSessions();
  void continueSession();
  void stopSession();
  void setHandlerPriority();
  void cleanSession();
  void getFiles(const char* folderName);
  void addUser();

  // One line of the request; an over-long line is answered and counts as a failed read.
  bool readRequestLine(std::string& line);
  // The session folder of the current request: sessions folder / user / name.
  std::string sessionFolder() const;

  // From here on the connection belongs to a job: no login time-out, no request slot.
  void becomeJobConnection();

  std::unique_ptr<CSocket> socket;
  std::unique_ptr<CRequestSlots::Slot> slot;
  std::string user;
  std::string sessionName;
};
