// Whole jobs from the desktop against the real kernel with the real modules: the silicon
// example from Start through several Iterates to End, with the history, the parameter table,
// the curves of every step and the statistics plots checked against the kernel's own output
// files and refined script; a stopped run, a dropped connection taken up again, and Get output
// files; screenshots of the main window during and after a job.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "CKernelProcess.h"
#include "Connection.h"
#include "GetData.h"
#include "History.h"
#include "KernelLogin.h"
#include "MainWindowParts.h"
#include "ModuleFolder.h"
#include "MainWnd.h"
#include "ModalAnswers.h"
#include "plot/PlotAlbum.h"
#include "plot/PlotCurve.h"
#include "plot/PlotScene.h"

namespace fs = std::filesystem;

namespace {

// The line example with a model that sleeps 40 ms per evaluation, so a run lasts long enough
// for a stop to meet it.
const char* const kSlowScript =
    "par !delay 40\npar a 0\npar b 1\nloadData(\"line.xye\", TestSlowPoly(delay, a, b))\n";

QString readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return QString::fromStdString(s.str());
}

// The number columns of a pattern file, comments skipped.
QVector<QVector<double>> columns(const fs::path& path, int count) {
  QVector<QVector<double>> out(count);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    for (int c = 0; c < count; ++c) {
      double v = 0;
      row >> v;
      out[c].append(v);
    }
  }
  return out;
}

int occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

}  // namespace

class JobRunTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void siliconFromStartToEnd();
  void stopDropAndContinue();
  void screenshots();

private:
  QAction* action(const QString& text) { return windowAction(*window, text); }
  QString log() const { return kernelLog(*window); }
  // Start job with the script; the kernel's file requests are answered from the data folder.
  void start(const QString& script, const QString& dataFile);
  // Start job with whatever the Input holds.
  void startJob(const QString& dataFile);
  // Open (Ctrl+O) a script file into the Input.
  void openScript(const QString& path);
  // Iterate n times and wait for the run's end.
  void iterate(int n);
  void endJob();
  void waitForDownloads() { QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<GetData*>().isEmpty(), 60000); }
  void saveScreenshot(const QString& name);

  std::unique_ptr<CKernelProcess> kernel;
  std::unique_ptr<MainWnd> window;
  QTemporaryDir dir;
  fs::path data;
  int siliconPoints = 0;  // the data lines of the silicon example's pattern
};

void JobRunTest::initTestCase() {
  for (const fs::path& p : {fs::path(VARN_BIN_DIR) / "Varn2", fs::path(VARN_PLUGIN_DIR) / "Morlan.so",
                            fs::path(VARN_PLUGIN_DIR) / "TextImport.so", fs::path(VARN_TEST_MODULE_DIR) / "TestSlowPoly.so"})
    if (!fs::exists(p)) QSKIP("the kernel or its modules are not part of this build");
  registerHistoryTypes();
  const fs::path root = dir.path().toStdString();
  // The silicon example uses the product's size and aberration components.
  const fs::path modules = VARN_PLUGIN_DIR;
  const std::string pluginDir =
      linkModules(root, {modules / "Morlan.so", modules / "TextImport.so", modules / "Grainora.so",
                         modules / "aberrations.so", fs::path(VARN_TEST_MODULE_DIR) / "TestSlowPoly.so"});
  data = root / "data";
  fs::create_directories(data);
  fs::copy_file(fs::path(VARN_SOURCE_DIR) / "examples/silicon/si.xye", data / "si.xye");
  std::ifstream pattern(data / "si.xye");
  for (std::string line; std::getline(pattern, line);) siliconPoints += !line.empty() && line[0] != '#';
  fs::copy_file(fs::path(VARN_SOURCE_DIR) / "tests/kernel/line/line.xye", data / "line.xye");
  KernelOptions options;
  options.pluginDir = pluginDir;
  kernel = std::make_unique<CKernelProcess>(options);
  QVERIFY2(kernel->start(), kernel->console().c_str());
}

void JobRunTest::init() {
  QDir::setCurrent(dir.path());
  kernelLogin = KernelLogin{"127.0.0.1", kernel->port(), "alice", "secret", false};
  window = std::make_unique<MainWnd>();
  window->resize(1100, 800);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void JobRunTest::cleanup() {
  window.reset();
  history.clear();
}

void JobRunTest::start(const QString& script, const QString& dataFile) {
  window->findChild<QPlainTextEdit*>("inputEdit")->setPlainText(script);
  startJob(dataFile);
}

void JobRunTest::openScript(const QString& path) {
  ModalAnswers answers({ModalAnswers::chooseFile(path)});
  action("&Open")->trigger();
  QCOMPARE(answers.titles, QStringList{"Open"});
  QCOMPARE(window->findChild<QPlainTextEdit*>("inputEdit")->toPlainText(), readText(path.toStdString()));
}

void JobRunTest::startJob(const QString& dataFile) {
  ModalAnswers answers({ModalAnswers::chooseFile(QString::fromStdString((data / dataFile.toStdString()).string()))});
  action("S&tart job...")->setEnabled(true);
  action("S&tart job...")->trigger();
  QCOMPARE(answers.unanswered(), 0);
  QCOMPARE(answers.titles, QStringList{"Open file"});
  QVERIFY(action("&Iterate")->isEnabled());
}

void JobRunTest::iterate(int n) {
  const int runsBefore = occurrences(log(), "Status\t=\t'Minimization finished'");
  ModalAnswers answers({[n](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Iterate"));
    d->setIntValue(n);
    d->accept();
  }});
  action("&Iterate")->trigger();
  QCOMPARE(answers.unanswered(), 0);
  QVERIFY(!action("&Iterate")->isEnabled());
  QVERIFY(action("Sto&p iter")->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(occurrences(log(), "Status\t=\t'Minimization finished'") > runsBefore, 120000);
  QVERIFY(action("&Iterate")->isEnabled());
}

void JobRunTest::endJob() {
  waitForDownloads();  // every step's curves before the session goes
  const int endedBefore = occurrences(log(), "Status\t=\t'Session ended'");
  action("&End job...")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(occurrences(log(), "Status\t=\t'Session ended'") > endedBefore, 120000);
  QVERIFY(!action("&Iterate")->isEnabled());
  QVERIFY(action("Get &output files...")->isEnabled());
}

void JobRunTest::saveScreenshot(const QString& name) {
  QTest::qWait(50);  // lets the layout settle before the grab
  const QImage image = window->grab().toImage();
  QVERIFY(!image.isNull());
  const QString folder = QString(VARN_TEST_OUTPUT_DIR) + "/screenshots";
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(image.save(folder + "/" + name));
}

void JobRunTest::siliconFromStartToEnd() {
  sessionName = "silicon";
  // The user's script in a file of its own, dated in the past: no step of the job may write it.
  const fs::path scriptFile = fs::path(dir.path().toStdString()) / "scripts" / "si.inp";
  fs::create_directories(scriptFile.parent_path());
  fs::copy_file(fs::path(VARN_SOURCE_DIR) / "examples/silicon/si.inp", scriptFile);
  const auto scriptDate = fs::last_write_time(scriptFile) - std::chrono::hours(24);
  fs::last_write_time(scriptFile, scriptDate);
  const QString scriptText = readText(scriptFile);
  openScript(QString::fromStdString(scriptFile.string()));
  auto* statisticsDock = window->findChild<QDockWidget*>("minimizationDock");
  const int dockWidth = statisticsDock->width();
  startJob("si.xye");
  // The session's first report: iteration 0, step 0.
  QTRY_COMPARE(history.size(), 1);  // the report may come after the parse's "OK"
  QCOMPARE(history[0].size(), 1);
  QCOMPARE(window->findChild<QLabel*>("iterationCountLabel")->text(), QString(" of 0"));
  // The three of the script, then what the model declares itself.
  QTRY_VERIFY(history[0][0].params.size() > 3);
  QCOMPARE(history[0][0].params[0].name, QString("a"));

  const auto rwp = [&]() -> PlotCurve* {
    PlotScene* s = window->findChild<PlotAlbum*>("minimizationAlbum")->findScene("Rwp");
    return s ? s->curves.front() : nullptr;
  };
  const auto iterationsPlotted = [&] {
    std::set<double> xs;
    if (PlotCurve* c = rwp())
      for (const QPointF& p : c->points) xs.insert(p.x());
    return xs;
  };
  int total = 0;
  for (const int n : {2, 1, 3}) {
    iterate(n);
    waitForDownloads();
    // The kernel counts the iterations it began; every count is an iteration of the history.
    const QRegularExpression counts("TotIter\t=\t(\\d+)");
    int last = 0, reported = 0;
    for (auto m = counts.globalMatch(log()); m.hasNext(); ++reported) last = m.next().captured(1).toInt();
    QVERIFY(last > total);
    total = last;
    QCOMPARE(int(history.size()), total + 1);
    int steps = 0;
    for (const auto& iteration : history) {
      QVERIFY(!iteration.isEmpty());
      steps += int(iteration.size());
      for (const IterationStep& s : iteration) {
        QCOMPARE(int(s.objects.size()), 1);  // every step's curves arrived
        QCOMPARE(int(s.objects[0].x.size()), siliconPoints);
      }
    }
    QCOMPARE(steps, reported);
    // The statistics grow by a point at every iteration the kernel reported.
    const std::set<double> xs = iterationsPlotted();
    QCOMPARE(int(xs.size()), total);
    QCOMPARE(*xs.begin(), 1.0);
    QCOMPARE(*xs.rbegin(), double(total));
  }
  const QStringList statistics = window->findChild<PlotAlbum*>("minimizationAlbum")->sceneNames();
  for (const char* name : {"WSS", "ConvergedParams", "Lambda", "SS", "FitParams", "Rwp", "Rexp", "GOF", "DOF", "Nobs",
                           "TotParams"})
    QVERIFY2(statistics.contains(name), name);
  QVERIFY(!statistics.contains("WSQ"));
  // The eleven plots scroll in their tab bar; the dock keeps its width.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // A few pixels: the dock separator may settle on a neighbouring pixel.
  QVERIFY2(std::abs(statisticsDock->width() - dockWidth) <= 4,
           qPrintable(QString("%1 -> %2").arg(dockWidth).arg(statisticsDock->width())));

  // A download of an early step that lands last leaves the newest step on show.
  auto* iterationSpin = window->findChild<QSpinBox*>("iterationSpin");
  auto* stepSpin = window->findChild<QSpinBox*>("stepSpin");
  QCOMPARE(iterationSpin->value(), int(history.size()) - 1);
  QCOMPARE(stepSpin->value(), int(history.last().size()) - 1);
  window->gotData(new GetData(0, 0, kernelLogin, sessionName, window.get()), 0, 0, history[0][0].objects);
  QCOMPARE(iterationSpin->value(), int(history.size()) - 1);
  QCOMPARE(stepSpin->value(), int(history.last().size()) - 1);
  // The user looks back at the first step; the end of the job shows the newest one again.
  iterationSpin->setValue(0);

  endJob();
  // The last step is on show; its table holds the values and esds of the refined script.
  QCOMPARE(iterationSpin->value(), int(history.size()) - 1);
  QCOMPARE(stepSpin->value(), int(history.last().size()) - 1);
  const QString refined = window->findChild<QPlainTextEdit*>("outputEdit")->toPlainText();
  QVERIFY2(refined.startsWith("/+\n"), qPrintable(refined));
  auto* table = window->findChild<QTableWidget*>("parameterTable");
  QCOMPARE(table->rowCount(), int(history.last().last().params.size()));
  for (int row = 0; row < 3; ++row) {
    const QString name = table->item(row, 0)->text();
    QCOMPARE(name, (QStringList{"a", "M", "V"}[row]));  // the example's first declarations
    const QRegularExpression declared("par " + name + " ([-+0-9.eE]+)/\\+ esd: ([-+0-9.eE]+) \\+/");
    const QRegularExpressionMatch m = declared.match(refined);
    QVERIFY2(m.hasMatch(), qPrintable(name));
    // The script has 7 significant digits (%e), the table 6 (%g): they agree to 6.
    for (const auto& [column, group] : {std::pair{1, 1}, std::pair{2, 2}}) {
      const double shown = table->item(row, column)->text().toDouble();
      const double expected = m.captured(group).toDouble();
      QVERIFY2(std::fabs(shown - expected) <= 6e-6 * std::fabs(expected), qPrintable(name));
    }
    QVERIFY(table->item(row, 2)->text().toDouble() > 0);
    QCOMPARE(table->item(row, 5)->text(), QString("free"));
  }

  // Through Start, Iterate and End the script was neither written nor taken for edited.
  QCOMPARE(readText(scriptFile), scriptText);
  QVERIFY(fs::last_write_time(scriptFile) == scriptDate);
  {
    ModalAnswers answers({ModalAnswers::reject()});
    action("&Open")->trigger();
    QCOMPARE(answers.titles, QStringList{"Open"});
  }

  // The curves were filled while the Input tab showed; their tab is labelled when it opens.
  window->findChild<QTabWidget*>("mainTabs")->setCurrentIndex(2);
  {
    auto* objectsTabs = window->findChild<PlotAlbum*>("objectsAlbum")->findChild<QTabBar*>();
    QTRY_VERIFY(objectsTabs->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(objectsTabs->tabText(0), QString("MinObj0"));
    QVERIFY(objectsTabs->rect().contains(objectsTabs->tabRect(0)));
  }

  // Get output files: exactly the kernel's files, into a folder of the user's choice.
  const QString chosen = QDir(dir.path()).filePath("fetched");
  QVERIFY(QDir().mkpath(chosen));
  {
    ModalAnswers answers({[chosen](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      QVERIFY(d);
      d->setDirectory(chosen);
      d->selectFile(chosen);
      QMetaObject::invokeMethod(d, "accept");
    }});
    action("Get &output files...")->trigger();
    QCOMPARE(answers.unanswered(), 0);
    QCOMPARE(answers.unexpected(), 0);
  }
  const fs::path kernelOut = kernel->folder() / "sessions" / "alice" / "silicon" / "out";
  const auto expected = folderContents(kernelOut);
  QVERIFY(expected.count("out_si.xye") == 1);
  QCOMPARE(folderContents(chosen.toStdString()), expected);

  // The curves of the last step: the observed pattern, the kernel's calculated curve of its
  // output file point by point, and their difference.
  PlotScene* scene = window->findChild<PlotAlbum*>("objectsAlbum")->findScene("MinObj0");
  QVERIFY(scene);
  QCOMPARE(int(scene->curves.size()), 3);
  const auto observed = columns(data / "si.xye", 2);
  const auto calculated = columns(kernelOut / "out_si.xye", 2);
  QCOMPARE(int(calculated[0].size()), siliconPoints);
  const std::vector<QPointF>& dataPoints = scene->curves[0]->points;
  const std::vector<QPointF>& fitPoints = scene->curves[1]->points;
  const std::vector<QPointF>& residuals = scene->curves[2]->points;
  QCOMPARE(scene->curves[1]->name, QString("fit0"));
  QCOMPARE(int(fitPoints.size()), siliconPoints);
  for (int k = 0; k < siliconPoints; ++k) {
    QCOMPARE(dataPoints[k].x(), observed[0][k]);
    QCOMPARE(dataPoints[k].y(), observed[1][k]);
    QCOMPARE(fitPoints[k].x(), calculated[0][k]);
    // The output file holds 17 digits, which read back to the very doubles.
    QCOMPARE(fitPoints[k].y(), calculated[1][k]);
    QCOMPARE(residuals[k].y(), dataPoints[k].y() - fitPoints[k].y());
  }

  // A second job of the session: "No" keeps the kernel's script, the refined one of the first
  // job, and its history starts at the next iteration.
  const int iterationsBefore = int(history.size());
  {
    ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
    action("S&tart job...")->trigger();
    QCOMPARE(answers.texts, QStringList{"Input file already present: update remote file?"});
    QCOMPARE(answers.unexpected(), 0);  // the data file is on the kernel already
  }
  const QString stored = readText(kernel->folder() / "sessions" / "alice" / "silicon" / "input.inp");
  QCOMPARE(window->findChild<QPlainTextEdit*>("inputEdit")->toPlainText(), stored);
  QVERIFY(stored.contains("par a 5.43"));
  QTRY_COMPARE(int(history.size()), iterationsBefore + 1);
  QCOMPARE(int(history.last().size()), 1);
  waitForDownloads();
  endJob();
}

void JobRunTest::stopDropAndContinue() {
  sessionName = "stopped";
  start(QString::fromLatin1(kSlowScript), "line.xye");
  // A long run, stopped as soon as it has begun.
  {
    ModalAnswers answers({[](QWidget* w) {
      auto* d = qobject_cast<QInputDialog*>(w);
      d->setIntValue(1000);
      d->accept();
    }});
    action("&Iterate")->trigger();
  }
  QTRY_VERIFY_WITH_TIMEOUT(log().contains("Status\t=\t'Iteration started'"), 60000);
  action("Sto&p iter")->trigger();
  QVERIFY(action("&Iterate")->isEnabled());
  QVERIFY(!action("Sto&p iter")->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(QString::fromStdString(kernel->console()).count("Fitting Time") >= 1, 60000);
  QVERIFY(!log().contains("Minimization finished"));  // a stopped run skips its end
  iterate(2);
  waitForDownloads();
  const int stepsBefore = [] {
    int n = 0;
    for (const auto& i : history) n += int(i.size());
    return n;
  }();

  // The connection drops; Start job takes the session up again where it stood.
  const QString disconnects = "Socket disconnected !!";
  const int lostBefore = int(QString::fromStdString(kernel->console()).count(disconnects));
  window->findChild<Socket*>()->abort();
  QVERIFY(log().endsWith("Socket closed"));
  QVERIFY(!action("&Iterate")->isEnabled());
  QVERIFY(!action("&End job...")->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(QString::fromStdString(kernel->console()).count(disconnects) > lostBefore, 60000);
  {
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Yes)});
    action("S&tart job...")->trigger();
    QCOMPARE(answers.texts, QStringList{"Session already exists. Continue?"});
  }
  QVERIFY(action("&Iterate")->isEnabled());
  iterate(2);
  endJob();
  int steps = 0;
  for (const auto& i : history) steps += int(i.size());
  QVERIFY(steps > stepsBefore);
  // Nothing lost: the refined line, every step's parameters and curves.
  const QString refined = window->findChild<QPlainTextEdit*>("outputEdit")->toPlainText();
  // The least-squares line through the five points: a = 0.8 +/- sqrt(0.6) (normal equations).
  const QRegularExpressionMatch a =
      QRegularExpression("par a ([-+0-9.eE]+)/\\+ esd: ([-+0-9.eE]+) \\+/").match(refined);
  QVERIFY2(a.hasMatch(), qPrintable(refined));
  QVERIFY(std::fabs(a.captured(1).toDouble() - 0.8) < 1e-5);
  QVERIFY(std::fabs(a.captured(2).toDouble() - std::sqrt(0.6)) < 1e-5);
  for (const auto& iteration : history)
    for (const IterationStep& s : iteration) QCOMPARE(int(s.objects.size()), 1);
}

void JobRunTest::screenshots() {
  sessionName = "pictures";
  start(readText(fs::path(VARN_SOURCE_DIR) / "examples/silicon/si.inp"), "si.xye");
  auto* tabs = window->findChild<QTabWidget*>("mainTabs");
  // The docks keep the widths the window gave them: the pictures show them as a user finds them.
  saveScreenshot("job-script.png");
  iterate(2);
  waitForDownloads();
  tabs->setCurrentIndex(2);
  saveScreenshot("job-running-plots.png");
  tabs->setCurrentIndex(3);
  saveScreenshot("job-running-parameters.png");
  iterate(3);
  endJob();
  tabs->setCurrentIndex(1);
  saveScreenshot("job-ended-refined-script.png");
  tabs->setCurrentIndex(2);
  saveScreenshot("job-ended-plots.png");
  // The 111 line up close: a locked x range stays with its plot when the step is shown again.
  PlotScene* scene = window->findChild<PlotAlbum*>("objectsAlbum")->findScene("MinObj0");
  QVERIFY(scene);
  scene->xAxis.locked = true;
  scene->xAxis.min = 27.8;
  scene->xAxis.max = 29.2;
  QMetaObject::invokeMethod(window.get(), "onViewResiduals");
  saveScreenshot("job-ended-plots-111.png");
  auto* statistics = window->findChild<PlotAlbum*>("minimizationAlbum");
  statistics->findChild<QTabBar*>()->setCurrentIndex(int(statistics->sceneNames().indexOf("Rwp")));
  tabs->setCurrentIndex(3);
  saveScreenshot("job-ended-parameters-rwp.png");
}

QTEST_MAIN(JobRunTest)
#include "JobRun_test.moc"
