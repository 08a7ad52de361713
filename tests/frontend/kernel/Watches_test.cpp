// Watches following a real fit from the desktop: the front end's job client runs a quadratic
// against the real kernel; watches made while the job runs are drawn over the history so far and
// grow with every parameter block after it. The curves are checked against the steps' values,
// and the watch album is saved as a picture.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gsl/gsl_randist.h>

#include "CKernelProcess.h"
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

// y = 1 + 0.5 x + 0.02 x^2 with a little noise, x = 0..9, unit weights.
const char* const kData =
    "0 1.05 1\n1 1.48 1\n2 2.11 1\n3 2.66 1\n4 3.29 1\n5 4.02 1\n6 4.69 1\n7 5.51 1\n8 6.27 1\n9 7.13 1\n";

// The fit refines ax, bx, cx; the other watched parameters follow them through expressions, so
// every watch changes from block to block.
const char* const kScript =
    "par ax 0\n"
    "par bx 1\n"
    "par cx 0\n"
    "par !k 3\n"
    "par mu := 20 + 10*bx;\n"
    "par size := 10 + 4*ax;\n"
    "par M := 2 + bx;\n"
    "par !S 0.4\n"
    "par !U 0.004\n"
    "par !V -0.002\n"
    "par W := 0.002 + 0.5*cx*cx;\n"
    "par !ea 0.4\n"
    "par eb := 0.004 + 0.001*bx;\n"
    "par !ec -0.00001\n"
    "loadData(\"quad.xye\", TestPoly(ax, bx, cx))\n";

const QStringList kFunctionWatches = {"CagliotiFWHM(U,V,W,ea,eb,ec)", "CagliotiEta(U,V,W,ea,eb,ec)",
                                      "Polynomial(ax,bx,cx)", "Lognormal(M,S)", "Gamma(mu,k)", "Delta(size)"};

double value(const Torv::ParametersVector& params, const char* name) {
  for (const Parameter& p : params)
    if (p.name == QLatin1String(name)) return p.value;
  return std::nan("");
}

int occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

}  // namespace

class WatchesTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void functionWatchesFollowTheJob();
  void parameterWatchFollowsTheJob();
  void screenshots();

private:
  QAction* action(const QString& text) { return windowAction(*window, text); }
  QString log() const { return kernelLog(*window); }
  int parameterBlocks() const { return occurrences(log(), "\tParams\t=\t"); }
  PlotAlbum* album(const char* name) { return window->findChild<PlotAlbum*>(name); }
  // A watch made from the menu, as a user types its names.
  void watch(const QString& actionText, const QString& names) {
    ModalAnswers modal({[names](QWidget* w) {
      if (auto* d = qobject_cast<QInputDialog*>(w)) {
        d->setTextValue(names);
        d->accept();
      }
    }});
    QAction* a = action(actionText);
    QVERIFY2(a && a->isEnabled(), qPrintable(actionText));
    a->trigger();
    QCOMPARE(modal.unanswered(), 0);
  }
  void iterate(int n) {
    const int runsBefore = occurrences(log(), "Status\t=\t'Minimization finished'");
    ModalAnswers modal({[n](QWidget* w) {
      if (auto* d = qobject_cast<QInputDialog*>(w)) {
        d->setIntValue(n);
        d->accept();
      }
    }});
    action("&Iterate")->trigger();
    QCOMPARE(modal.unanswered(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(occurrences(log(), "Status\t=\t'Minimization finished'") > runsBefore, 120000);
  }

  std::unique_ptr<CKernelProcess> kernel;
  std::unique_ptr<MainWnd> window;
  QTemporaryDir dir;
  // Per function watch: curves drawn over the history when it was made; parameter blocks after.
  int curvesAtCreation = 0;
  int blocksAtCreation = 0;
  int pointsAtCreation = 0;
};

void WatchesTest::initTestCase() {
  for (const fs::path& p : {fs::path(VARN_BIN_DIR) / "Varn2", fs::path(VARN_PLUGIN_DIR) / "TextImport.so",
                            fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so"})
    if (!fs::exists(p)) QSKIP("the kernel or its modules are not part of this build");
  registerHistoryTypes();
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "quad.xye") << kData;
  KernelOptions options;
  options.pluginDir = linkModules(
      root, {fs::path(VARN_PLUGIN_DIR) / "TextImport.so", fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so"});
  kernel = std::make_unique<CKernelProcess>(options);
  QVERIFY2(kernel->start(), kernel->console().c_str());

  QDir::setCurrent(dir.path());
  kernelLogin = KernelLogin{"127.0.0.1", kernel->port(), "alice", "secret", false};
  sessionName = "watches";
  history.clear();
  window = std::make_unique<MainWnd>();
  window->resize(1100, 800);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));

  // Start job; the kernel's request for the data file is answered in the file dialog.
  window->findChild<QPlainTextEdit*>("inputEdit")->setPlainText(kScript);
  {
    ModalAnswers answers({ModalAnswers::chooseFile(QString::fromStdString((root / "data" / "quad.xye").string()))});
    action("S&tart job...")->setEnabled(true);  // Session... would enable it
    action("S&tart job...")->trigger();
    QCOMPARE(answers.unanswered(), 0);
  }
  QTRY_VERIFY(!history.isEmpty() && !history[0].isEmpty() && !history[0][0].params.isEmpty());
  iterate(1);

  // Watches made while the job runs: drawn over the history so far.
  blocksAtCreation = parameterBlocks();
  watch("Watch &Caglioti", "U,V,W,ea,eb,ec");
  watch("Watch &polynomial", "ax,bx,cx");
  watch("Watch &lognormal", "M,S");
  watch("Watch &gamma", "mu,k");
  watch("Watch &delta", "size");
  watch("Watch &parameter", "cx");
  QCOMPARE(album("functionsAlbum")->sceneNames(), kFunctionWatches);
  QCOMPARE(album("parametersAlbum")->sceneNames(), QStringList{"cx"});
  for (const auto& iteration : history)
    for (const IterationStep& s : iteration) curvesAtCreation += s.params.isEmpty() ? 0 : 1;
  QVERIFY(curvesAtCreation >= 2);
  pointsAtCreation = curvesAtCreation;

  iterate(2);
  iterate(1);
  QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<GetData*>().isEmpty(), 60000);
  QVERIFY(parameterBlocks() > blocksAtCreation);
  // The fit moved the coefficients away from the start.
  QVERIFY(std::abs(value(history.last().last().params, "cx")) > 0.01);
}

void WatchesTest::cleanupTestCase() {
  window.reset();
  history.clear();
}

void WatchesTest::functionWatchesFollowTheJob() {
  PlotAlbum* functions = album("functionsAlbum");
  // One curve per step that had its parameters when the watch was made, then one per block.
  const int n = curvesAtCreation + parameterBlocks() - blocksAtCreation;
  for (const QString& name : kFunctionWatches) {
    const PlotScene* scene = functions->findScene(name);
    QCOMPARE(int(scene->curves.size()), n);
    QCOMPARE(scene->curves.back()->colour, QColor(255, 0, 0));
    QCOMPARE(scene->curves.front()->colour, QColor(255 / n, 0, 0));
  }

  // The first curve is the job's first step, the last one its last step.
  const Torv::ParametersVector* steps[] = {&history.first().first().params, &history.last().last().params};
  for (int end = 0; end < 2; ++end) {
    const Torv::ParametersVector& p = *steps[end];
    const auto curve = [&](const char* name) {
      const PlotScene* s = functions->findScene(name);
      return end == 0 ? s->curves.front() : s->curves.back();
    };
    QCOMPARE(curve("Polynomial(ax,bx,cx)")->points[10].y(),
             value(p, "ax") + 10 * value(p, "bx") + 100 * value(p, "cx"));
    // The width at 2theta = 0 is sqrt(W); eta at 2theta = 0 is ea.
    QCOMPARE(curve("CagliotiFWHM(U,V,W,ea,eb,ec)")->points[0].y(), std::sqrt(value(p, "W")));
    QCOMPARE(curve("CagliotiEta(U,V,W,ea,eb,ec)")->points[0].y(), value(p, "ea"));
    // Densities against GSL's: the gamma watch takes mean and shape, GSL shape and scale.
    const QPointF g = curve("Gamma(mu,k)")->points[20];
    QVERIFY(std::abs(g.y() - gsl_ran_gamma_pdf(g.x(), value(p, "k"), value(p, "mu") / value(p, "k"))) < 1e-9);
    const QPointF l = curve("Lognormal(M,S)")->points[20];
    QVERIFY(std::abs(l.y() - gsl_ran_lognormal_pdf(l.x(), value(p, "M"), value(p, "S"))) < 1e-9);
    QCOMPARE(curve("Delta(size)")->points, (std::vector<QPointF>{{value(p, "size"), 0}, {value(p, "size"), 1}}));
  }
}

void WatchesTest::parameterWatchFollowsTheJob() {
  const PlotCurve* curve = album("parametersAlbum")->findScene("cx")->curves.front();
  QCOMPARE(int(curve->points.size()), pointsAtCreation + parameterBlocks() - blocksAtCreation);
  // Points drawn at creation stand at their iteration; later ones at the job's current one.
  QCOMPARE(curve->points.front(), QPointF(0, value(history[0][0].params, "cx")));
  QCOMPARE(curve->points.back(), QPointF(history.size() - 1, value(history.last().last().params, "cx")));
  for (std::size_t i = 1; i < curve->points.size(); ++i) QVERIFY(curve->points[i].x() >= curve->points[i - 1].x());
}

void WatchesTest::screenshots() {
  window->findChild<QDockWidget*>("functionsDock")->raise();
  PlotAlbum* functions = album("functionsAlbum");
  QTabBar* tabs = functions->findChild<QTabBar*>();  // the tab a user clicks
  tabs->setCurrentIndex(int(kFunctionWatches.indexOf("Polynomial(ax,bx,cx)")));
  QTest::qWait(50);  // lets the layout settle before the grab
  const QString folder = QString(VARN_TEST_OUTPUT_DIR) + "/screenshots";
  QVERIFY(QDir().mkpath(folder));
  const QImage image = window->grab().toImage();
  QVERIFY(!image.isNull());
  QVERIFY(image.save(folder + "/watch-album.png"));
  tabs->setCurrentIndex(int(kFunctionWatches.indexOf("Gamma(mu,k)")));
  QTest::qWait(50);
  QVERIFY(functions->grab().toImage().save(folder + "/watch-album-gamma.png"));
}

QTEST_MAIN(WatchesTest)
#include "Watches_test.moc"
