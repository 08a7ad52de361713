// The session wizard against the real kernel: the sessions of a user with the running ones
// marked, the placeholder of an empty list, a new name, a refused login, a fixed login, and a
// local kernel started from its own folder or failing to start; screenshots of the pages.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QDir>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ModalAnswers.h"
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "KernelLogin.h"
#include "MainWnd.h"
#include "SessionWnd.h"

namespace fs = std::filesystem;

namespace {

// The name string of pure red, against which listed() compares each item's foreground colour name.
const QString kRed = QColor(255, 0, 0).name();

// Reads the session list in display order and appends " red" to each item drawn in red, so one
// string list checks both text and colour; a running session "busy", shown as "!busy" in red,
// reads "!busy red".
QStringList listed(const SessionWnd& w) {
  QStringList out;
  const auto* list = w.findChild<QListWidget*>("sessionList");
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    out.append(item->text() + (item->foreground().color().name() == kRed ? " red" : ""));
  }
  return out;
}

// Each call makes the screenshots folder under the build's test output folder if it is not there,
// then writes the widget's grab as an image file; a failed check ends this helper and marks the
// running test failed.
void saveScreenshot(QWidget& w, const QString& name) {
  const QString folder = QString(VARN_TEST_OUTPUT_DIR) + "/screenshots";
  QVERIFY(QDir().mkpath(folder));
  const QImage image = w.grab().toImage();
  QVERIFY(!image.isNull());
  QVERIFY(image.save(folder + "/" + name));
}

// A folder laid out as Torv's own beside the kernel: Varn2, its settings and, optionally, the
// user file. The kernel runs at normal priority, as the fixture's do, so a busy machine does not
// starve it.
void layOutKernelFolder(const QString& folder, int port, bool withUsers) {
  const fs::path f = folder.toStdString();
  // The kernel program is linked in, not copied, so the folder's own Varn2 runs the program from
  // this build.
  fs::create_symlink(fs::path(VARN_BIN_DIR) / "Varn2", f / "Varn2");
  fs::create_directories(f / "plugins");
  // Every path in the settings starts with "./", so the kernel finds its users, plugins and
  // sessions in the folder it runs from; localKernelStartsFromItsFolder relies on this to see a
  // sessions folder appear and the kernel listen on this port.
  std::ofstream(f / "varn2.ini") << "[Varn2 Settings]\nuserFile=./passwd.ini\nport=" << port
                                 << "\npriority=2\n[Varn2 Settings.pluginSettings]\ndirectory=./plugins\n"
                                 << "[Varn2 Settings.parserSettings]\nconstFile=\n"
                                 << "[Varn2 Settings.sessionSettings]\ndirectory=./sessions\n";
  // The user entry matches the login that init() sets; the "no user file" row leaves it out, and
  // the kernel then refuses to start.
  if (withUsers) std::ofstream(f / "passwd.ini") << "alice,secret\n";
}

}  // namespace

// One kernel is started for the whole test case and shared by its tests, and the temporary folder
// becomes the working directory, so the login file the wizard writes lands there.
class SessionWndTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void sessionsWithRunningOnesMarked();
  void emptyListOffersANewName();
  void refusedLoginShowsTheKernelsWords();
  void fixedLoginHasOnlyTheSessionsPage();
  void localKernelStartsFromItsFolder();
  void mainWindowShowsTheChosenSession();
  void localKernelThatCannotStartSaysWhy_data();
  void localKernelThatCannotStartSaysWhy();
  void screenshots();

private:
  // Shared across tests, so sessions made in one test are still on this kernel in the next; a test
  // that needs an empty list starts its own kernel.
  std::unique_ptr<CKernelProcess> kernel;
  // The working directory for the whole run; QTemporaryDir deletes it when the test object is
  // destroyed.
  QTemporaryDir dir;
};

void SessionWndTest::initTestCase() {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) QSKIP("no kernel in this build");
  // The working directory must change before the comparison, because the check that follows shows
  // the login file path follows the current directory.
  QDir::setCurrent(dir.path());
  QCOMPARE(loginFilePath(), dir.filePath("login.ini"));
  kernel = std::make_unique<CKernelProcess>();
  // On failure, the kernel's console output becomes the failure message.
  QVERIFY2(kernel->start(), kernel->console().c_str());
}

// Resets the shared login and session name and deletes the login file before each test, so an
// accepted wizard or a fixed login from one test does not carry into the next.
void SessionWndTest::init() {
  kernelLogin = KernelLogin{"127.0.0.1", kernel->port(), "alice", "secret", false};
  sessionName.clear();
  QFile::remove(loginFilePath());
}

// "done" gets its command(-1) before the wizard opens; "busy" gets it only at the end, and only
// "busy" is listed as running.
void SessionWndTest::sessionsWithRunningOnesMarked() {
  CJobClient done(loginFor(*kernel, "done"));
  QVERIFY(done.open());
  QVERIFY(done.sendScript(std::string("par a 1"), "."));
  QVERIFY(done.command(-1));
  CJobClient busy(loginFor(*kernel, "busy"));
  QVERIFY(busy.open());
  QVERIFY(busy.sendScript(std::string("par a 1"), "."));

  SessionWnd w;
  w.show();
  // A login that is not fixed gives two pages: login, then sessions.
  QCOMPARE(w.pageIds().size(), 2);
  {
    // With no answers queued, any message box raised by next() is counted as unexpected, so a
    // clean login must count zero.
    ModalAnswers none({});
    w.next();
    QCOMPARE(none.unexpected(), 0);
  }
  // The running session comes first, marked with "!" and drawn in red.
  QCOMPARE(listed(w), (QStringList{"!busy red", "done"}));
  auto* list = w.findChild<QListWidget*>("sessionList");
  list->setCurrentRow(0);
  // Choosing a row copies its text, mark included, into the edit, yet the session name taken on
  // accept is "busy", without the mark.
  QCOMPARE(w.findChild<QLineEdit*>("sessionEdit")->text(), QString("!busy"));
  w.accept();
  QCOMPARE(w.result(), int(QDialog::Accepted));
  QCOMPARE(sessionName, QString("busy"));
  QFile ini(loginFilePath());
  QVERIFY(ini.open(QIODevice::ReadOnly));
  // Accepting writes the login one field per line: host, port, user, password, and the fixed-login
  // flag as "false".
  QCOMPARE(ini.readAll(), QByteArray("127.0.0.1\n") + QByteArray::number(kernel->port()) + "\nalice\nsecret\nfalse\n");
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(loginFilePath()).constData(), &st), 0);
  // The file holds the password, so only its owner may read or write it.
  QCOMPARE(int(st.st_mode & 0777), 0600);
  QVERIFY(busy.command(-1));
}

void SessionWndTest::emptyListOffersANewName() {
  // A kernel of its own, so this session list is empty, unlike the shared kernel's.
  CKernelProcess fresh;
  QVERIFY(fresh.start());
  kernelLogin.port = fresh.port();
  SessionWnd w;
  w.show();
  w.next();
  QCOMPARE(listed(w), QStringList{"<New session>"});
  // The placeholder is no name: choosing it leaves the name to type, and an empty name is refused.
  w.findChild<QListWidget*>("sessionList")->setCurrentRow(0);
  QCOMPARE(w.findChild<QLineEdit*>("sessionEdit")->text(), QString());
  {
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
    w.accept();
    QCOMPARE(answers.titles, QStringList{"Error"});
  }
  // The refused name keeps the wizard open and leaves the session name unset.
  QVERIFY(w.isVisible());
  QVERIFY(sessionName.isEmpty());
  w.findChild<QLineEdit*>("sessionEdit")->setText("fresh job");
  w.accept();
  QCOMPARE(sessionName, QString("fresh job"));
}

void SessionWndTest::refusedLoginShowsTheKernelsWords() {
  SessionWnd w;
  // Entering a wrong password before next() makes the kernel refuse the login.
  w.findChild<QLineEdit*>("passwdEdit")->setText("wrong");
  w.show();
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
  w.next();
  // The box shows the kernel's own text, and the wizard stays on the login page.
  QCOMPARE(answers.texts, QStringList{"Invalid user name or password?"});
  QCOMPARE(w.currentPage()->objectName(), QString("loginPage"));
}

void SessionWndTest::fixedLoginHasOnlyTheSessionsPage() {
  CJobClient job(loginFor(*kernel, "kept"));
  QVERIFY(job.open());
  QVERIFY(job.sendScript(std::string("par a 1"), "."));
  QVERIFY(job.command(-1));
  // A fixed login drops the login page: the wizard has one page, opens on the sessions and lists
  // them at show time, with no next().
  kernelLogin.fixedLogin = true;
  SessionWnd w;
  QCOMPARE(w.pageIds().size(), 1);
  w.show();
  QCOMPARE(w.currentPage()->objectName(), QString("sessionsPage"));
  QVERIFY(listed(w).contains("kept"));
  // The name typed is the name taken.
  w.findChild<QLineEdit*>("sessionEdit")->setText("typed");
  w.accept();
  QCOMPARE(sessionName, QString("typed"));
  // A fixed login writes no login file and keeps its flag after accept.
  QVERIFY(!QFile::exists(loginFilePath()));
  QVERIFY(kernelLogin.fixedLogin);
  // Shown again, it lists the sessions again.
  w.show();
  QVERIFY(listed(w).contains("kept"));
}

void SessionWndTest::localKernelStartsFromItsFolder() {
  QTemporaryDir folder;
  // Both the settings and the wizard's login use this port, and nothing listens on it yet, so the
  // wizard's first connection fails.
  const int port = freeLoopbackPort();
  layOutKernelFolder(folder.path(), port, true);
  kernelLogin.port = port;
  SessionWnd w;
  w.setKernelFolder(folder.path());
  w.show();
  {
    // Answers in order: OK for the connection error, then Yes to run a local kernel.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok), ModalAnswers::press(QMessageBox::Yes)});
    w.next();
    QCOMPARE(answers.texts,
             (QStringList{"Cannot connect to the specified host", "Kernel not found. Run a local kernel?"}));
    QCOMPARE(answers.unexpected(), 0);
  }
  // A positive process id means the wizard started the kernel itself.
  QVERIFY(w.localKernelPid() > 0);
  QCOMPARE(w.currentPage()->objectName(), QString("loginPage"));
  // The kernel reads its settings in its own folder: it listens on their port.
  bool listening = false;
  // Polls up to 100 times, each a connect with a 100 ms limit and a 100 ms wait after a miss, so
  // the kernel has at least 10 seconds to start listening.
  for (int i = 0; i < 100 && !listening; ++i) {
    CClientConnection probe;
    listening = probe.connect("127.0.0.1", static_cast<unsigned short>(port), 100);
    if (!listening) QTest::qWait(100);
  }
  QVERIFY(listening);
  {
    ModalAnswers none({});
    // The second next() logs in to the local kernel with alice's entry from the laid-out user
    // file.
    w.next();
    QCOMPARE(none.unexpected(), 0);
  }
  QCOMPARE(listed(w), QStringList{"<New session>"});
  QVERIFY(QFileInfo::exists(folder.filePath("sessions")));
  ::kill(pid_t(w.localKernelPid()), SIGTERM);
  QFile::remove(w.localKernelConsole());
}

void SessionWndTest::mainWindowShowsTheChosenSession() {
  MainWnd window;
  QAction* session = nullptr;
  QAction* start = nullptr;
  // Menu actions are found by their text, mnemonic ampersands included.
  for (QAction* a : window.findChildren<QAction*>()) {
    if (a->text() == "&Session...") session = a;
    if (a->text() == "S&tart job...") start = a;
  }
  QVERIFY(session && start);
  // This answer runs when the wizard appears as a modal dialog: it logs in, types a name and
  // accepts.
  ModalAnswers answers({[](QWidget* w) {
    auto* wizard = qobject_cast<SessionWnd*>(w);
    QVERIFY(wizard);
    wizard->next();
    wizard->findChild<QLineEdit*>("sessionEdit")->setText("silicon");
    wizard->accept();
  }});
  session->trigger();
  QCOMPARE(answers.unanswered(), 0);
  // After a session is chosen, the window shows it as user@host:port/session and enables starting
  // a job.
  QCOMPARE(window.findChild<QLabel*>("sessionLabel")->text(),
           QString("alice@127.0.0.1:%1/silicon").arg(kernel->port()));
  QVERIFY(start->isEnabled());
}

void SessionWndTest::localKernelThatCannotStartSaysWhy_data() {
  QTest::addColumn<bool>("withProgram");
  QTest::addColumn<QString>("said");
  // Both rows refuse to connect and accept the local kernel; with the program but no user file the
  // kernel itself refuses, and with an empty folder there is nothing to run.
  QTest::newRow("no user file") << true << "Cannot start kernel. Critical ini files missing";
  QTest::newRow("no program") << false << "could not be run";
}

void SessionWndTest::localKernelThatCannotStartSaysWhy() {
  QFETCH(bool, withProgram);
  QFETCH(QString, said);
  QTemporaryDir folder;
  const int port = freeLoopbackPort();
  if (withProgram) layOutKernelFolder(folder.path(), port, false);
  kernelLogin.port = port;
  SessionWnd w;
  w.setKernelFolder(folder.path());
  w.show();
  // Answers in order: OK for the connection error, Yes to run a local kernel, OK for the error
  // about starting it.
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok), ModalAnswers::press(QMessageBox::Yes),
                        ModalAnswers::press(QMessageBox::Ok)});
  w.next();
  QCOMPARE(answers.unanswered(), 0);
  // The last box is the start error: its title is "Error", its text starts with a fixed sentence
  // and contains the row's reason.
  QCOMPARE(answers.titles.last(), QString("Error"));
  QVERIFY2(answers.texts.last().startsWith("Local kernel could not be started"), qPrintable(answers.texts.last()));
  QVERIFY2(answers.texts.last().contains(said), qPrintable(answers.texts.last()));
  QCOMPARE(w.currentPage()->objectName(), QString("loginPage"));
}

void SessionWndTest::screenshots() {
  // A running session, so the sessions page and the fixed-login page both show the red "!busy"
  // entry.
  CJobClient busy(loginFor(*kernel, "busy"));
  QVERIFY(busy.open());
  QVERIFY(busy.sendScript(std::string("par a 1"), "."));
  {
    SessionWnd w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    saveScreenshot(w, "session-wizard-login.png");
    w.next();
    QVERIFY(listed(w).contains("!busy red"));
    saveScreenshot(w, "session-wizard-sessions.png");
  }
  kernelLogin.fixedLogin = true;
  SessionWnd fixed;
  fixed.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fixed));
  QVERIFY(listed(fixed).contains("!busy red"));
  saveScreenshot(fixed, "session-wizard-fixed-login.png");
  // "busy" gets its command(-1) only after the screenshots are saved.
  QVERIFY(busy.command(-1));
}

QTEST_MAIN(SessionWndTest)
#include "SessionWnd_test.moc"
