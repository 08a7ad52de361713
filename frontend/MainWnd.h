// The one top-level window of Torv: the script editors, the kernel log, the plot albums, the
// parameter table, the iteration selectors, and every action with its menu and tool bar place.
#pragma once

#include <QAbstractSocket>
#include <QMainWindow>
#include <QString>

#include "GetData.h"
#include "JobActions.h"
#include "TorvTypes.h"

class QAction;
class QCloseEvent;
class QCompleter;
class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QStringListModel;
class QTabWidget;
class QTableWidget;
class QToolBar;
class PlotAlbum;
class SessionWnd;
class Socket;
class SourceHighlighter;
enum class WatchKind;

class MainWnd : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWnd(QWidget* parent = nullptr);
  // Stops and joins every download before the widgets go.
  ~MainWnd() override;
  QSize sizeHint() const override;

  // Shows one history step: its parameter table and one plot per fit object.
  void view(int iteration, int step);
  // One point of the statistics plot of that name at the current iteration.
  void addStatisticsPoint(const QString& name, double value);

  // The words of the kernel's report that the log editor shows in bold.
  static const char* const kKernelOutputKeywords;

public slots:
  void log(const QString& text);
  void onCursorMoved();
  void onFileModified();
  void onInputCompletion(const QString& completion);
  bool maybeSave();
  void onNew();
  void onOpen();
  void onSave();
  void onSaveAs();
  void onQuit();
  void onMenuEditUnwrap();
  void onUndo();
  void onRedo();
  void onCut();
  void onCopy();
  void onPaste();
  void onSelectAll();
  void onFind();
  void onClearComments();
  void onOutputToInput();
  void onCopyAsInput();
  void onClearGraphs();
  void onSession();
  void onStartJob();
  void onViewResiduals();
  void onIterate();
  void onGetInitFiles();
  void onGetOutFiles();
  void onStopIter();
  void onCleanSession();
  void onEndJob();
  void onSocketRead();
  void updateIter();
  void socketStateChanged(QAbstractSocket::SocketState state);
  void iterChanged(int iteration);
  void iterStepChanged(int step);
  void gotData(GetData* download, int iteration, int step, Torv::MinObjects objects);
  void onWatchParameter();
  void onWatchCaglioti();
  void onWatchPolynomial();
  void onWatchPolynomialTan();
  void onWatchLognormal();
  void onWatchGamma();
  void onWatchDelta();
  void onAbout();

public:
  // Extends every watch by the history's last step; the job client calls it after each
  // parameter block has gone into the history.
  void updateWatches();

protected:
  // The window system's close button asks about unsaved Input changes as Quit does.
  void closeEvent(QCloseEvent* event) override;

private:
  enum class Target { input, output };

  void buildEditors();
  void buildDocks();
  void buildIterationBar();
  void buildActions();
  void buildMenus();
  void buildToolBars();
  QAction* makeAction(const QString& text, const QString& icon, const QString& shortcut, const QString& statusTip);

  // The text a save concerns: the Output when its tab is current, else the Input.
  Target saveTarget() const;
  // Saves one text under its file name, asking for one when it has none; true when written.
  bool save(Target target);
  bool saveAs(Target target);
  // A new document text, not an undoable edit; the caller decides whether it counts as a change.
  void replaceInputText(const QString& text);
  // After New, Open and a save of the Input: nothing to ask about until the next edit.
  void setInputUnmodified();
  // A function watch of that kind from the names the user types, drawn over the whole history.
  void watchFunction(WatchKind kind);

  // Moves the selectors to the history's last step, which their slots then show; false when
  // they were there already.
  bool showNewestStep();

  // The job client's steps.
  void connectJobActions();
  void setJobState(JobState state);
  void armJobConnection(bool setReady);
  void disarmJobConnection();
  void discardJobSocket();
  void adoptJobSocket(Socket* socket);
  void continueJob();
  bool sendInput();
  bool answerFileRequests();
  void readProgressBlock();
  void readProgressElement(const QString& tag);
  void readParameterBlock();
  // True when the block ended the session.
  bool readSessionBlock();
  // Get init files (code 7) and Get output files (code 8).
  void fetchSessionFiles(int code);

  QTabWidget* mainTabs = nullptr;
  QPlainTextEdit* outputEdit = nullptr;
  QPlainTextEdit* inputEdit = nullptr;
  QCompleter* completer = nullptr;
  QStringListModel* completionModel = nullptr;
  SourceHighlighter* inputHighlighter = nullptr;
  SourceHighlighter* outputHighlighter = nullptr;
  QLabel* cursorLabel = nullptr;
  QLabel* sessionLabel = nullptr;
  QDockWidget* kernelOutputDock = nullptr;
  QPlainTextEdit* kernelOutputEdit = nullptr;
  SourceHighlighter* kernelOutputHighlighter = nullptr;

  QMenu* fileMenu = nullptr;
  QAction* newAction = nullptr;
  QAction* openAction = nullptr;
  QAction* saveAction = nullptr;
  QAction* saveAsAction = nullptr;
  QAction* quitAction = nullptr;

  QString inputFileName;
  QString outputFileName;
  bool modified = false;

  QMenu* editMenu = nullptr;
  QAction* undoAction = nullptr;
  QAction* redoAction = nullptr;
  QAction* cutAction = nullptr;
  QAction* copyAction = nullptr;
  QAction* pasteAction = nullptr;
  QAction* selectAllAction = nullptr;
  QAction* findAction = nullptr;
  QAction* clearCommentsAction = nullptr;
  QAction* outputToInputAction = nullptr;
  QAction* copyAsInputAction = nullptr;
  QAction* clearGraphsAction = nullptr;

  QMenu* sessionMenu = nullptr;
  QAction* sessionAction = nullptr;
  QAction* startJobAction = nullptr;
  QAction* lastViewAction = nullptr;
  QAction* residualsAction = nullptr;
  QAction* iterateAction = nullptr;
  QAction* getInitFilesAction = nullptr;
  QAction* getOutFilesAction = nullptr;
  QAction* stopIterAction = nullptr;
  QAction* cleanSessionAction = nullptr;
  QAction* endJobAction = nullptr;
  SessionWnd* sessionWnd = nullptr;
  Socket* jobSocket = nullptr;  // the job connection, owned by the job client

  PlotAlbum* objectsAlbum = nullptr;
  QTableWidget* parameterTable = nullptr;
  QDockWidget* minimizationDock = nullptr;
  QDockWidget* parametersDock = nullptr;
  QDockWidget* functionsDock = nullptr;
  PlotAlbum* minimizationAlbum = nullptr;
  PlotAlbum* parametersAlbum = nullptr;
  PlotAlbum* functionsAlbum = nullptr;
  QToolBar* mainBar = nullptr;
  QToolBar* iterationBar = nullptr;
  QLabel* iterationCountLabel = nullptr;
  QLabel* stepCountLabel = nullptr;
  QSpinBox* iterationSpin = nullptr;
  QSpinBox* stepSpin = nullptr;
  int iterationBase = 0;
  int totalIterations = 0;
  static int lastIterationCount;
  // Qt's blocking waits emit readyRead themselves: the reader must not start inside itself.
  bool readingJobSocket = false;

  QAction* watchParameterAction = nullptr;
  QAction* watchCagliotiAction = nullptr;
  QAction* watchPolynomialAction = nullptr;
  QAction* watchPolynomialTanAction = nullptr;
  QAction* watchLognormalAction = nullptr;
  QAction* watchGammaAction = nullptr;
  QAction* watchDeltaAction = nullptr;
  QMenu* watchMenu = nullptr;
  QMenu* viewMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QAction* aboutAction = nullptr;
};
