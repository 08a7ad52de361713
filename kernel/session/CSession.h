// One user's fitting job on its JobConnection: the input exchange, the parse, the command loop
// and the refined result; other request threads reach it through ActiveSessions.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VarnExport.h"
#include "minimiser/IMinimiserHost.h"
#include "myparser/ISessionFiles.h"

class CSocket;
class CMinObjList;
class CMinimiser;
class CParser;
class CSemaphore;
class IFitProblem;

class CSession : public IMinimiserHost, public ISessionFiles {
public:
  CSession();
  ~CSession() override;
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;

  // key is "user\name"; the session folder is the sessions folder + "/" + user + "/" + name.
  void init(const char* key);
  // The whole job; the session owns the connection from now on. Never throws. Hands back the
  // connections still open, so that the caller closes them only after it has unregistered the
  // session: a client that acts on the close then finds the session inactive.
  std::vector<std::unique_ptr<CSocket>> run(CSocket* connection);

  // IMinimiserHost
  int sendText(const char* format, ...) override VARN_PRINTF(2, 3);
  void sendParameters() override;
  std::unique_ptr<SessionMessage> popMessage() override;
  void answerMessage(SessionMessage& message) override;

  // Takes the message; a stop also ends a session that waits for a lost client.
  void postMessage(SessionMessage* message);
  // Results of attachSocket and continueWith besides 0 (the connection is the session's now).
  static constexpr int kNotWaiting = -1;    // the session has its client; nothing taken or sent
  static constexpr int kAnswerFailed = -2;  // "OK" could not be sent; nothing taken

  // Hands a new connection to a session that lost its client: 0 and the connection is the
  // session's; kNotWaiting (nothing taken) when the session has a client.
  int attachSocket(CSocket* connection);
  // ContinueSession: when the session waits for its client, answers "OK" on the connection and
  // takes it (0); otherwise sends nothing and leaves it with the caller.
  int continueWith(std::unique_ptr<CSocket>& connection);
  // A new[] copy of the minimiser's data snapshot; 0 while there is none.
  int copySnapshot(double** out);
  // The path of an input file (fetched from the client with "RF" when the session folder
  // lacks it) or of an output file in "out"; empty when the file cannot be had.
  std::string requestFile(const char* name, bool output) override;
  std::string getFolder() const override { return directory; }

  const std::string& getKey() const { return key; }
  const std::string& getDirectory() const { return directory; }
  bool isWaitingForClient();

private:
  struct Input;

  bool exchangeInput(Input& input);
  void runJob(CParser& parser, Input& input);
  void commandLoop();
  // Waits for ContinueSession or a stop; false when a stop ended the wait.
  bool waitForClient();
  void endOfJob(CParser& parser, const Input& input);
  // The refined script without the constant-file prefix.
  std::string userPart(CParser& parser, const Input& input, bool withEsd);
  void sendReportAfterRun();
  void sendSessionEnd();
  void send(const std::vector<std::string>& texts);
  CSocket* currentSocket();
  // Closes the connection and marks the client lost.
  void dropConnection();
  void setRunning(bool on);
  // Under connectionLock: the session lost its client and no new one is pending.
  bool acceptsConnection() const;
  // Under connectionLock: the connection is pending for the waiting session.
  void adopt(CSocket* connection);
  // A job command line: its length (0 for an empty line), or the CSocket failure.
  int readCommand(std::string& line);
  // An answer line of the input exchange; an over-long one is answered with its reply text.
  bool readAnswer(std::string& line);
  // The count line of a SizedBlock; a bad one is answered with its reply text.
  bool readBlockSize(int* count);
  std::string sessionsFolder() const;

  // The minimiser's publication to data requests; a copy waits for it only while the
  // minimiser is made or destroyed.
  std::unique_ptr<CSemaphore> keySemaphore;
  // The message queue has its own lock, so that a stop never waits behind a data request.
  std::mutex queueLock;
  std::deque<std::unique_ptr<SessionMessage>> queue;
  std::string key;
  std::string directory;

  // The connection and the lost-client state, shared with attachSocket and postMessage. Only the
  // session thread removes a connection; attachSocket leaves a new one pending until the
  // session reads its next command.
  std::mutex connectionLock;
  std::condition_variable waitSemaphore;
  std::unique_ptr<CSocket> socket;
  std::unique_ptr<CSocket> pendingSocket;
  bool disconnected = false;
  bool running = false;  // a run of the minimiser is under way
  bool stopWhileWaiting = false;

  std::unique_ptr<CMinObjList> fitObjects;
  std::unique_ptr<IFitProblem> problem;
  std::unique_ptr<CMinimiser> minimiser;
};
