// The job client: the job connection from its start to the end of the session, the kernel's
// messages on it, the job commands and the job actions' states.
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStringListModel>
#include <QtEndian>

#include "Connection.h"
#include "History.h"
#include "KernelLogin.h"
#include "MainWnd.h"
#include "ProgressTags.h"
#include "ScriptFile.h"
#include "SourceHighlighter.h"

// This value is shared by every window and is the default in the Iterate dialog, so the next
// prompt offers the count last entered.
int MainWnd::lastIterationCount = 0;

namespace {

// Each code is passed to connectToKernel by the matching action: a new job, continuing an existing
// session, stopping the iterations or cleaning the session.
enum RequestCode { newSessionCode = 0, continueSessionCode = 3, stopSessionCode = 4, cleanSessionCode = 6 };

// Only the first 33 bytes of each record are decoded, but the whole 40 bytes are read so the next
// parameter's name starts at the right place.
constexpr int kParameterRecordBytes = 40;
// The limit applies to each wait, not to the whole block: every wait that gets no data within 5
// seconds abandons the block.
constexpr int kParameterWaitMs = 5000;
constexpr int kMaxIterationCount = 1234;

// The wait cursor over the whole application while a slot runs.
class WaitCursor {
public:
  // The override cursor is restored on every return path of the slot, including the early returns
  // after message boxes. Copying is deleted so each set is matched by exactly one restore.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The kernel's 40-byte record: value, lower and upper limit, esd (little-endian doubles) and the
// fixed flag; the seven fill bytes are not read.
Parameter parameterFromRecord(const QString& name, const char* record) {
  // record must hold at least 33 readable bytes; the caller always passes a full 40-byte buffer.
  Parameter p;
  p.name = name;
  p.value = qFromLittleEndian<double>(record);
  p.min = qFromLittleEndian<double>(record + 8);
  p.max = qFromLittleEndian<double>(record + 16);
  p.esd = qFromLittleEndian<double>(record + 24);
  p.fixed = static_cast<unsigned char>(record[32]);
  return p;
}

// A number the kernel sent as text, 0 when it is not one.
int intValue(const QString& text) { return text.toInt(); }

}  // namespace

// The spin boxes' valueChanged signals drive the history view. Code that sets their ranges or
// values quietly blocks these signals.
void MainWnd::connectJobActions() {
  connect(startJobAction, &QAction::triggered, this, &MainWnd::onStartJob);
  connect(endJobAction, &QAction::triggered, this, &MainWnd::onEndJob);
  connect(residualsAction, &QAction::triggered, this, &MainWnd::onViewResiduals);
  connect(iterateAction, &QAction::triggered, this, &MainWnd::onIterate);
  connect(stopIterAction, &QAction::triggered, this, &MainWnd::onStopIter);
  connect(getInitFilesAction, &QAction::triggered, this, &MainWnd::onGetInitFiles);
  connect(getOutFilesAction, &QAction::triggered, this, &MainWnd::onGetOutFiles);
  connect(cleanSessionAction, &QAction::triggered, this, &MainWnd::onCleanSession);
  connect(iterationSpin, &QSpinBox::valueChanged, this, &MainWnd::iterChanged);
  connect(stepSpin, &QSpinBox::valueChanged, this, &MainWnd::iterStepChanged);
}

// The actions are handed to applyJobState in fixed groups: the job actions, the two file actions
// and the seven watch actions.
void MainWnd::setJobState(JobState state) {
  applyJobState(state, JobActions{startJobAction,
                                  iterateAction,
                                  stopIterAction,
                                  endJobAction,
                                  cleanSessionAction,
                                  {getInitFilesAction, getOutFilesAction},
                                  {watchParameterAction, watchCagliotiAction, watchPolynomialAction,
                                   watchPolynomialTanAction, watchLognormalAction, watchGammaAction,
                                   watchDeltaAction}});
}

// UniqueConnection lets this run again after a disarm, or while already armed, without delivering
// each signal twice. Only setReady resets totalIterations to 0, which makes the next progress
// counts start again at iterationBase.
void MainWnd::armJobConnection(bool setReady) {
  connect(jobSocket, &QIODevice::readyRead, this, &MainWnd::onSocketRead, Qt::UniqueConnection);
  connect(jobSocket, &QAbstractSocket::stateChanged, this, &MainWnd::socketStateChanged, Qt::UniqueConnection);
  if (setReady) {
    setJobState(JobState::ready);
    totalIterations = 0;
  }
}

// This removes every connection from the socket to the window, including stateChanged. A socket
// that closes after a disarm is therefore not logged and does not mark the job lost.
void MainWnd::disarmJobConnection() {
  if (jobSocket) disconnect(jobSocket, nullptr, this, nullptr);
}

// The abort comes before the disarm so the close still reaches socketStateChanged. Reversing the
// two lines would silently drop the "Socket closed" log and the lost state.
void MainWnd::discardJobSocket() {
  if (!jobSocket) return;
  jobSocket->abort();  // an open connection becomes unconnected: socketStateChanged logs it
  disarmJobConnection();
  delete jobSocket;
  jobSocket = nullptr;
}

// Parenting the socket to the window deletes it with the window if it is never discarded. A null
// socket is accepted and leaves jobSocket null.
void MainWnd::adoptJobSocket(Socket* socket) {
  jobSocket = socket;
  if (jobSocket) jobSocket->setParent(this);
}

void MainWnd::onStartJob() {
  // This is set before any check, so the new job's iterations are numbered after the history
  // already held. With 4 iterations in history, progress count 0 maps to iteration 4.
  iterationBase = int(history.size());
  if (sessionName.isEmpty()) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("No session selected. Try 'Session...'"));
    return;
  }
  WaitCursor wait;
  discardJobSocket();
  adoptJobSocket(connectToKernel(kernelLogin, newSessionCode));
  if (!jobSocket) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("No connection with the server"));
    return;
  }
  // The handshake sends the session name and reads one line. "Session already exist" hands over to
  // continueJob; any other reply than "OK" aborts.
  writeLine(sessionName, jobSocket);
  const QString reply = readLine(jobSocket);
  if (reply == QLatin1String("Session already exist")) {
    continueJob();
    return;
  }
  if (reply != QLatin1String("OK")) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Update failed: ") + reply);
    jobSocket->abort();
    return;
  }
  // One whitespace-separated keyword line feeds both highlighters and the completer.
  // SkipEmptyParts keeps leading or doubled spaces from adding empty completions.
  const QString keywords = readLine(jobSocket);
  inputHighlighter->setKeywords(keywords);
  outputHighlighter->setKeywords(keywords);
  inputHighlighter->rehighlight();
  outputHighlighter->rehighlight();
  completionModel->setStringList(keywords.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
  // If either exchange fails, it has already aborted the socket. Otherwise onSocketRead is called
  // directly, because data buffered during the blocking handshake raised readyRead before the slot
  // was connected.
  if (!sendInput() || !answerFileRequests()) return;
  armJobConnection(true);
  onSocketRead();
}

// Refusing the prompt marks the job lost and discards the socket. Accepting it replaces the
// connection with one using the continue code. After "OK", updateIter adds a step at iteration
// iterationBase, because armJobConnection has just reset totalIterations to 0.
void MainWnd::continueJob() {
  if (QMessageBox::question(this, QStringLiteral("Question"), QStringLiteral("Session already exists. Continue?"),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    log(QStringLiteral("Start job aborted: user does not want to continue the already open session"));
    setJobState(JobState::lost);
    discardJobSocket();
    return;
  }
  // The disarm comes before disconnectFromHost so closing the first connection does not set the
  // job lost.
  disarmJobConnection();
  jobSocket->disconnectFromHost();
  delete jobSocket;
  jobSocket = nullptr;
  adoptJobSocket(connectToKernel(kernelLogin, continueSessionCode));
  if (!jobSocket) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("No connection with the server"));
    return;
  }
  writeLine(sessionName, jobSocket);
  const QString reply = readLine(jobSocket);
  if (reply != QLatin1String("OK")) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Update failed: ") + reply);
    jobSocket->abort();
    return;
  }
  armJobConnection(true);
  updateIter();
  onSocketRead();
}

// "RIF" asks for the script, and an empty script fails. "IFP" means the kernel already holds one.
// With an empty local script, no question is asked and the answer stays No. Yes sends "UPD" and
// the script. Cancel aborts without a message. No sends "NOUPD" and loads the kernel's script into
// the editor.
bool MainWnd::sendInput() {
  const QByteArray input = scriptToBytes(inputEdit->toPlainText());
  const QString line = readLine(jobSocket);
  const auto failed = [this](const QString& why) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Update failed: ") + why);
    jobSocket->abort();
    return false;
  };
  if (line == QLatin1String("RIF")) {
    if (input.isEmpty()) return failed(QStringLiteral("empty input file"));
    writeBlock(input, jobSocket);
    return true;
  }
  if (line != QLatin1String("IFP")) return failed(line);
  QMessageBox::StandardButton answer = QMessageBox::No;
  if (!input.isEmpty())
    answer = QMessageBox::question(this, QStringLiteral("Question"),
                                   QStringLiteral("Input file already present: update remote file?"),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) {
    writeLine(QStringLiteral("UPD"), jobSocket);
    writeBlock(input, jobSocket);
    return true;
  }
  if (answer != QMessageBox::No) {
    jobSocket->abort();
    return false;
  }
  writeLine(QStringLiteral("NOUPD"), jobSocket);
  const QByteArray stored = readBlock(jobSocket);
  if (stored.isNull()) return failed(QStringLiteral("insufficient data available"));
  // The text ends at the first NUL byte, if any, and is decoded as Latin-1.
  const qsizetype nul = stored.indexOf('\0');
  replaceInputText(QString::fromLatin1(nul >= 0 ? stored.left(nul) : stored));
  modified = true;  // the kernel's script is not what the Input's file holds
  return true;
}

// Each line starting with "RF" requests one file, and everything from its fourth character on is
// the suggested name: "RF data.xy" suggests "data.xy". The folder of each chosen file becomes the
// current directory, so the next dialog opens there. The loop ends at the first other line, which
// must be "OK".
bool MainWnd::answerFileRequests() {
  const auto failed = [this](const QString& why) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Update failed: ") + why);
    jobSocket->abort();
    return false;
  };
  QString line = readLine(jobSocket);
  while (!line.isEmpty() && line.startsWith(QLatin1String("RF"))) {
    const QString requested = line.size() > 3 ? line.mid(3) : QString();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"),
                                                        QDir::current().filePath(requested));
    if (chosen.isEmpty()) return failed(QStringLiteral("file request canceled by user"));
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) return failed(QStringLiteral("could not read file"));
    writeBlock(file.readAll(), jobSocket);
    line = readLine(jobSocket);
  }
  if (line != QLatin1String("OK")) return failed(line);
  return true;
}

void MainWnd::onSocketRead() {
  // The flag makes nested calls return at once, for example those from a message box's event loop
  // or from the parameter block's give-up path. QScopedValueRollback clears the flag on every
  // exit.
  if (readingJobSocket) return;  // the outer read goes on with whatever arrived meanwhile
  const QScopedValueRollback guard(readingJobSocket, true);
  // The loop reads one block per tag line while bytes remain. It stops early only when a
  // session-end block is seen, because after that the connection is closing.
  while (jobSocket && jobSocket->bytesAvailable() > 0) {
    const QString line = readLine(jobSocket);
    if (line == QLatin1String("<Varn>")) {
      readProgressBlock();
    } else if (line == QLatin1String("<PARAMS>")) {
      readParameterBlock();
    } else if (line == QLatin1String("<SESSION>")) {
      if (readSessionBlock()) return;
    } else {
      log(QStringLiteral("Error: 'unknown signal from kernel'"));
    }
  }
}

// A null line is taken as a broken connection and ends the block. Empty lines between elements are
// skipped.
void MainWnd::readProgressBlock() {
  for (;;) {
    const QString line = readLine(jobSocket);
    if (line.isNull()) {
      log(QStringLiteral("Error: 'connection broken'"));
      return;
    }
    if (line == QLatin1String("</Varn>")) return;
    if (line.isEmpty()) continue;
    readProgressElement(line);
  }
}

// Each element is three lines: the tag, its value and its closing tag. For an unknown tag, only
// the tag line is consumed. For "<TOTITER>", the statistics point is added before totalIterations
// changes. Its updateIter then adds a step and starts that step's download.
void MainWnd::readProgressElement(const QString& tag) {
  const ProgressTag* element = findProgressTag(tag);
  if (!element) {
    log(QStringLiteral("Error: unknown tag '") + tag + QLatin1Char('\''));
    return;
  }
  QString value = readLine(jobSocket);
  if (tag == QLatin1String("<STATUS>")) {
    log(statusLogText(value));
    if (value == QLatin1String("ENDITER")) setJobState(JobState::ready);
    if (value == QLatin1String("ENDMIN")) setJobState(JobState::finished);
  } else {
    if (tag == QLatin1String("<TOTITER>") && value == QLatin1String("-1")) value = QStringLiteral("0");
    log(QLatin1String(element->logPrefix) + value + QLatin1String(element->logSuffix));
    if (element->plotName) addStatisticsPoint(QLatin1String(element->plotName), value.toDouble());
    if (tag == QLatin1String("<TOTITER>")) {
      totalIterations = intValue(value);
      updateIter();
    }
  }
  const QString closing = readLine(jobSocket);
  if (closing != closingTag(element->tag)) log(QLatin1String(element->mismatch) + closing + QLatin1Char('\''));
  if (tag == QLatin1String("<ERR>")) setJobState(JobState::ready);
}

void MainWnd::readParameterBlock() {
  // Disarming keeps waitForReadyRead's readyRead signals from starting another read in the middle
  // of the records.
  disarmJobConnection();  // no read may start while the records are awaited
  log(QStringLiteral("\t// Retrieving parameters..."));
  const QString countLine = readLine(jobSocket);
  // intValue yields 0 for a line that is not a number, so a garbled count reads an empty block.
  const int count = intValue(countLine);
  log(QStringLiteral("\tParams\t=\t") + QString::number(count));
  // After a give-up, the socket is aborted and any bytes still buffered are passed to
  // onSocketRead. The connection is re-armed only if the socket still exists.
  const auto giveUp = [this](const QString& why) {
    log(why);
    jobSocket->abort();
    if (jobSocket->bytesAvailable() > 0) onSocketRead();
    if (jobSocket) armJobConnection(false);
  };
  // The count is checked before anything is kept for it.
  if (count < 0 || count > kMaxParameterCount) {
    giveUp(QStringLiteral("Error: parameter count '") + countLine + QStringLiteral("' out of range"));
    return;
  }
  Torv::ParametersVector params;
  for (int i = 0; i < count; ++i) {
    const QString name = readLine(jobSocket);
    while (jobSocket->bytesAvailable() < kParameterRecordBytes) {
      if (!jobSocket->waitForReadyRead(kParameterWaitMs)) {
        giveUp(QStringLiteral("Error at parameter ") + QString::number(i) +
               QStringLiteral(": 'insufficient data available'"));
        return;
      }
    }
    char record[kParameterRecordBytes];
    jobSocket->read(record, kParameterRecordBytes);
    params.append(parameterFromRecord(name, record));
  }
  for (SourceHighlighter* h : {inputHighlighter, outputHighlighter}) {
    h->setParameters(params);
    h->rehighlight();
  }
  // The records belong to the newest step. The selectors jump to that step only when its curves
  // have already arrived; otherwise gotData moves them later. If the step is already on screen, it
  // is redrawn with the new table.
  if (!history.isEmpty() && !history.last().isEmpty()) {
    history.last().last().params = params;
    // The table follows the newest block: after the end of a job it shows the final esds. A
    // step whose curves are still on their way is shown when they land (gotData).
    const int iteration = int(history.size()) - 1;
    const int step = int(history.last().size()) - 1;
    const bool moved = lastViewAction->isChecked() && !history.last().last().objects.isEmpty() && showNewestStep();
    if (!moved && iterationSpin->value() == iteration && stepSpin->value() == step) view(iteration, step);
  }
  const QString closing = readLine(jobSocket);
  if (closing != QLatin1String("</PARAMS>"))
    log(QStringLiteral("Error: '</PARAMS>' expected, got '") + closing + QLatin1Char('\''));
  updateWatches();
  // The re-arm passes false, so neither the job state nor totalIterations changes.
  armJobConnection(false);
}

// This returns true only for the "END" status, after which the socket is disconnected and the
// caller stops reading. For "<OUTPUT>", the block up to its first NUL replaces the output editor's
// text.
bool MainWnd::readSessionBlock() {
  const QString inner = readLine(jobSocket);
  if (inner == QLatin1String("<STATUS>")) {
    const QString value = readLine(jobSocket);
    if (value == QLatin1String("END")) {
      const QString closing = readLine(jobSocket);
      if (closing != QLatin1String("</STATUS>"))
        log(QStringLiteral("Error: '</STATUS>' expected, got '") + closing + QLatin1Char('\''));
      readLine(jobSocket);  // "</SESSION>"
      log(QStringLiteral("Status\t=\t'Session ended'"));
      setJobState(JobState::ended);
      disarmJobConnection();
      jobSocket->disconnectFromHost();
      return true;
    }
  } else if (inner == QLatin1String("<OUTPUT>")) {
    log(QStringLiteral("// Retrieving output file"));
    const QByteArray result = readBlock(jobSocket);
    const qsizetype nul = result.indexOf('\0');
    outputEdit->setPlainText(QString::fromLatin1(nul >= 0 ? result.left(nul) : result));
    const QString closing = readLine(jobSocket);
    if (closing != QLatin1String("</OUTPUT>"))
      log(QStringLiteral("Error: '</OUTPUT>' expected, got '") + closing + QLatin1Char('\''));
  }
  const QString closing = readLine(jobSocket);
  if (closing != QLatin1String("</SESSION>"))
    log(QStringLiteral("Error: '</SESSION>' expected, got '") + closing + QLatin1Char('\''));
  return false;
}

void MainWnd::onIterate() {
  if (!jobSocket) return;
  bool ok = false;
  // The count must lie between 0 and 1234 in steps of 1. Cancelling the dialog leaves the last
  // count and the job state unchanged.
  const int n = QInputDialog::getInt(this, QStringLiteral("Iterate"), QStringLiteral("Number of iterations"),
                                     lastIterationCount, 0, kMaxIterationCount, 1, &ok);
  if (!ok) return;
  lastIterationCount = n;
  writeLine(QString::number(n), jobSocket);
  setJobState(JobState::iterating);
}

void MainWnd::onEndJob() {
  if (!jobSocket) return;
  WaitCursor wait;
  // "-1" is written on the job connection; no reply is read here, so any answer arrives through
  // onSocketRead.
  writeLine(QStringLiteral("-1"), jobSocket);
}

void MainWnd::onStopIter() {
  // Stopping uses a separate, short-lived connection, which unique_ptr deletes on every return.
  // The job connection stays open.
  std::unique_ptr<Socket> socket(connectToKernel(kernelLogin, stopSessionCode));
  if (!socket) return;
  writeLine(sessionName, socket.get());
  const QString reply = readLine(socket.get());
  if (reply == QLatin1String("OK")) {
    socket->disconnectFromHost();
    setJobState(JobState::stopped);
    return;
  }
  QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("'OK' expected, got '") + reply + '\'');
  socket->abort();
}

void MainWnd::onCleanSession() {
  if (QMessageBox::question(this, QStringLiteral("Warning"), QStringLiteral("All session data will be erased. Continue?"),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Cleaning uses its own connection, which unique_ptr deletes on every return. Neither the job
  // state nor the history changes here.
  std::unique_ptr<Socket> socket(connectToKernel(kernelLogin, cleanSessionCode));
  if (!socket) return;
  writeLine(sessionName, socket.get());
  const QString reply = readLine(socket.get());
  if (reply == QLatin1String("OK")) return;
  QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("'OK' expected, got '") + reply + '\'');
  socket->abort();
}

void MainWnd::socketStateChanged(QAbstractSocket::SocketState state) {
  // Only the unconnected state counts: the close is logged and the job becomes lost.
  if (state != QAbstractSocket::UnconnectedState) return;
  log(QStringLiteral("Socket closed"));
  setJobState(JobState::lost);
}
