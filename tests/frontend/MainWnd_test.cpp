// The main window as a user meets it: its actions, menus and tool bar, the cursor label, the
// focus-bound edit commands, the script files with the question before a text is dropped,
// Find, the completion popup, the annotation commands, Copy as Input, Clear graphs, and a
// screenshot with a highlighted script.
#include <cmath>

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QInputDialog>
#include <QTextBlock>
#include <QTextLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "History.h"
#include "MainWnd.h"
#include "ModalAnswers.h"
#include "ParameterTable.h"
#include "SourceHighlighter.h"

namespace {

// Reads the whole file, or returns a marker text when it cannot be opened, so a missing file never
// compares equal to an expected empty byte array.
QByteArray fileBytes(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates or overwrites the file with exactly these bytes; the QVERIFY fails the running test when
// the file cannot be opened for writing.
void writeBytes(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Entries of a menu or tool bar by text, "-" for a separator.
QStringList entries(const QList<QAction*>& actions) {
  QStringList out;
  // Separators become "-" so an expected list shows where groups break; other entries compare by
  // their text, including the & mnemonic.
  for (const QAction* a : actions) out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

}  // namespace

// Each private slot is a test that Qt Test runs in declaration order; init and cleanup run around
// every one, so each test starts with a fresh window and a fresh temporary folder, and each _data
// slot feeds rows to the test of the same name.
class MainWndTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void actions_data();
  void actions();
  void menusAndToolBar_data();
  void menusAndToolBar();
  void layout();
  void cursorLabel();
  void editCommandsFollowTheFocus();
  void maybeSave_data();
  void maybeSave();
  void closeButtonAsksLikeQuit_data();
  void closeButtonAsksLikeQuit();
  void openAndSaveKeepBytes();
  void saveChoosesTextByTab();
  void find_data();
  void find();
  void completion_data();
  void completion();
  void annotationCommands();
  void copyAsInput_data();
  void copyAsInput();
  void clearGraphs();
  void cancelledSessionChangesNothing();
  void kernelOutputWordsAreBold();
  void screenshots();

private:
  // Looks the editors up by object name, so a rename in the window returns null here and the test
  // crashes at first use.
  QPlainTextEdit* input() { return window->findChild<QPlainTextEdit*>("inputEdit"); }
  QPlainTextEdit* output() { return window->findChild<QPlainTextEdit*>("outputEdit"); }
  // Searches every QAction below the window by its full text, ampersand included; the first match
  // wins and null means none has that text.
  QAction* action(const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  void trigger(const QString& text) {
    QAction* a = action(text);
    // The text is the failure message, so a missing action names itself; on failure the helper
    // returns without triggering anything.
    QVERIFY2(a, qPrintable(text));
    a->trigger();
  }
  // Opens a file through the Open dialog, as a user would.
  void open(const QString& name) {
    // The answer is armed before the trigger because the modal dialog runs its own event loop
    // inside trigger(); unanswered() of zero proves the dialog really came.
    ModalAnswers answers({ModalAnswers::chooseFile(name)});
    trigger("&Open");
    QCOMPARE(answers.unanswered(), 0);
  }
  // Sends real key events instead of inserting text, so the editor's own key handling (completion,
  // cursor label, modified state) runs as for a user.
  void typeInput(const QString& text) {
    // Focus goes to the Input first because several window commands act on the focused editor.
    input()->setFocus();
    for (const QChar c : text) {
      // Newline and tab are sent as the Return and Tab keys rather than as characters.
      if (c == '\n')
        QTest::keyClick(input(), Qt::Key_Return);
      else if (c == '\t')
        QTest::keyClick(input(), Qt::Key_Tab);
      else
        QTest::keyClicks(input(), QString(c));
    }
  }

  // Owned by the test; cleanup resets it, or the close test resets it early after the window has
  // really closed.
  std::unique_ptr<MainWnd> window;
  // Replaced in every init, which deletes the previous folder and everything written into it.
  std::unique_ptr<QTemporaryDir> dir;
};

void MainWndTest::init() {
  // A new folder per test made current, so relative paths and file dialogs start there and no test
  // sees another's files.
  dir = std::make_unique<QTemporaryDir>();
  QDir::setCurrent(dir->path());
  // Built after the current folder is set, so anything the window reads from it at start sees the
  // clean folder.
  window = std::make_unique<MainWnd>();
  window->show();
  // Waiting for exposure makes geometry and visibleRegion() meaningful for the layout test.
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  // The focus tests need an active window; on X11 without a window manager (the screenshots)
  // none becomes active, and the screenshots do not need one.
  window->activateWindow();
  // The result is not checked on purpose, as explained above; tests that need focus rely on this
  // wait.
  QTest::qWaitForWindowActive(window.get());
}

void MainWndTest::cleanup() {
  // Nothing may stay modified, or the window's close would ask.
  if (window) {
    // Answers No if the unsaved-text question comes, so a test that left the Input modified cannot
    // block teardown.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
    window->close();
  }
  window.reset();
  // The shared history outlives the window; clearGraphs fills it, so it is emptied before the next
  // test.
  history.clear();
}

// One row per action: its text, icon file, shortcut, status tip, and its enabled and checked state
// in a fresh window without a session.
void MainWndTest::actions_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("icon");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QString>("tip");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("checked");

  // The row is named by the action text; checked defaults to false, and the test reads the same
  // column as "checkable".
  const auto row = [](const char* text, const char* icon, const char* shortcut, const char* tip, bool enabled,
                      bool checked = false) {
    QTest::newRow(text) << QString(text) << QString(icon) << QString(shortcut) << QString(tip) << enabled << checked;
  };
  row("&New", "filenew.png", "ctrl+n", "Create a new input file", true);
  row("&Open", "fileopen.png", "ctrl+o", "Open an input file", true);
  row("&Save", "filesave.png", "ctrl+s", "Save the current input or output to file", true);
  row("Save &as", "filesaveas.png", "ctrl+shift+s", "Save the current input or output to a new file", true);
  row("&Quit", "exit.png", "ctrl+q", "Exit the program", true);
  row("&Undo", "undo.png", "ctrl+z", "Undo the last action", true);
  row("&Redo", "redo.png", "ctrl+shift+z", "Redo the last action", true);
  row("Cu&t", "editcut.png", "ctrl+x", "Cut the selected text", true);
  row("&Copy", "editcopy.png", "ctrl+c", "Copy the selected text", true);
  row("&Paste", "editpaste.png", "ctrl+v", "Paste text from clipboard", true);
  // An empty icon column means the action must have no icon at all, not merely a default one.
  row("Select &all", "", "ctrl+l", "Select all the text in the current window", true);
  row("&Find", "find.png", "ctrl+f", "Find the given text in the current window", true);
  row("Clear comments", "", "", "Clear kernel comments ( /+ ... +/ ) from the input file", true);
  row("Out to Inp", "editshred.png", "",
      "Copy the output file to the input file, clearing kernel comments ( /+ ... +/ )", true);
  row("Copy as Input", "editshred.png", "", "Copy the selected parameters as input code", true);
  row("Clear graphs", "editdelete.png", "", "Clear the open graph windows", true);
  row("&Session...", "choose-session.png", "", "Choose the session to work on", true);
  // Rows with enabled false are the commands expected to be off while no session is chosen.
  row("S&tart job...", "start-session.png", "", "(Re)Start working on the chosen session", false);
  row("&End job...", "stop-session.png", "", "End the current job", false);
  row("Switch to last &view", "", "",
      "If checked, the minimization objects and parameters tabs will switch to the last iteration step as the "
      "data is received",
      true, true);
  row("Show &residuals", "", "", "If checked, residuals will be shown in the Minimization Objects tab", true, true);
  row("&Iterate", "iterate.png", "", "Begin iterations", false);
  row("Sto&p iter", "process-stop.png", "", "Immediately stop the iterations", false);
  row("Get i&nit files...", "get-init-files.png", "", "Get input files from kernel", false);
  row("Get &output files...", "get-output-files.png", "", "Get output files from kernel", false);
  row("C&lean session", "clean-session.png", "", "Delete session data (WARNING: session data on kernel will be lost)",
      false);
  row("Watch &parameter", "watch.png", "", "Follow a parameter through iterations", false);
  row("Watch &Caglioti", "", "", "Follow the evolution of the Caglioti function through iterations", false);
  row("Watch &polynomial", "", "", "Follow the evolution of a polynomial function through iterations", false);
  row("Watch polynomial &tan", "", "", "Follow the evolution of a polynomial tan function through iterations", false);
  row("Watch &lognormal", "", "", "Follow the evolution of a lognormal distribution through iterations", false);
  row("Watch &gamma", "", "", "Follow the evolution of a gamma distribution through iterations", false);
  row("Watch &delta", "", "", "Follow the evolution of a delta distribution through iterations", false);
  row("&About...", "", "", "About Torv", true);
}

void MainWndTest::actions() {
  QFETCH(QString, text);
  QFETCH(QString, icon);
  QFETCH(QString, shortcut);
  QFETCH(QString, tip);
  QFETCH(bool, enabled);
  QFETCH(bool, checked);
  QAction* a = action(text);
  QVERIFY(a);
  // QKeySequence("") is empty, so an action listed without a shortcut must have none.
  QCOMPARE(a->shortcut(), QKeySequence(shortcut));
  QCOMPARE(a->statusTip(), tip);
  // Both comparisons use the same column: every checkable action must start checked, and every
  // action that is not checkable reads as unchecked.
  QCOMPARE(a->isChecked(), checked);
  QCOMPARE(a->isCheckable(), checked);
  if (icon.isEmpty()) {
    QVERIFY(a->icon().isNull());
  } else {
    // The resource must render at 32 pixels, proving the icon file is in the resources and not
    // just that the action has some icon.
    QVERIFY(!QIcon(":/icons/" + icon).pixmap(32).isNull());
    QVERIFY(!a->icon().isNull());
  }
  QCOMPARE(a->isEnabled(), enabled);
  // A change of the document leaves every state as it was.
  typeInput("par a 1\n");
  QCOMPARE(a->isEnabled(), enabled);
  QCOMPARE(a->isChecked(), checked);
}

// Expected entries per menu; the "tool bar Main" row has a title matching no menu, so for it only
// the tool bar branch compares.
void MainWndTest::menusAndToolBar_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("File") << "&File" << QStringList{"&New", "&Open", "-", "&Save", "Save &as", "-", "&Quit"};
  QTest::newRow("Edit") << "&Edit"
                        << QStringList{"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "-", "Select &all", "&Find",
                                       "-", "Clear comments", "Out to Inp", "Copy as Input", "-", "Clear graphs"};
  QTest::newRow("Session") << "&Session"
                           << QStringList{"&Session...", "S&tart job...", "-", "Switch to last &view",
                                          "Show &residuals", "&Iterate", "-", "Get i&nit files...",
                                          "Get &output files...", "-", "Sto&p iter", "C&lean session", "&End job..."};
  QTest::newRow("Watch") << "&Watch"
                         << QStringList{"Watch &parameter", "-", "Watch &Caglioti", "Watch &polynomial",
                                        "Watch polynomial &tan", "-", "Watch &lognormal", "Watch &gamma",
                                        "Watch &delta"};
  QTest::newRow("View") << "&View" << QStringList{"Kernel output", "Minimization", "Parameters", "Functions"};
  QTest::newRow("Help") << "&Help" << QStringList{"&About..."};
  QTest::newRow("tool bar Main") << "Main"
                                 << QStringList{"&Session...", "S&tart job...", "&Iterate", "Sto&p iter",
                                                "&End job...", "-", "Out to Inp", "-", "Clear graphs", "-",
                                                "Get i&nit files...", "Get &output files..."};
}

void MainWndTest::menusAndToolBar() {
  QFETCH(QString, title);
  QFETCH(QStringList, expected);
  QStringList menuTitles;
  // Every row also collects all menu bar titles, so each row checks the menu order as well as its
  // own menu's entries.
  for (QAction* m : window->menuBar()->actions()) {
    menuTitles.append(m->text());
    if (m->text() == title) QCOMPARE(entries(m->menu()->actions()), expected);
  }
  QCOMPARE(menuTitles, (QStringList{"&File", "&Edit", "&Session", "&Watch", "&View", "&Help"}));
  // The tool bar is found by object name and must carry "Main" as its window title, the name shown
  // in its context menu.
  if (title == "Main") {
    auto* bar = window->findChild<QToolBar*>("mainBar");
    QCOMPARE(bar->windowTitle(), title);
    QCOMPARE(entries(bar->actions()), expected);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  }
}

void MainWndTest::layout() {
  QCOMPARE(window->windowTitle(), QString("Torv interface"));
  // The window's preferred size is checked as 800 by 600.
  QCOMPARE(window->sizeHint(), QSize(800, 600));
  auto* tabs = window->findChild<QTabWidget*>("mainTabs");
  QStringList tabTitles;
  for (int i = 0; i < tabs->count(); ++i) tabTitles.append(tabs->tabText(i));
  QCOMPARE(tabTitles, (QStringList{"Input", "Output", "Minimization objects", "Parameters"}));
  auto* table = window->findChild<QTableWidget*>("parameterTable");
  QCOMPARE(table->rowCount(), 0);
  QStringList headers;
  for (int c = 0; c < table->columnCount(); ++c) headers.append(table->horizontalHeaderItem(c)->text());
  QCOMPARE(headers, (QStringList{"Name", "Value", "Esd", "Min", "Max", "Fixed"}));
  QVERIFY(output()->isReadOnly());
  QCOMPARE(window->findChild<QLabel*>("sessionLabel")->text(), QString("No session"));
  QCOMPARE(window->findChild<QLabel*>("iterationCountLabel")->text(), QString(" of 0;"));
  QCOMPARE(window->findChild<QLabel*>("stepCountLabel")->text(), QString(" of 0."));
  auto* iterationBar = window->findChild<QToolBar*>("iterationBar");
  QCOMPARE(iterationBar->windowTitle(), QString("Iteration "));
  // A break before the iteration bar puts it on a tool bar row of its own.
  QVERIFY(window->toolBarBreak(iterationBar));
  // The three right docks are one tabbed group with Minimization in front.
  auto* minimization = window->findChild<QDockWidget*>("minimizationDock");
  auto* parameters = window->findChild<QDockWidget*>("parametersDock");
  auto* functions = window->findChild<QDockWidget*>("functionsDock");
  // tabifiedDockWidgets() lists the other docks of the group, so two means three docks share one
  // tab group.
  QCOMPARE(window->tabifiedDockWidgets(minimization).size(), 2);
  QVERIFY(window->tabifiedDockWidgets(minimization).contains(parameters));
  QVERIFY(window->tabifiedDockWidgets(minimization).contains(functions));
  // Only the front tab of a tab group has a visible region; this relies on the window being
  // exposed in init.
  QVERIFY(!minimization->visibleRegion().isEmpty());
  QVERIFY(parameters->visibleRegion().isEmpty());
  QCOMPARE(window->dockWidgetArea(window->findChild<QDockWidget*>("kernelOutputDock")), Qt::BottomDockWidgetArea);
  // The View menu hides and shows a dock.
  auto* kernelDock = window->findChild<QDockWidget*>("kernelOutputDock");
  // Toggling twice checks the View menu action both hides and shows the dock again.
  kernelDock->toggleViewAction()->trigger();
  QVERIFY(!kernelDock->isVisible());
  kernelDock->toggleViewAction()->trigger();
  QVERIFY(kernelDock->isVisible());
}

void MainWndTest::cursorLabel() {
  auto* label = window->findChild<QLabel*>("cursorLabel");
  // Line and column are 1-based.
  QCOMPARE(label->text(), QString("Line 1, Column 1"));
  input()->setPlainText("a\nbb\ncc");
  QTextCursor c = input()->textCursor();
  c.setPosition(5);  // start of the third line
  input()->setTextCursor(c);
  QCOMPARE(label->text(), QString("Line 3, Column 1"));
  typeInput("\t");
  // The tab counts as one character, moving the column from 1 to 2.
  QCOMPARE(label->text(), QString("Line 3, Column 2"));
  // Answers the unsaved-text question with No so New drops the typed tab.
  ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

void MainWndTest::editCommandsFollowTheFocus() {
  input()->setPlainText("input text");
  output()->setPlainText("output text");
  QMenu* edit = nullptr;
  for (QAction* m : window->menuBar()->actions())
    if (m->text() == "&Edit") edit = m->menu();
  QVERIFY(edit);
  // The four commands that only make sense on the editable Input.
  const QStringList focusBound{"&Undo", "&Redo", "Cu&t", "&Paste"};

  // Output focused: the four are off; Copy takes the Output selection; paste does nothing.
  window->findChild<QTabWidget*>("mainTabs")->setCurrentIndex(1);
  output()->setFocus();
  QVERIFY(output()->hasFocus());
  // Emitting aboutToShow stands in for opening the Edit menu; the states are checked only after
  // it.
  emit edit->aboutToShow();
  for (const QString& t : focusBound) QVERIFY2(!action(t)->isEnabled(), qPrintable(t));
  QVERIFY(action("&Copy")->isEnabled());
  trigger("Select &all");
  QCOMPARE(output()->textCursor().selectedText(), QString("output text"));
  trigger("&Copy");
  QCOMPARE(QApplication::clipboard()->text(), QString("output text"));
  QApplication::clipboard()->setText("pasted");
  // The slot is invoked by name because triggering a disabled action does nothing; this proves the
  // handler itself ignores a paste while the read-only Output has focus.
  QMetaObject::invokeMethod(window.get(), "onPaste");
  QCOMPARE(input()->toPlainText(), QString("input text"));
  QCOMPARE(output()->toPlainText(), QString("output text"));

  // Parameter table focused: Copy and Select all do nothing.
  auto* table = window->findChild<QTableWidget*>("parameterTable");
  // Index 3 is the Parameters tab, which holds the parameter table.
  window->findChild<QTabWidget*>("mainTabs")->setCurrentIndex(3);
  table->setFocus();
  // A known clipboard text reveals whether Copy wrote anything.
  QApplication::clipboard()->setText("kept");
  trigger("Select &all");
  trigger("&Copy");
  QCOMPARE(QApplication::clipboard()->text(), QString("kept"));

  // Input focused: the four are on again and act on the Input.
  window->findChild<QTabWidget*>("mainTabs")->setCurrentIndex(0);
  input()->setFocus();
  emit edit->aboutToShow();
  for (const QString& t : focusBound) QVERIFY2(action(t)->isEnabled(), qPrintable(t));
  trigger("Select &all");
  trigger("Cu&t");
  // Cut empties the Input and puts the selected text on the clipboard; Undo restores it, Redo
  // empties it again, and Paste brings it back from the clipboard.
  QCOMPARE(input()->toPlainText(), QString());
  QCOMPARE(QApplication::clipboard()->text(), QString("input text"));
  trigger("&Undo");
  QCOMPARE(input()->toPlainText(), QString("input text"));
  trigger("&Redo");
  QCOMPARE(input()->toPlainText(), QString());
  trigger("&Paste");
  QCOMPARE(input()->toPlainText(), QString("input text"));
  // Undo and Paste left the Input modified, so New asks and gets No.
  ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

// Each row edits the Input, presses New and answers "Input file changed"; the columns say what
// happens next.
void MainWndTest::maybeSave_data() {
  QTest::addColumn<QString>("name");        // "", "good" or "broken": the Input's file name
  QTest::addColumn<int>("answer");          // the answer to "Input file changed"
  QTest::addColumn<QString>("saveAsPath");  // "" cancels the Save dialog when it comes
  QTest::addColumn<bool>("proceeds");       // New empties the Input
  QTest::addColumn<QByteArray>("onDisk");   // what the Input's file holds afterwards

  // The file's contents before the edit and after the typed line is saved under the same name.
  const QByteArray original = "par a 1\n";
  const QByteArray edited = "par a 1\npar b 2\n";
  QTest::newRow("No drops the text") << "good" << int(QMessageBox::No) << "" << true << original;
  QTest::newRow("Cancel keeps it") << "good" << int(QMessageBox::Cancel) << "" << false << original;
  QTest::newRow("Yes saves under the name") << "good" << int(QMessageBox::Yes) << "" << true << edited;
  // With no name the Input holds only the typed line, and Yes leads to a Save dialog answered with
  // new.inp.
  QTest::newRow("Yes without a name asks for one") << "" << int(QMessageBox::Yes) << "new.inp" << true
                                                   << QByteArray("par b 2\n");
  // Cancelling the Save dialog stops New; onDisk is not checked here because no file name is
  // involved.
  QTest::newRow("Yes then cancelled Save stops") << "" << int(QMessageBox::Yes) << "" << false << QByteArray();
  // The folder of the opened file is removed, so the save fails; the extra Ok closes the error
  // message.
  QTest::newRow("Yes then failed write stops") << "broken" << int(QMessageBox::Yes) << "" << false << QByteArray();
}

void MainWndTest::maybeSave() {
  QFETCH(QString, name);
  QFETCH(int, answer);
  QFETCH(QString, saveAsPath);
  QFETCH(bool, proceeds);
  QFETCH(QByteArray, onDisk);

  // Stays empty for the rows without a name, which leaves nothing to open.
  QString file;
  if (!name.isEmpty()) {
    QDir(dir->path()).mkdir("scripts");
    file = dir->filePath("scripts/a.inp");
    writeBytes(file, "par a 1\n");
    open(file);
    // The window still holds this file name, but its folder no longer exists.
    if (name == "broken") QDir(dir->filePath("scripts")).removeRecursively();
  }
  // The cursor goes to the end so the typed line is appended after "par a 1\n".
  input()->moveCursor(QTextCursor::End);
  typeInput("par b 2\n");

  // Answers in the order the dialogs appear: the question, then the Save dialog when there is no
  // name, then the error box for a failed write.
  QList<ModalAnswers::Answer> list{ModalAnswers::press(QMessageBox::StandardButton(answer))};
  // An empty saveAsPath rejects the Save dialog, as Cancel would.
  if (answer == QMessageBox::Yes && name.isEmpty())
    list.append(saveAsPath.isEmpty() ? ModalAnswers::reject() : ModalAnswers::chooseFile(dir->filePath(saveAsPath)));
  if (name == "broken") list.append(ModalAnswers::press(QMessageBox::Ok));
  {
    ModalAnswers answers(list);
    trigger("&New");
    QCOMPARE(answers.unanswered(), 0);
    QCOMPARE(answers.unexpected(), 0);
    // The first dialog must be the unsaved-text question.
    QCOMPARE(answers.titles.first(), QString("Input file changed"));
  }
  // New went ahead exactly when the Input is now empty.
  QCOMPARE(input()->toPlainText().isEmpty(), proceeds);
  // A stopped New leaves the text; without a name it is only the typed line, and mid(8) drops the
  // 8 characters of "par a 1\n" from the full text.
  if (!proceeds) QCOMPARE(input()->toPlainText(), QString("par a 1\npar b 2\n").mid(name.isEmpty() ? 8 : 0));
  // The Save-as path when one was chosen, else the opened file, else empty for the rows that never
  // name a file.
  const QString written = !saveAsPath.isEmpty() ? dir->filePath(saveAsPath) : file;
  if (!written.isEmpty() && name != "broken") QCOMPARE(fileBytes(written), onDisk);
  // The failed save did not recreate the removed folder or the file.
  if (name == "broken") QVERIFY(!QFile::exists(file));
  if (!proceeds) {
    // The text is still modified: the next New asks again.
    ModalAnswers again({ModalAnswers::press(QMessageBox::No)});
    trigger("&New");
    QCOMPARE(again.unanswered(), 0);
  }
}

// Cancel must keep the window open, No must let it close.
void MainWndTest::closeButtonAsksLikeQuit_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("closes");
  QTest::newRow("Cancel keeps the window") << int(QMessageBox::Cancel) << false;
  QTest::newRow("No closes it") << int(QMessageBox::No) << true;
}

void MainWndTest::closeButtonAsksLikeQuit() {
  QFETCH(int, answer);
  QFETCH(bool, closes);
  // The unsaved text is what makes closing ask.
  typeInput("par a 1");
  {
    ModalAnswers answers({ModalAnswers::press(QMessageBox::StandardButton(answer))});
    // Asserts the native window exists, so close() follows the same path as a close from the
    // window system.
    QVERIFY(window->windowHandle());
    window->close();  // what the window system's close button does
    QCOMPARE(answers.unanswered(), 0);
    QCOMPARE(answers.unexpected(), 0);
  }
  // Cancel keeps the window visible; No lets it close.
  QCOMPARE(window->isVisible(), !closes);
  {
    // The second round shows the window again and checks that Quit asks the same question with the
    // same outcome.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::StandardButton(answer))});
    window->show();
    trigger("&Quit");
    QCOMPARE(answers.unanswered(), 0);
  }
  QCOMPARE(window->isVisible(), !closes);
  // After a real close the window is dropped, so cleanup has nothing to close.
  if (closes) window.reset();
}

void MainWndTest::openAndSaveKeepBytes() {
  // Latin-1 bytes above 127 and CR LF line ends: read as characters and lines, saved with LF.
  const QString name = dir->filePath("latin.inp");
  // Bytes 0xe9 and 0xb5 are single Latin-1 characters, and each line ends in CR LF.
  writeBytes(name, QByteArray("par \xe9t\xe9 1\r\n// \xb5m\r\n"));
  open(name);
  // Each byte above 127 becomes one character of the same code, and CR LF becomes a plain line
  // break.
  QCOMPARE(input()->toPlainText(), QString::fromUtf8("par \u00e9t\u00e9 1\n// \u00b5m\n"));
  // Opening a file leaves the current folder unchanged.
  QCOMPARE(QDir::currentPath(), dir->path());
  input()->moveCursor(QTextCursor::End);
  typeInput("x");
  trigger("&Save");
  // Saving writes those characters back as single bytes with LF endings; the typed x goes on the
  // end with no line break.
  QCOMPARE(fileBytes(name), QByteArray("par \xe9t\xe9 1\n// \xb5m\nx"));
  {
    // An empty answer list counts any dialog as unexpected.
    ModalAnswers none({});
    trigger("&New");  // saved: no question
    QCOMPARE(none.unexpected(), 0);
  }
  // A NUL ends the text.
  writeBytes(name, QByteArray("par a 1\0par b 2", 15));
  open(name);
  // Only the 7 characters before the NUL are read.
  QCOMPARE(input()->toPlainText(), QString("par a 1"));
}

void MainWndTest::saveChoosesTextByTab() {
  auto* tabs = window->findChild<QTabWidget*>("mainTabs");
  typeInput("par a 1");
  // The Output text is set directly since it is read-only to the user.
  output()->setPlainText("par a 2/+ esd: 1 +/");
  QString filter;
  // The Output tab: the Save dialog offers output files and writes the Output text.
  tabs->setCurrentIndex(1);
  {
    // Besides choosing the path, the answer records the dialog's file filter into filter.
    ModalAnswers answers({ModalAnswers::chooseFile(dir->filePath("r.out"), &filter)});
    trigger("&Save");
    // Only a Save dialog comes: the Output has no file name to save under.
    QCOMPARE(answers.titles, QStringList{"Save"});
  }
  QCOMPARE(filter, QString("Output files (*.out);;All files (*.*)"));
  QCOMPARE(fileBytes(dir->filePath("r.out")), QByteArray("par a 2/+ esd: 1 +/"));
  // The Input is still modified: New asks; on the Output tab Yes saves the Input, not the Output.
  {
    // Yes to the question, then a Save dialog for the Input, which still has no name.
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Yes), ModalAnswers::chooseFile(dir->filePath("i.inp"), &filter)});
    trigger("&New");
    QCOMPARE(answers.titles, (QStringList{"Input file changed", "Save"}));
  }
  QCOMPARE(filter, QString("Input files (*.inp);;All files (*.*)"));
  // typeInput got no newline, so the file holds the text without one.
  QCOMPARE(fileBytes(dir->filePath("i.inp")), QByteArray("par a 1"));
  // Saving the Input leaves the Output as it was.
  QCOMPARE(output()->toPlainText(), QString("par a 2/+ esd: 1 +/"));
  // The Parameters tab saves the Input.
  tabs->setCurrentIndex(3);
  // New emptied the Input, so the saved file holds only this line.
  typeInput("par z 3");
  {
    ModalAnswers answers({ModalAnswers::chooseFile(dir->filePath("p.inp"), &filter)});
    trigger("&Save");
  }
  QCOMPARE(filter, QString("Input files (*.inp);;All files (*.*)"));
  QCOMPARE(fileBytes(dir->filePath("p.inp")), QByteArray("par z 3"));
}

// The cursor position, the searched text, and where the selection must start.
void MainWndTest::find_data() {
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QString>("needle");
  QTest::addColumn<int>("selectionStart");  // -1: nothing found, the cursor stays
  // In "par alpha 1 beta" alpha starts at 4 and beta at 12, so "lph" starts at 5.
  QTest::newRow("forward from the cursor") << 0 << "beta" << 12;
  QTest::newRow("capitals match lower case") << 0 << "BETA" << 12;
  // The search runs forward from the cursor only; alpha lies before position 12 and is not found.
  QTest::newRow("only before the cursor is not found") << 12 << "alpha" << -1;
  QTest::newRow("substring of a word") << 0 << "lph" << 5;
}

void MainWndTest::find() {
  QFETCH(int, cursor);
  QFETCH(QString, needle);
  QFETCH(int, selectionStart);
  input()->setPlainText("par alpha 1 beta");
  QTextCursor c = input()->textCursor();
  c.setPosition(cursor);
  input()->setTextCursor(c);
  input()->setFocus();
  // Answers the modal Find prompt by filling in the needle and accepting.
  ModalAnswers answers({[needle](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    d->setTextValue(needle);
    d->accept();
  }});
  trigger("&Find");
  // Exactly one dialog came, titled "Find".
  QCOMPARE(answers.titles, QStringList{"Find"});
  if (selectionStart < 0) {
    // Nothing found leaves the cursor where it was and selects nothing.
    QCOMPARE(input()->textCursor().position(), cursor);
    QVERIFY(!input()->textCursor().hasSelection());
  } else {
    QCOMPARE(input()->textCursor().selectionStart(), selectionStart);
    // Lower-cased on both sides because matching ignores case: BETA selects "beta".
    QCOMPARE(input()->textCursor().selectedText().toLower(), needle.toLower());
  }
  ModalAnswers no({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

void MainWndTest::completion_data() {
  // The | marks the cursor and is removed from the text.
  QTest::addColumn<QString>("before");  // the text, with | for the cursor, before typing
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("shown");
  QTest::newRow("two letters after a blank") << "x |" << "lo" << true;
  QTest::newRow("case-insensitive") << "x |" << "LO" << true;
  QTest::newRow("one letter") << "x |" << "l" << false;
  QTest::newRow("no word starts so") << "x |" << "zz" << false;
  // In "x |ad" typing lo gives "x load", with the cursor inside a word, so no popup.
  QTest::newRow("inside a word") << "x |ad" << "lo" << false;
}

void MainWndTest::completion() {
  QFETCH(QString, before);
  QFETCH(QString, typed);
  QFETCH(bool, shown);
  // The completer is a child of the Input; its word list is replaced so the matches are known.
  auto* completer = input()->findChild<QCompleter*>();
  QVERIFY(completer);
  // "lo" matches loadData and lognormal; sqrt never matches.
  qobject_cast<QStringListModel*>(completer->model())->setStringList({"loadData", "lognormal", "sqrt"});
  input()->setPlainText(QString(before).remove('|'));
  QTextCursor c = input()->textCursor();
  // The | position in the marked text is the cursor position in the stripped text: 2 for "x |".
  c.setPosition(before.indexOf('|'));
  input()->setTextCursor(c);
  typeInput(typed);
  QCOMPARE(completer->popup()->isVisible(), shown);
  if (shown) {
    // The first match in list order is loadData, for LO as well.
    QCOMPARE(completer->currentCompletion(), QString("loadData"));
    // Emitted as choosing from the popup would; the typed prefix is replaced, giving "x loadData"
    // with the cursor at 2 + 8 = 10.
    emit completer->activated(QString("loadData"));
    QCOMPARE(input()->toPlainText(), QString("x loadData"));
    QCOMPARE(input()->textCursor().position(), 10);
    QVERIFY(!completer->popup()->isVisible());
  }
  ModalAnswers no({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

void MainWndTest::annotationCommands() {
  const QString name = dir->filePath("job.inp");
  writeBytes(name, "par a 1 /+ old +/\n");
  open(name);
  // Only the /+ ... +/ part goes; the space before it stays.
  trigger("Clear comments");
  QCOMPARE(input()->toPlainText(), QString("par a 1 \n"));
  // Out to Inp asks nothing and keeps the file name, so Save writes the stripped refined script.
  output()->setPlainText("/+\nwss 1\n+/\n\npar a 8.0e-01/+ esd: 7.7e-01 +/\n");
  {
    ModalAnswers none({});
    trigger("Out to Inp");
    QCOMPARE(none.unexpected(), 0);
  }
  // The block, the blank line and the annotation are dropped, leaving only the par line.
  QCOMPARE(input()->toPlainText(), QString("par a 8.0e-01\n"));
  // Save writes to job.inp without a dialog because Out to Inp kept the file name.
  trigger("&Save");
  QCOMPARE(fileBytes(name), QByteArray("par a 8.0e-01\n"));
  // An empty Output empties the Input and marks it modified.
  output()->clear();
  trigger("Out to Inp");
  QCOMPARE(input()->toPlainText(), QString());
  ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
  QCOMPARE(answers.titles, QStringList{"Input file changed"});
}

void MainWndTest::copyAsInput_data() {
  // Rows are selected range by range over the first two columns, in the listed order.
  QTest::addColumn<QList<int>>("ranges");  // pairs of first and last row
  QTest::addColumn<QString>("expected");
  // With nothing selected the clipboard still gets replaced, by an empty text.
  QTest::newRow("nothing selected") << QList<int>{} << "";
  QTest::newRow("two rows of one range in table order")
      << QList<int>{0, 1} << "par a 0.8 /* esd 0.7745966692414834 */ min 0\npar !b 2 max 5\n";
  QTest::newRow("ranges in the order selected")
      << QList<int>{2, 2, 1, 1} << "par c := 2*a;\npar !b 2 max 5\n";
}

void MainWndTest::copyAsInput() {
  QFETCH(QList<int>, ranges);
  QFETCH(QString, expected);
  // The value these rows use for a bound that is not set; the table shows such a cell empty.
  const double unset = 3.4028234663852886e38;
  input()->setPlainText("par a 1 min 0\npar !b 2 max 5\npar c := 2*a;\n");
  auto* table = window->findChild<QTableWidget*>("parameterTable");
  const Parameter rows[] = {{"a", 0.8, 0, unset, std::sqrt(0.6), 0},
                            {"b", 2, -unset, 5, 0, 1},
                            {"c", 1.6, -unset, unset, 0, 1}};
  table->setRowCount(3);
  for (int r = 0; r < 3; ++r) fillParameterRow(*table, r, rows[r]);
  // These checks pin the cell texts: 0.8, an empty Max for the unset bound, and "fixed" in column
  // 5.
  QCOMPARE(table->item(0, 1)->text(), QString("0.8"));
  QCOMPARE(table->item(0, 4)->text(), QString());
  QCOMPARE(table->item(1, 5)->text(), QString("fixed"));
  // MultiSelection makes each setRangeSelected add to the selection rather than replace it.
  table->setSelectionMode(QAbstractItemView::MultiSelection);
  for (int i = 0; i + 1 < ranges.size(); i += 2)
    table->setRangeSelected(QTableWidgetSelectionRange(ranges[i], 0, ranges[i + 1], 1), true);
  // A known clipboard text shows the command overwrote it.
  QApplication::clipboard()->setText("old");
  trigger("Copy as Input");
  QCOMPARE(QApplication::clipboard()->text(), expected);
  ModalAnswers no({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

// Fills the Output, the kernel log, the table, both spin boxes, their labels and the history, then
// checks Clear graphs resets all of them but the Input.
void MainWndTest::clearGraphs() {
  typeInput("par a 1");
  output()->setPlainText("refined");
  window->log("Error: x");
  auto* table = window->findChild<QTableWidget*>("parameterTable");
  table->setRowCount(2);
  auto* iterationSpin = window->findChild<QSpinBox*>("iterationSpin");
  auto* stepSpin = window->findChild<QSpinBox*>("stepSpin");
  iterationSpin->setMaximum(4);
  stepSpin->setMaximum(2);
  window->findChild<QLabel*>("iterationCountLabel")->setText(" of 4;");
  window->findChild<QLabel*>("stepCountLabel")->setText(" of 2.");
  // Five history entries, all of which must go.
  history.resize(5);
  trigger("Clear graphs");
  QCOMPARE(output()->toPlainText(), QString());
  QCOMPARE(window->findChild<QPlainTextEdit*>("kernelOutputEdit")->toPlainText(), QString());
  QCOMPARE(iterationSpin->maximum(), 0);
  QCOMPARE(stepSpin->maximum(), 0);
  QCOMPARE(window->findChild<QLabel*>("iterationCountLabel")->text(), QString(" of 0;"));
  QCOMPARE(window->findChild<QLabel*>("stepCountLabel")->text(), QString(" of 0."));
  QCOMPARE(table->rowCount(), 0);
  QVERIFY(history.isEmpty());
  // The Input keeps its text and stays modified, so New asks.
  QCOMPARE(input()->toPlainText(), QString("par a 1"));
  ModalAnswers no({ModalAnswers::press(QMessageBox::No)});
  trigger("&New");
}

void MainWndTest::cancelledSessionChangesNothing() {
  {
    // Rejects the session dialog, as Cancel would.
    ModalAnswers answers({ModalAnswers::reject()});
    trigger("&Session...");
    QCOMPARE(answers.unanswered(), 0);
  }
  QCOMPARE(window->findChild<QLabel*>("sessionLabel")->text(), QString("No session"));
  // Without a chosen session Start job stays off.
  QVERIFY(!action("S&tart job...")->isEnabled());
}

// Only the words WSS, Rwp and Error may be bold in a kernel output line; the numbers and x stay
// plain.
void MainWndTest::kernelOutputWordsAreBold() {
  window->log("WSS 0.95 Rwp 7.4 Error x");
  auto* log = window->findChild<QPlainTextEdit*>("kernelOutputEdit");
  const QTextBlock block = log->document()->firstBlock();
  QStringList bold;
  // Reads the format ranges set on the block's layout, where a syntax highlighter puts them, and
  // collects the bold text.
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (r.format.fontWeight() == QFont::Bold) bold.append(block.text().mid(r.start, r.length));
  QCOMPARE(bold, (QStringList{"WSS", "Rwp", "Error"}));
}

void MainWndTest::screenshots() {
  const QString name = dir->filePath("silicon.inp");
  // A script with line, block and /+ +/ comments, a fixed and a derived parameter, function calls
  // and strings, so the highlighter shows every style.
  writeBytes(name,
             "// Silicon, one phase: a sample script\n"
             "par a0 0.5431 min 0.5 max 0.6\n"
             "par !lambda 0.15406\n"
             "par w := 2*a0;\n"
             "/* background, refined\n   as a polynomial */\n"
             "loadData(\"si.xye\", Morlan(lambda))\n"
             "addPhase(\"Si\", a0) /+ esd: 1.2e-05 +/\n");
  open(name);
  // Every highlighter on the document gets keywords and parameter names, then rehighlights the
  // text already loaded.
  for (SourceHighlighter* h : input()->document()->findChildren<SourceHighlighter*>()) {
    h->setKeywords("loadData Morlan addPhase sqrt");
    h->setParameters({Parameter{"a0"}, Parameter{"w"}});
    h->rehighlight();
  }
  // Three kernel log lines, so the bottom dock shows the bold words too.
  window->log("Status STARTMIN\nWSS 0.950000\nRwp 7.45356");
  window->resize(1000, 700);
  QTest::qWait(50);  // lets the layout settle before the grab
  const QImage image = window->grab().toImage();
  QVERIFY(!image.isNull());
  // The grab is in device pixels: the window's logical size times the pixel ratio.
  QCOMPARE(image.size(), window->size() * image.devicePixelRatio());
  // The folder comes from a macro set outside this file; mkpath creates it when missing.
  const QString folder = QString(VARN_TEST_OUTPUT_DIR) + "/screenshots";
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(image.save(folder + "/main-window.png"));
}

QTEST_MAIN(MainWndTest)
#include "MainWnd_test.moc"
