// The main window's construction, its layout and actions, and the slots that touch nothing but
// its own widgets: cursor position, edit-menu state, the focus-bound edit commands, the log.
#include "MainWnd.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDockWidget>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include "Connection.h"
#include "GetData.h"
#include "KernelLogin.h"
#include "SessionWnd.h"
#include "SourceHighlighter.h"
#include "plot/PlotAlbum.h"

// These words are handed to the kernel log's highlighter as one blank-separated string, in
// buildEditors.
const char* const MainWnd::kKernelOutputKeywords =
    "Error Message WSS Status ParamsCount TotParams TotIter Iter ConvergedParams Lambda Params SS WSQ Rwp Rexp GOF "
    "DOF Nobs FitParams";

namespace {

// sizeHint returns this as the window's preferred size of 800 by 600 pixels.
constexpr int kPreferredWidth = 800;
constexpr int kPreferredHeight = 600;
// Point size of the editor font. The input, output and kernel log editors all share it.
constexpr int kEditorPointSize = 11;
// Tab stop distance in pixels, set on the output editor only.
constexpr int kOutputTabStopPx = 20;

// Wrapping is off, so long script lines stay whole and scroll sideways instead of breaking.
QPlainTextEdit* makeEditor(const QString& name, const QFont& font, QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  e->setObjectName(name);
  e->setFont(font);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  return e;
}

// setClosable receives closable. The parameters and functions albums get true; the objects and
// minimization albums get false.
PlotAlbum* makeAlbum(const QString& name, bool closable, QWidget* parent) {
  auto* album = new PlotAlbum(parent);
  album->setObjectName(name);
  album->setClosable(closable);
  return album;
}

}  // namespace

// The build steps depend on each other in this order. buildDocks docks kernelOutputEdit from
// buildEditors. buildMenus uses the actions from buildActions and the docks' toggle actions.
// buildToolBars places iterationBar from buildIterationBar. connectJobActions runs last, when
// every action exists.
MainWnd::MainWnd(QWidget* parent) : QMainWindow(parent) {
  // The icons live in a static library, whose resource initialiser the linker would drop.
  Q_INIT_RESOURCE(actions);
  setWindowTitle(QStringLiteral("Torv interface"));
  mainTabs = new QTabWidget(this);
  mainTabs->setObjectName(QStringLiteral("mainTabs"));
  // The central tab widget receives four pages in this order: the input editor, the output editor,
  // the objects album and the parameter table.
  setCentralWidget(mainTabs);
  buildEditors();
  buildDocks();
  buildIterationBar();
  buildActions();
  buildMenus();
  buildToolBars();
  connectJobActions();
}

MainWnd::~MainWnd() {
  // No download may report to a window that is going, and none may outlive it.
  for (GetData* download : findChildren<GetData*>()) {
    // The connections are cut before the interruption request, so nothing the thread emits from
    // here on reaches this window's slots.
    disconnect(download, nullptr, this, nullptr);
    download->requestInterruption();
  }
  // All downloads are asked to stop first and only then awaited, so they wind down together rather
  // than one after another.
  for (GetData* download : findChildren<GetData*>()) download->wait();
  // The job connection is disarmed before its socket is deleted, and the pointer is then cleared.
  disarmJobConnection();
  delete jobSocket;
  jobSocket = nullptr;
}

QSize MainWnd::sizeHint() const { return QSize(kPreferredWidth, kPreferredHeight); }

// The application font with only its family and size replaced, so it keeps the application font's
// other properties.
void MainWnd::buildEditors() {
  QFont font = QApplication::font();
  font.setFamily(QStringLiteral("Courier New"));
  font.setPointSize(kEditorPointSize);

  inputEdit = makeEditor(QStringLiteral("inputEdit"), font, this);
  // Every change of the input text reaches onFileModified through textChanged, whether typed or
  // set by code.
  connect(inputEdit, &QPlainTextEdit::textChanged, this, &MainWnd::onFileModified);
  connect(inputEdit, &QPlainTextEdit::cursorPositionChanged, this, &MainWnd::onCursorMoved);
  // Each of the three editors gets its own highlighter on its own document.
  inputHighlighter = new SourceHighlighter(inputEdit->document());
  mainTabs->addTab(inputEdit, QStringLiteral("Input"));

  // The completer is a child of inputEdit and its model a child of the completer, so both go with
  // the editor. The model starts with no entries.
  completer = new QCompleter(inputEdit);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  // The popup opens over inputEdit, and a chosen entry arrives in onInputCompletion.
  completer->setWidget(inputEdit);
  completionModel = new QStringListModel(completer);
  completer->setModel(completionModel);
  // qOverload selects the QString form of activated, because QCompleter also has an activated
  // signal that carries a QModelIndex.
  connect(completer, qOverload<const QString&>(&QCompleter::activated), this, &MainWnd::onInputCompletion);

  outputEdit = makeEditor(QStringLiteral("outputEdit"), font, this);
  // The output is read-only but still selectable by mouse and keyboard, so onCopy and onSelectAll
  // can act on it.
  outputEdit->setReadOnly(true);
  outputEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  outputEdit->setTabStopDistance(kOutputTabStopPx);
  outputHighlighter = new SourceHighlighter(outputEdit->document());
  mainTabs->addTab(outputEdit, QStringLiteral("Output"));
  // The Input page is shown first.
  mainTabs->setCurrentIndex(0);

  // Made once and reused: onSession runs it modally each time.
  sessionWnd = new SessionWnd(this);
  sessionWnd->setObjectName(QStringLiteral("sessionWnd"));
  cursorLabel = new QLabel(QStringLiteral("Line 1, Column 1"), this);
  cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
  sessionLabel = new QLabel(QStringLiteral("No session"), this);
  sessionLabel->setObjectName(QStringLiteral("sessionLabel"));
  // onCursorMoved rewrites the first status label and onSession the second. Both start with the
  // texts set here.
  statusBar()->addWidget(cursorLabel);
  statusBar()->addWidget(sessionLabel);

  // The objects album cannot be closed, unlike the parameters and functions albums.
  objectsAlbum = makeAlbum(QStringLiteral("objectsAlbum"), false, this);
  mainTabs->addTab(objectsAlbum, QStringLiteral("Minimization objects"));

  // The kernel log gets no page of the tab widget: buildDocks puts it into the bottom dock.
  QFont logFont = font;
  kernelOutputEdit = makeEditor(QStringLiteral("kernelOutputEdit"), logFont, this);
  kernelOutputEdit->setReadOnly(true);
  kernelOutputHighlighter = new SourceHighlighter(kernelOutputEdit->document());
  // Only the kernel log's highlighter receives the keyword list.
  kernelOutputHighlighter->setKeywords(QString::fromLatin1(kKernelOutputKeywords));
}

void MainWnd::buildDocks() {
  // With ForceTabbedDocks and VerticalTabs, docks that share an area stack as tabs with a vertical
  // tab bar.
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks |
                 QMainWindow::VerticalTabs);

  kernelOutputDock = new QDockWidget(QStringLiteral("Kernel output"), this);
  kernelOutputDock->setObjectName(QStringLiteral("kernelOutputDock"));
  kernelOutputDock->setWidget(kernelOutputEdit);
  addDockWidget(Qt::BottomDockWidgetArea, kernelOutputDock);

  minimizationAlbum = makeAlbum(QStringLiteral("minimizationAlbum"), false, this);
  parametersAlbum = makeAlbum(QStringLiteral("parametersAlbum"), true, this);
  functionsAlbum = makeAlbum(QStringLiteral("functionsAlbum"), true, this);
  // Each album goes into its own dock in the right area. The lambda returns the dock so that the
  // member pointer keeps it.
  const auto rightDock = [this](const QString& title, const QString& name, PlotAlbum* album) {
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(name);
    dock->setWidget(album);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    return dock;
  };
  minimizationDock = rightDock(QStringLiteral("Minimization"), QStringLiteral("minimizationDock"), minimizationAlbum);
  parametersDock = rightDock(QStringLiteral("Parameters"), QStringLiteral("parametersDock"), parametersAlbum);
  functionsDock = rightDock(QStringLiteral("Functions"), QStringLiteral("functionsDock"), functionsAlbum);
  // The two calls chain the three right docks into one tab group, and raise then brings
  // Minimization to the front.
  tabifyDockWidget(minimizationDock, parametersDock);
  tabifyDockWidget(parametersDock, functionsDock);
  minimizationDock->raise();

  // Six columns in the order that parameterDeclaration(const QString cells[6]) reads them: name,
  // value, esd, min, max and the fixed flag.
  parameterTable = new QTableWidget(0, 6, this);
  parameterTable->setObjectName(QStringLiteral("parameterTable"));
  parameterTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Esd"),
                                             QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("Fixed")});
  mainTabs->addTab(parameterTable, QStringLiteral("Parameters"));
}

void MainWnd::buildIterationBar() {
  iterationBar = new QToolBar(QStringLiteral("Iteration "), this);
  iterationBar->setObjectName(QStringLiteral("iterationBar"));
  iterationBar->addWidget(new QLabel(QStringLiteral("Iteration"), iterationBar));
  iterationSpin = new QSpinBox(iterationBar);
  iterationSpin->setObjectName(QStringLiteral("iterationSpin"));
  // Both spins start with the single value 0, matching the labels' count of 0.
  iterationSpin->setRange(0, 0);
  iterationBar->addWidget(iterationSpin);
  iterationCountLabel = new QLabel(QStringLiteral(" of 0;"), iterationBar);
  iterationCountLabel->setObjectName(QStringLiteral("iterationCountLabel"));
  iterationBar->addWidget(iterationCountLabel);
  iterationBar->addWidget(new QLabel(QStringLiteral(" step "), iterationBar));
  stepSpin = new QSpinBox(iterationBar);
  stepSpin->setObjectName(QStringLiteral("stepSpin"));
  stepSpin->setRange(0, 0);
  iterationBar->addWidget(stepSpin);
  stepCountLabel = new QLabel(QStringLiteral(" of 0."), iterationBar);
  stepCountLabel->setObjectName(QStringLiteral("stepCountLabel"));
  iterationBar->addWidget(stepCountLabel);
}

// Icons load from the ":/icons/" resource prefix, which exists once the constructor has run
// Q_INIT_RESOURCE. An empty icon or shortcut string leaves the action without one.
QAction* MainWnd::makeAction(const QString& text, const QString& icon, const QString& shortcut,
                             const QString& statusTip) {
  auto* a = new QAction(text, this);
  if (!icon.isEmpty()) a->setIcon(QIcon(QStringLiteral(":/icons/") + icon));
  if (!shortcut.isEmpty()) a->setShortcut(QKeySequence(shortcut));
  a->setStatusTip(statusTip);
  return a;
}

void MainWnd::buildActions() {
  // Stores the new action in the member passed by reference and also returns it, so one call both
  // fills the pointer and feeds connect.
  const auto action = [this](QAction*& member, const char* text, const char* icon, const char* shortcut,
                             const char* tip) {
    member = makeAction(QString::fromLatin1(text), QString::fromLatin1(icon), QString::fromLatin1(shortcut),
                        QString::fromLatin1(tip));
    return member;
  };
  connect(action(newAction, "&New", "filenew.png", "ctrl+n", "Create a new input file"), &QAction::triggered, this,
          &MainWnd::onNew);
  connect(action(openAction, "&Open", "fileopen.png", "ctrl+o", "Open an input file"), &QAction::triggered, this,
          &MainWnd::onOpen);
  connect(action(saveAction, "&Save", "filesave.png", "ctrl+s", "Save the current input or output to file"),
          &QAction::triggered, this, &MainWnd::onSave);
  connect(action(saveAsAction, "Save &as", "filesaveas.png", "ctrl+shift+s",
                 "Save the current input or output to a new file"),
          &QAction::triggered, this, &MainWnd::onSaveAs);
  connect(action(quitAction, "&Quit", "exit.png", "ctrl+q", "Exit the program"), &QAction::triggered, this,
          &MainWnd::onQuit);
  connect(action(undoAction, "&Undo", "undo.png", "ctrl+z", "Undo the last action"), &QAction::triggered, this,
          &MainWnd::onUndo);
  connect(action(redoAction, "&Redo", "redo.png", "ctrl+shift+z", "Redo the last action"), &QAction::triggered, this,
          &MainWnd::onRedo);
  connect(action(cutAction, "Cu&t", "editcut.png", "ctrl+x", "Cut the selected text"), &QAction::triggered, this,
          &MainWnd::onCut);
  connect(action(copyAction, "&Copy", "editcopy.png", "ctrl+c", "Copy the selected text"), &QAction::triggered, this,
          &MainWnd::onCopy);
  connect(action(pasteAction, "&Paste", "editpaste.png", "ctrl+v", "Paste text from clipboard"), &QAction::triggered,
          this, &MainWnd::onPaste);
  connect(action(selectAllAction, "Select &all", "", "ctrl+l", "Select all the text in the current window"),
          &QAction::triggered, this, &MainWnd::onSelectAll);
  connect(action(findAction, "&Find", "find.png", "ctrl+f", "Find the given text in the current window"),
          &QAction::triggered, this, &MainWnd::onFind);
  connect(action(clearCommentsAction, "Clear comments", "", "",
                 "Clear kernel comments ( /+ ... +/ ) from the input file"),
          &QAction::triggered, this, &MainWnd::onClearComments);
  connect(action(outputToInputAction, "Out to Inp", "editshred.png", "",
                 "Copy the output file to the input file, clearing kernel comments ( /+ ... +/ )"),
          &QAction::triggered, this, &MainWnd::onOutputToInput);
  connect(action(copyAsInputAction, "Copy as Input", "editshred.png", "", "Copy the selected parameters as input code"),
          &QAction::triggered, this, &MainWnd::onCopyAsInput);
  connect(action(clearGraphsAction, "Clear graphs", "editdelete.png", "", "Clear the open graph windows"),
          &QAction::triggered, this, &MainWnd::onClearGraphs);

  connect(action(sessionAction, "&Session...", "choose-session.png", "", "Choose the session to work on"),
          &QAction::triggered, this, &MainWnd::onSession);
  // These session actions get no triggered connection in this method.
  action(startJobAction, "S&tart job...", "start-session.png", "", "(Re)Start working on the chosen session");
  action(endJobAction, "&End job...", "stop-session.png", "", "End the current job");
  action(lastViewAction, "Switch to last &view", "", "",
         "If checked, the minimization objects and parameters tabs will switch to the last iteration step as the "
         "data is received");
  action(residualsAction, "Show &residuals", "", "",
         "If checked, residuals will be shown in the Minimization Objects tab");
  action(iterateAction, "&Iterate", "iterate.png", "", "Begin iterations");
  action(stopIterAction, "Sto&p iter", "process-stop.png", "", "Immediately stop the iterations");
  action(getInitFilesAction, "Get i&nit files...", "get-init-files.png", "", "Get input files from kernel");
  action(getOutFilesAction, "Get &output files...", "get-output-files.png", "", "Get output files from kernel");
  action(cleanSessionAction, "C&lean session", "clean-session.png", "",
         "Delete session data (WARNING: session data on kernel will be lost)");
  // Every job action starts disabled. onSession enables start once a session has been chosen.
  for (QAction* a : {startJobAction, endJobAction, iterateAction, stopIterAction, getInitFilesAction,
                     getOutFilesAction, cleanSessionAction})
    a->setEnabled(false);
  // Both view options are checkable and start checked.
  for (QAction* a : {lastViewAction, residualsAction}) {
    a->setCheckable(true);
    a->setChecked(true);
  }

  connect(action(watchParameterAction, "Watch &parameter", "watch.png", "", "Follow a parameter through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchParameter);
  connect(action(watchCagliotiAction, "Watch &Caglioti", "", "",
                 "Follow the evolution of the Caglioti function through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchCaglioti);
  connect(action(watchPolynomialAction, "Watch &polynomial", "", "",
                 "Follow the evolution of a polynomial function through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchPolynomial);
  connect(action(watchPolynomialTanAction, "Watch polynomial &tan", "", "",
                 "Follow the evolution of a polynomial tan function through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchPolynomialTan);
  connect(action(watchLognormalAction, "Watch &lognormal", "", "",
                 "Follow the evolution of a lognormal distribution through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchLognormal);
  connect(action(watchGammaAction, "Watch &gamma", "", "",
                 "Follow the evolution of a gamma distribution through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchGamma);
  connect(action(watchDeltaAction, "Watch &delta", "", "",
                 "Follow the evolution of a delta distribution through iterations"),
          &QAction::triggered, this, &MainWnd::onWatchDelta);
  // The seven watch actions also start disabled.
  for (QAction* a : {watchParameterAction, watchCagliotiAction, watchPolynomialAction, watchPolynomialTanAction,
                     watchLognormalAction, watchGammaAction, watchDeltaAction})
    a->setEnabled(false);

  connect(action(aboutAction, "&About...", "", "", "About Torv"), &QAction::triggered, this, &MainWnd::onAbout);
}

void MainWnd::buildMenus() {
  fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  fileMenu->addActions({newAction, openAction});
  fileMenu->addSeparator();
  fileMenu->addActions({saveAction, saveAsAction});
  fileMenu->addSeparator();
  fileMenu->addAction(quitAction);

  editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
  editMenu->addActions({undoAction, redoAction});
  editMenu->addSeparator();
  editMenu->addActions({cutAction, copyAction, pasteAction});
  editMenu->addSeparator();
  editMenu->addActions({selectAllAction, findAction});
  editMenu->addSeparator();
  editMenu->addActions({clearCommentsAction, outputToInputAction, copyAsInputAction});
  editMenu->addSeparator();
  editMenu->addAction(clearGraphsAction);
  // Undo, redo, cut and paste are re-enabled or disabled each time the Edit menu is about to open.
  connect(editMenu, &QMenu::aboutToShow, this, &MainWnd::onMenuEditUnwrap);

  sessionMenu = menuBar()->addMenu(QStringLiteral("&Session"));
  sessionMenu->addActions({sessionAction, startJobAction});
  sessionMenu->addSeparator();
  sessionMenu->addActions({lastViewAction, residualsAction, iterateAction});
  sessionMenu->addSeparator();
  sessionMenu->addActions({getInitFilesAction, getOutFilesAction});
  sessionMenu->addSeparator();
  sessionMenu->addActions({stopIterAction, cleanSessionAction, endJobAction});

  watchMenu = menuBar()->addMenu(QStringLiteral("&Watch"));
  watchMenu->addAction(watchParameterAction);
  watchMenu->addSeparator();
  watchMenu->addActions({watchCagliotiAction, watchPolynomialAction, watchPolynomialTanAction});
  watchMenu->addSeparator();
  watchMenu->addActions({watchLognormalAction, watchGammaAction, watchDeltaAction});

  viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  // Each dock's toggle action shows and hides that dock, so a dock closed by its title bar can be
  // reopened from here.
  for (QDockWidget* dock : {kernelOutputDock, minimizationDock, parametersDock, functionsDock})
    viewMenu->addAction(dock->toggleViewAction());

  helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  helpMenu->addAction(aboutAction);
}

void MainWnd::buildToolBars() {
  mainBar = new QToolBar(QStringLiteral("Main"), this);
  mainBar->setObjectName(QStringLiteral("mainBar"));
  mainBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  mainBar->addActions({sessionAction, startJobAction, iterateAction, stopIterAction, endJobAction});
  mainBar->addSeparator();
  mainBar->addAction(outputToInputAction);
  mainBar->addSeparator();
  mainBar->addAction(clearGraphsAction);
  mainBar->addSeparator();
  mainBar->addActions({getInitFilesAction, getOutFilesAction});
  addToolBar(Qt::TopToolBarArea, mainBar);
  // The break puts iterationBar on its own row beneath the main toolbar.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, iterationBar);
}

void MainWnd::onCursorMoved() {
  const QTextCursor c = inputEdit->textCursor();
  cursorLabel->setText(QStringLiteral("Line %1, Column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

// Copy and select all stay enabled, because their slots also serve the output editor.
void MainWnd::onMenuEditUnwrap() {
  const bool inInput = inputEdit->hasFocus();
  // Focus is read just before the menu shows, so the entries follow whichever editor had it.
  for (QAction* a : {undoAction, redoAction, cutAction, pasteAction}) a->setEnabled(inInput);
}

void MainWnd::onUndo() {
  // Each focus-bound command acts only while the input editor has focus. A shortcut used anywhere
  // else does nothing.
  if (inputEdit->hasFocus()) inputEdit->undo();
}

void MainWnd::onRedo() {
  if (inputEdit->hasFocus()) inputEdit->redo();
}

void MainWnd::onCut() {
  if (inputEdit->hasFocus()) inputEdit->cut();
}

void MainWnd::onPaste() {
  if (inputEdit->hasFocus()) inputEdit->paste();
}

void MainWnd::onCopy() {
  // QPlainTextEdit::copy leaves the clipboard alone when nothing is selected.
  if (inputEdit->hasFocus())
    inputEdit->copy();
  else if (outputEdit->hasFocus())
    outputEdit->copy();
}

// When neither editor has focus, nothing is selected.
void MainWnd::onSelectAll() {
  if (inputEdit->hasFocus())
    inputEdit->selectAll();
  else if (outputEdit->hasFocus())
    outputEdit->selectAll();
}

void MainWnd::onQuit() {
  // closeEvent asks about unsaved changes, so the close button and Quit ask the same way.
  close();
}

// The window closes only when maybeSave returns true. Ignoring the event keeps the window open.
void MainWnd::closeEvent(QCloseEvent* event) {
  if (maybeSave())
    event->accept();
  else
    event->ignore();
}

void MainWnd::onSession() {
  // A cancelled dialog changes nothing. On acceptance the label is rebuilt from kernelLogin and
  // sessionName, for example "username@localhost:5432/" followed by the session name with the
  // defaults.
  if (sessionWnd->exec() != QDialog::Accepted) return;
  sessionLabel->setText(kernelLogin.user + '@' + kernelLogin.host + ':' + QString::number(kernelLogin.port) + '/' +
                        sessionName);
  // Only the start action is enabled here.
  startJobAction->setEnabled(true);
}

// Each text becomes a new paragraph at the end of the kernel log. The slot's parameter matches
// that of GetData::log.
void MainWnd::log(const QString& text) { kernelOutputEdit->appendPlainText(text); }

void MainWnd::onAbout() {
  // The text is rich text, so the message box renders its heading and paragraphs.
  QMessageBox::about(this, QStringLiteral("About Torv"),
                     QStringLiteral("<h1>Torv</h1>"
                                    "<p>Torv edits scripts for the Varn2 kernel, runs whole-pattern fits of X-ray "
                                    "powder diffraction data on it and plots their progress.</p>"
                                    "<p>Version 1.0</p>"));
}
