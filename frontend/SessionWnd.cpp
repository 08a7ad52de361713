// The session wizard: the login page, the sessions page with the kernel's list, the local
// kernel offer, and the choice that sets the process-wide login and session.
#include "SessionWnd.h"

#include <cerrno>
#include <csignal>
#include <memory>

#include <QColor>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryFile>
#include <QThread>
#include <QVBoxLayout>
#include <QWizardPage>

#include "Connection.h"

// Shown in an empty session list so the list is never blank; onSelectSession and accept both
// refuse it as a name.
const char* const SessionWnd::kNewSessionEntry = "<New session>";

namespace {

constexpr int kListSessionsCode = 2;
// Upper bound of the port validator.
constexpr int kMaxPort = 65535;
// A kernel that cannot start (no user file, a bad ini) ends at once; one that lives this long
// is taken as started.
constexpr int kStartCheckMs = 1500;
// Poll interval of the start check: up to 1500 / 50 = 30 looks at the new process.
constexpr int kStartPollMs = 50;
// How many non-blank console lines the start error quotes.
constexpr int kConsoleLinesShown = 5;

const QString kSessionsTag = QStringLiteral("<SESSIONS>");
const QString kSessionsEndTag = QStringLiteral("</SESSIONS>");

// Whether a process still runs (a zombie left to a parent that does not reap it does not).
bool processRuns(qint64 pid) {
  // Signal 0 only tests the pid: ESRCH means it is gone, while any other failure, such as EPERM,
  // still means a process holds it.
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
  // The state letter sits two characters after the last ')' of /proc/<pid>/stat; the last one is
  // used because the command name in parentheses can itself hold ')'. Without a readable file the
  // process is taken as running.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// Returns up to count lines, each trimmed, with blank ones skipped; it is empty when the file
// cannot be opened, so the caller falls back to a generic text.
QString firstLines(const QString& fileName, int count) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QStringList lines;
  while (lines.size() < count && !f.atEnd()) {
    const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
    if (!line.isEmpty()) lines.append(line);
  }
  return lines.join('\n');
}

}  // namespace

// kernelFolder starts as the program's own folder until setKernelFolder changes it.
SessionWnd::SessionWnd(QWidget* parent) : QWizard(parent), kernelFolder(QCoreApplication::applicationDirPath()) {
  QWizardPage* loginPage = buildLoginPage();
  // The login page is built even when not added, so the edit pointers are never null; with a fixed
  // login, loginPageId stays -1 and the sessions page is the start page.
  if (!kernelLogin.fixedLogin) loginPageId = addPage(loginPage);
  sessionsPageId = addPage(buildSessionsPage());
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  setWindowTitle(QStringLiteral("Choose session"));
  // Every page change reaches updatePage, which acts only on the sessions page.
  connect(this, &QWizard::currentIdChanged, this, &SessionWnd::updatePage);
}

QWizardPage* SessionWnd::buildLoginPage() {
  auto* page = new QWizardPage(this);
  page->setObjectName(QStringLiteral("loginPage"));
  page->setTitle(QStringLiteral("Login"));
  page->setSubTitle(QStringLiteral("Choose the remote kernel to connect to"));
  page->setButtonText(QWizard::NextButton, QStringLiteral("Session list..."));
  hostEdit = new QLineEdit(kernelLogin.host, page);
  portEdit = new QLineEdit(QString::number(kernelLogin.port), page);
  // QIntValidator still lets empty text stand while editing; currentLogin then reads it as port 0
  // through toInt.
  portEdit->setValidator(new QIntValidator(0, kMaxPort, portEdit));
  userEdit = new QLineEdit(kernelLogin.user, page);
  passwdEdit = new QLineEdit(kernelLogin.passwd, page);
  passwdEdit->setEchoMode(QLineEdit::Password);
  hostEdit->setObjectName(QStringLiteral("hostEdit"));
  portEdit->setObjectName(QStringLiteral("portEdit"));
  userEdit->setObjectName(QStringLiteral("userEdit"));
  passwdEdit->setObjectName(QStringLiteral("passwdEdit"));
  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("Server"), hostEdit);
  form->addRow(QStringLiteral("Port"), portEdit);
  form->addRow(QStringLiteral("User name"), userEdit);
  form->addRow(QStringLiteral("Password"), passwdEdit);
  return page;
}

QWizardPage* SessionWnd::buildSessionsPage() {
  auto* page = new QWizardPage(this);
  page->setObjectName(QStringLiteral("sessionsPage"));
  page->setTitle(QStringLiteral("Session"));
  page->setSubTitle(QStringLiteral("Choose the session to work on"));
  page->setButtonText(QWizard::BackButton, QStringLiteral("Kernel..."));
  page->setButtonText(QWizard::FinishButton, QStringLiteral("Ok"));
  sessionList = new QListWidget(page);
  sessionList->setObjectName(QStringLiteral("sessionList"));
  sessionList->setSortingEnabled(true);
  sessionEdit = new QLineEdit(page);
  sessionEdit->setObjectName(QStringLiteral("sessionEdit"));
  auto* completer = new QCompleter(QStringList(), sessionEdit);
  completer->setCompletionMode(QCompleter::InlineCompletion);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  sessionEdit->setCompleter(completer);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Sessions list"), page));
  layout->addWidget(sessionList);
  layout->addWidget(new QLabel(QStringLiteral("Session name"), page));
  layout->addWidget(sessionEdit);
  // A single click copies the name into sessionEdit; a double click finishes through accept(),
  // with all of its checks.
  connect(sessionList, &QListWidget::currentTextChanged, this, &SessionWnd::onSelectSession);
  connect(sessionList, &QListWidget::itemDoubleClicked, this, &SessionWnd::onSelectSessionDefinitely);
  return page;
}

void SessionWnd::showEvent(QShowEvent* event) {
  // shownBefore is set only after the check, so the first showing passes through without a
  // restart.
  if (shownBefore) restart();
  shownBefore = true;
  QWizard::showEvent(event);
}

void SessionWnd::onSelectSession(const QString& text) {
  // The placeholder of an empty list is not a name: the user types one.
  sessionEdit->setText(text == QLatin1String(kNewSessionEntry) ? QString() : text);
}

void SessionWnd::onSelectSessionDefinitely(QListWidgetItem*) { accept(); }

// Starts from a copy of the stored login, so every field besides the four edited ones, fixedLogin
// included, carries over.
KernelLogin SessionWnd::currentLogin() const {
  if (kernelLogin.fixedLogin) return kernelLogin;
  KernelLogin login = kernelLogin;
  login.host = hostEdit->text();
  login.port = portEdit->text().toInt();
  login.user = userEdit->text();
  login.passwd = passwdEdit->text();
  return login;
}

// The list is cleared before connecting, so no stale names remain after a failure. No connection
// leads to the local kernel offer. A null reply is reported as a timeout, and any other reply is
// shown as the kernel's own text; both go back a page.
void SessionWnd::updatePage(int id) {
  if (id != sessionsPageId) return;
  sessionList->clear();
  std::unique_ptr<Socket> socket(connectToKernel(currentLogin(), kListSessionsCode));
  if (!socket) {
    offerLocalKernel();
    return;
  }
  const QString reply = readLine(socket.get());
  if (reply.isNull()) {
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Connection timed out"));
    socket->abort();
    back();
    return;
  }
  if (reply != QLatin1String("OK")) {
    QMessageBox::critical(this, QStringLiteral("Error"), reply.isEmpty() ? QStringLiteral("OK expected") : reply);
    socket->abort();
    back();
    return;
  }
  listSessions(socket.get());
}

// A missing opening tag only warns. Lines are still read as names until the closing tag or a null
// line, which ends the list with what arrived so far.
void SessionWnd::listSessions(Socket* socket) {
  if (readLine(socket) != kSessionsTag)
    QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("'SESSIONS' tag expected"));
  QStringList names;
  for (;;) {
    const QString name = readLine(socket);
    if (name.isNull()) {
      QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Connection timed out"));
      break;
    }
    if (name == kSessionsEndTag) break;
    names.append(name);
    auto* item = new QListWidgetItem(name, sessionList);
    // Names beginning with '!' are shown red; accept strips that mark before using the name.
    if (name.startsWith('!')) item->setForeground(QColor(255, 0, 0));
  }
  socket->disconnectFromHost();
  // The placeholder goes into the list but not into names, so the completer never offers it.
  if (sessionList->count() == 0) sessionList->addItem(QString::fromLatin1(kNewSessionEntry));
  sessionEdit->completer()->setModel(new QStringListModel(names, sessionEdit->completer()));
  sessionEdit->setFocus();
}

// back() runs whatever the answer, so the list is fetched again on the next move to the sessions
// page, from the new kernel if one started.
void SessionWnd::offerLocalKernel() {
  const auto answer = QMessageBox::question(this, QStringLiteral("Question"),
                                            QStringLiteral("Kernel not found. Run a local kernel?"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes) {
    const QString program = QDir(kernelFolder).absoluteFilePath(QStringLiteral("Varn2"));
    const QString failure = startLocalKernel(program);
    if (!failure.isEmpty())
      QMessageBox::critical(this, QStringLiteral("Error"),
                            QStringLiteral("Local kernel could not be started\n(\"") + program +
                                QStringLiteral("\")\n\n") + failure);
  }
  back();
}

QString SessionWnd::startLocalKernel(const QString& program) {
  // The kernel reads its settings and user file from its working folder: its own folder.
  // The console goes to a new file of our own (a fixed name in a shared folder could be a
  // planted link); it stays as the running kernel's log.
  QTemporaryFile consoleFile(QDir(QDir::tempPath()).filePath(QStringLiteral("torv-kernel-XXXXXX.txt")));
  // The file is kept after the QTemporaryFile goes, as it becomes the kernel's log; it is closed
  // before the child opens it.
  consoleFile.setAutoRemove(false);
  if (!consoleFile.open()) return QStringLiteral("No file for its console output could be made.");
  const QString console = consoleFile.fileName();
  consoleFile.close();
  QProcess process;
  process.setProgram(program);
  process.setWorkingDirectory(kernelFolder);
  process.setStandardInputFile(QProcess::nullDevice());
  // stdout truncates and stderr appends, so both streams share the one file without the second
  // open wiping the first.
  process.setStandardOutputFile(console, QIODevice::Truncate);
  process.setStandardErrorFile(console, QIODevice::Append);
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    QFile::remove(console);
    return QStringLiteral("The program could not be run.");
  }
  // Recorded before the check, so localKernelPid and localKernelConsole name the process while it
  // is watched; both are reset if it ends.
  kernelPid = pid;
  kernelConsole = console;
  QElapsedTimer clock;
  clock.start();
  // Runs on the calling thread for up to 1500 ms, polling every 50 ms; a kernel still running at
  // the end counts as started. On an early end, for example after 200 ms, its first five non-blank
  // console lines become the error text and the console file is removed.
  while (clock.elapsed() < kStartCheckMs) {
    if (!processRuns(pid)) {
      kernelPid = 0;
      kernelConsole.clear();
      const QString said = firstLines(console, kConsoleLinesShown);
      QFile::remove(console);
      return said.isEmpty() ? QStringLiteral("The kernel ended at once.") : QStringLiteral("The kernel said:\n") + said;
    }
    QThread::msleep(kStartPollMs);
  }
  return QString();
}

void SessionWnd::accept() {
  // Read before anything resets the pages.
  QString name = sessionEdit->text();
  // One leading '!' is dropped, so "!old" from a red entry is chosen as "old".
  if (name.startsWith('!')) name.remove(0, 1);
  if (name.isEmpty() || name == QLatin1String(kNewSessionEntry)) {
    QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("Choose a session or type a new session name"));
    return;
  }
  // fixedLogin is kept as it was; a fixed login is neither taken from the edits nor saved.
  const bool fixed = kernelLogin.fixedLogin;
  kernelLogin = currentLogin();
  kernelLogin.fixedLogin = fixed;
  // On a failed save the wizard stays open; kernelLogin already holds the new values but
  // sessionName does not.
  if (!fixed && !saveLogin(kernelLogin)) {
    QMessageBox::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Could not write '") + loginFilePath() + QStringLiteral("'"));
    return;
  }
  // sessionName is set only after every check has passed, just before the wizard closes.
  sessionName = name;
  QWizard::accept();
}
