// Watches following a real fit: the real kernel refines a quadratic through the job client, each
// parameter block goes into the history and the watches grow with it; the curves drawn are
// checked against the refined values, and the watch album is saved as a picture.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QDir>
#include <QDockWidget>
#include <QInputDialog>
#include <QTabBar>
#include <QTest>

#include <gsl/gsl_randist.h>

#include "CJobClient.h"
#include "CKernelProcess.h"
#include "History.h"
#include "KernelJobLogin.h"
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

}  // namespace

class WatchesTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void functionWatchesFollowTheJob();
  void parameterWatchOverTheJob();
  void screenshots();

private:
  PlotAlbum* album(const char* name) { return window->findChild<PlotAlbum*>(name); }
  void watch(void (MainWnd::*slot)(), const QString& text) {
    ModalAnswers modal({[text](QWidget* w) {
      if (auto* d = qobject_cast<QInputDialog*>(w)) {
        d->setTextValue(text);
        d->accept();
      }
    }});
    (window.get()->*slot)();
    QCOMPARE(modal.unanswered(), 0);
  }
  // Every parameter block of the job, in order.
  QList<Torv::ParametersVector> blocks;
  std::unique_ptr<MainWnd> window;
  fs::path root;
};

void WatchesTest::initTestCase() {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2") || !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so") ||
      !fs::exists(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so"))
    QSKIP("the kernel or its modules are not part of this build");

  std::string pattern = (fs::temp_directory_path() / "torv-watches-XXXXXX").string();
  root = ::mkdtemp(pattern.data());
  fs::create_directories(root / "plugins");
  fs::create_directories(root / "data");
  fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "TextImport.so", root / "plugins" / "TextImport.so");
  fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so", root / "plugins" / "TestPoly.so");
  std::ofstream(root / "data" / "quad.xye") << kData;

  KernelOptions options;
  options.pluginDir = (root / "plugins").string();
  CKernelProcess kernel(options);
  QVERIFY2(kernel.start(), kernel.console().c_str());

  history.clear();
  window = std::make_unique<MainWnd>();
  window->resize(1000, 700);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  // Function watches made before the job: they start empty and grow with each block.
  watch(&MainWnd::onWatchCaglioti, "U,V,W,ea,eb,ec");
  watch(&MainWnd::onWatchPolynomial, "ax,bx,cx");
  watch(&MainWnd::onWatchLognormal, "M,S");
  watch(&MainWnd::onWatchGamma, "mu,k");
  watch(&MainWnd::onWatchDelta, "size");
  QCOMPARE(album("functionsAlbum")->sceneNames(), kFunctionWatches);

  // Each parameter block becomes a step of the history, one iteration per run, and the watches
  // are extended right after it, as the job client does.
  int run = 0;
  CJobClient job(loginFor(kernel, "watches"));
  job.onEvent = [&](const JobEvent& e) {
    if (e.kind != JobEvent::parameters) return;
    Torv::ParametersVector params;
    for (const ClientParameter& p : e.params)
      params.append(Parameter{QString::fromStdString(p.name), p.value, p.lowerLimit, p.upperLimit, p.deviation,
                              static_cast<unsigned char>(p.flagged)});
    blocks.append(params);
    while (history.size() <= run) history.append(QVector<IterationStep>());
    history[run].append(IterationStep{params, {}});
    window->updateWatches();
  };
  QVERIFY(job.open());
  QVERIFY2(job.sendScript(std::string(kScript), root / "data"), job.errorLine().c_str());
  for (run = 1; run <= 3; ++run) QVERIFY(job.command(1));
  QVERIFY(job.command(-1));
  QVERIFY2(blocks.size() >= 3, qPrintable(QString::number(blocks.size())));
  // The fit moved the coefficients away from the start.
  QVERIFY(std::abs(value(blocks.last(), "cx")) > 0.01);
}

void WatchesTest::cleanupTestCase() {
  window.reset();
  history.clear();
  if (!root.empty()) fs::remove_all(root);
}

void WatchesTest::functionWatchesFollowTheJob() {
  PlotAlbum* functions = album("functionsAlbum");
  const int n = int(blocks.size());
  for (const QString& name : kFunctionWatches) {
    const PlotScene* scene = functions->findScene(name);
    QCOMPARE(int(scene->curves.size()), n);
    QCOMPARE(scene->curves.back()->colour, QColor(255, 0, 0));
    QCOMPARE(scene->curves.front()->colour, QColor(255 / n, 0, 0));
  }

  for (int b = 0; b < n; ++b) {
    const Torv::ParametersVector& p = blocks[b];
    const auto curve = [&](const char* name) { return functions->findScene(name)->curves[std::size_t(b)]; };
    // Polynomial at x = 10.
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

void WatchesTest::parameterWatchOverTheJob() {
  watch(&MainWnd::onWatchParameter, "cx");
  const PlotScene* scene = album("parametersAlbum")->findScene("cx");
  QVERIFY(scene);
  std::vector<QPointF> expected;
  for (int i = 0; i < history.size(); ++i)
    for (const IterationStep& s : history[i]) expected.emplace_back(i, value(s.params, "cx"));
  QCOMPARE(int(expected.size()), int(blocks.size()));
  QCOMPARE(scene->curves.front()->points, expected);
}

void WatchesTest::screenshots() {
  window->findChild<QDockWidget*>("functionsDock")->raise();
  PlotAlbum* functions = album("functionsAlbum");
  // The tab a user clicks.
  QTabBar* tabs = functions->findChild<QTabBar*>();
  tabs->setCurrentIndex(int(kFunctionWatches.indexOf("Polynomial(ax,bx,cx)")));
  QTest::qWait(50);  // lets the layout settle before the grab
  const QString folder = QString(VARN_TEST_OUTPUT_DIR) + "/screenshots";
  QVERIFY(QDir().mkpath(folder));
  const QImage image = window->grab().toImage();
  QVERIFY(!image.isNull());
  QVERIFY(image.save(folder + "/watch-album.png"));
  tabs->setCurrentIndex(0);
  QTest::qWait(50);
  QVERIFY(functions->grab().toImage().save(folder + "/watch-album-caglioti.png"));
}

QTEST_MAIN(WatchesTest)
#include "Watches_test.moc"
