// The plot album: tabs and pages, active bracketing, removing plots, saving data and images.
#include "MenuAction.h"
#include "ModalAnswer.h"
#include "PlotAlbum.h"
#include "PlotCurve.h"
#include "PlotScene.h"
#include "PlotWidget.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Returns the file's bytes decoded as UTF-8. A file that cannot be opened gives the marker
// "<missing>" rather than an empty string, so a failed QCOMPARE shows plainly that the file was
// absent.
QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("<missing>");
  }
  return QString::fromUtf8(file.readAll());
}

// Adds one curve whose two points lie on the diagonal, (from, from) and (to, to), so both axes
// auto-scale to the same range. For example, addLine(scene, 3, 7) is expected to give x from 3 to
// 7 in setActiveBracketsChanges.
PlotCurve* addLine(PlotScene* scene, double from, double to) {
  PlotCurve* curve = scene->addCurve();
  curve->addPoint(from, from);
  curve->addPoint(to, to);
  return curve;
}

}  // namespace

// Qt Test runs init before each slot and cleanup after it, so every test starts with a new album
// that has no scenes.
class PlotAlbumTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void firstSceneIsShownAtOnce();
  void lockedRangesComeBackWithTheirTab_data();
  void lockedRangesComeBackWithTheirTab();
  void setActiveBracketsChanges();
  void clearScenesShowsTheEmptyPage();
  void removePlot_data();
  void removePlot();
  void saveDataWritesOneFilePerCurve();
  void saveDataReportsAFileItCannotWrite();
  void saveImageLoadsBackAtTheWidgetSize_data();
  void saveImageLoadsBackAtTheWidgetSize();
  void tabFilledWhileHiddenShowsItsLabel();
  void screenshots();

private:
  // Finds a context-menu entry by its full text, including the & mnemonic. The texts used below
  // must therefore match the menu entries exactly.
  QAction* action(const QString& text) const { return findAction(album->contextMenu(), text); }
  // Takes the first QTabBar found among the album's children; the tab checks assume the album has
  // just one.
  QTabBar* tabs() const { return album->findChild<QTabBar*>(); }
  // Index on the album's stacked widget. The tests expect 0 while there are no scenes (the empty
  // page) and 1 once a scene exists.
  int page() const { return album->findChild<QStackedWidget*>()->currentIndex(); }
  void chooseFolder(const QString& folder);

  // Held by unique_ptr so that cleanup can destroy the album and every scene parented to it
  // between tests.
  std::unique_ptr<PlotAlbum> album;
};

void PlotAlbumTest::init() {
  album = std::make_unique<PlotAlbum>();
  album->resize(520, 420);
  // Showing the album and waiting until it is exposed gives the widgets real geometry, which the
  // size checks and grabs depend on.
  album->show();
  QVERIFY(QTest::qWaitForWindowExposed(album.get()));
}

void PlotAlbumTest::cleanup() { album.reset(); }

void PlotAlbumTest::chooseFolder(const QString& folder) {
  // Arranges the answer to the next QFileDialog: point it at folder and accept. The tests call
  // this before triggering the action that opens the dialog.
  answerModal<QFileDialog>([folder](QFileDialog* dialog) {
    dialog->setDirectory(folder);
    static_cast<QDialog*>(dialog)->accept();  // the file dialog checks what was chosen
  });
}

void PlotAlbumTest::firstSceneIsShownAtOnce() {
  QCOMPARE(page(), 0);
  // The first scene switches from the empty page to page 1 and becomes the plotted scene at once.
  PlotScene* first = album->addScene(QStringLiteral("Chi2"));
  QCOMPARE(page(), 1);
  QCOMPARE(album->plotWidget()->scene(), first);
  PlotScene* second = album->addScene(QStringLiteral("Rwp"));
  // A second scene only adds a tab: the current tab and the plotted scene stay on the first.
  QCOMPARE(tabs()->currentIndex(), 0);
  QCOMPARE(album->plotWidget()->scene(), first);
  QCOMPARE(album->sceneNames(), (QStringList{"Chi2", "Rwp"}));
  QCOMPARE(album->findScene(QStringLiteral("Rwp")), second);
  // The name lookup is case-sensitive, so "rwp" does not find "Rwp".
  QCOMPARE(album->findScene(QStringLiteral("rwp")), nullptr);
  QCOMPARE(album->scene(1), second);
  // Indexes outside [0, count) on either side give nullptr rather than failing.
  QCOMPARE(album->scene(2), nullptr);
  QCOMPARE(album->scene(-1), nullptr);
  tabs()->setCurrentIndex(1);
  QCOMPARE(album->plotWidget()->scene(), second);
}

void PlotAlbumTest::tabFilledWhileHiddenShowsItsLabel() {
  // The album on a page behind another, as the main window's fit objects are while the script
  // is in front; it is filled twice the way a step is shown.
  QTabWidget pages;
  pages.resize(520, 420);
  pages.addTab(new QWidget, QStringLiteral("Input"));
  auto* hidden = new PlotAlbum;
  pages.addTab(hidden, QStringLiteral("Plots"));
  pages.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pages));
  // Each round clears and refills between setActive(0) and setActive(1), the same bracketing a
  // shown step uses, while the album's page is hidden.
  for (int shown = 0; shown < 2; ++shown) {
    hidden->setActive(0);
    hidden->clearScenes();
    addLine(hidden->addScene(QStringLiteral("MinObj0")), 0, 1);
    hidden->setActive(1);
  }
  pages.setCurrentIndex(1);
  QTabBar* bar = hidden->findChild<QTabBar*>();
  QTRY_VERIFY(bar->isVisible());
  // Flushes pending layout requests so the tab bar has its final geometry before its tab rectangle
  // is measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCOMPARE(bar->tabText(0), QString("MinObj0"));
  // The first tab must lie wholly inside the bar. On failure the message reports both heights.
  QVERIFY2(bar->rect().contains(bar->tabRect(0)),
           qPrintable(QString("tab bar %1 px high, its tab %2").arg(bar->height()).arg(bar->tabRect(0).height())));
}

void PlotAlbumTest::lockedRangesComeBackWithTheirTab_data() {
  QTest::addColumn<bool>("zoom");  // else only x is locked, from the menu
  QTest::newRow("zoomed") << true;
  QTest::newRow("x locked") << false;
}

// Each tab keeps its own axis state, and that state is restored when the tab is shown again.
void PlotAlbumTest::lockedRangesComeBackWithTheirTab() {
  QFETCH(bool, zoom);
  PlotScene* first = album->addScene(QStringLiteral("a"));
  addLine(first, 0, 10);
  addLine(album->addScene(QStringLiteral("b")), 100, 200);
  if (zoom) {
    // The two corners (2, 3) and (4, 1) are read in either order: the checks below expect x [2, 4]
    // and y [1, 3], with both axes locked.
    album->onPickRange(2, 3, 4, 1);
  } else {
    action(QStringLiteral("Lock &X range"))->setChecked(true);
  }
  // Scene "b" has no lock of its own. Showing it unchecks Lock X, and its x axis is auto-scaled
  // from its data, starting at 100.
  tabs()->setCurrentIndex(1);
  QCOMPARE(action(QStringLiteral("Lock &X range"))->isChecked(), false);
  QCOMPARE(album->plotWidget()->axis(Plot::XAxis).min, 100.0);
  // The point (50, 50) reaches scene "a" while it is hidden. On return, only axes that are not
  // locked take it in.
  first->curves[0]->addPoint(50, 50);  // changes a scene that is not shown
  tabs()->setCurrentIndex(0);
  const AxisState& x = album->plotWidget()->axis(Plot::XAxis);
  const AxisState& y = album->plotWidget()->axis(Plot::YAxis);
  QCOMPARE(action(QStringLiteral("Lock &X range"))->isChecked(), true);
  // Only the rubber-band zoom locks y as well. The menu case locks x alone, so y is rescaled to
  // [0, 50].
  QCOMPARE(action(QStringLiteral("Lock &Y range"))->isChecked(), zoom);
  QCOMPARE(x.locked, true);
  QCOMPARE(x.min, zoom ? 2.0 : 0.0);
  QCOMPARE(x.max, zoom ? 4.0 : 10.0);
  QCOMPARE(y.min, zoom ? 1.0 : 0.0);
  QCOMPARE(y.max, zoom ? 3.0 : 50.0);  // an unlocked axis takes in the new point
}

void PlotAlbumTest::setActiveBracketsChanges() {
  PlotWidget* plot = album->plotWidget();
  // A pixmap's cacheKey changes when its contents change, so an unchanged key shows that nothing
  // was redrawn.
  const qint64 before = plot->pixmap().cacheKey();
  // While the album is inactive, a new scene is neither handed to the plot nor drawn. setActive(1)
  // then shows it, redraws, and scales x to [3, 7].
  album->setActive(0);
  PlotScene* scene = album->addScene(QStringLiteral("fit"));
  addLine(scene, 3, 7);
  QCOMPARE(plot->scene(), nullptr);
  QCOMPARE(plot->pixmap().cacheKey(), before);
  album->setActive(1);
  QCOMPARE(plot->scene(), scene);
  QVERIFY(plot->pixmap().cacheKey() != before);
  QCOMPARE(plot->axis(Plot::XAxis).min, 3.0);
  QCOMPARE(plot->axis(Plot::XAxis).max, 7.0);
}

void PlotAlbumTest::clearScenesShowsTheEmptyPage() {
  // A QPointer becomes null when the object it watches is deleted. This is how the test shows that
  // clearScenes deletes the scene.
  QPointer<PlotScene> scene = album->addScene(QStringLiteral("fit"));
  addLine(scene, 3, 7);
  album->clearScenes();
  QVERIFY(scene.isNull());
  QCOMPARE(page(), 0);
  QCOMPARE(tabs()->count(), 0);
  QCOMPARE(album->plotWidget()->curves().size(), std::size_t(0));
  // With no curves left, the x axis falls back to a maximum of 1.0.
  QCOMPARE(album->plotWidget()->axis(Plot::XAxis).max, 1.0);
}

void PlotAlbumTest::removePlot_data() {
  QTest::addColumn<bool>("closable");
  QTest::addColumn<int>("plots");
  QTest::addColumn<int>("current");
  QTest::addColumn<QStringList>("left");

  // Columns are: whether plots are closable, how many scenes to create, the tab selected before
  // removing, and the names expected to remain. Scene i is named "p" followed by i.
  QTest::newRow("first of three") << true << 3 << 0 << QStringList{"p1", "p2"};
  QTest::newRow("last of three") << true << 3 << 2 << QStringList{"p0", "p1"};
  QTest::newRow("the only one") << true << 1 << 0 << QStringList{};
  // When not closable, the action is hidden. Triggering it anyway removes nothing and leaves the
  // selected tab where it was.
  QTest::newRow("not closable") << false << 3 << 0 << QStringList{"p0", "p1", "p2"};
}

void PlotAlbumTest::removePlot() {
  QFETCH(bool, closable);
  QFETCH(int, plots);
  QFETCH(int, current);
  QFETCH(QStringList, left);
  album->setClosable(closable);
  QCOMPARE(action(QStringLiteral("&Remove plot"))->isVisible(), closable);
  // The test requires this icon to be present in the compiled-in resources.
  QVERIFY(QFile::exists(QStringLiteral(":/icons/ledred.png")));
  for (int i = 0; i < plots; ++i) {
    addLine(album->addScene(QStringLiteral("p%1").arg(i)), i, i + 1);
  }
  tabs()->setCurrentIndex(current);
  PlotScene* removed = album->scene(current);
  // Removes the scene on the current tab. The removed pointer is kept so it can be checked
  // afterwards.
  action(QStringLiteral("&Remove plot"))->trigger();
  QCOMPARE(album->sceneNames(), left);
  // Removing the last scene returns the album to the empty page with no scene plotted.
  if (left.isEmpty()) {
    QCOMPARE(page(), 0);
    QCOMPARE(album->plotWidget()->scene(), nullptr);
    return;
  }
  // After a removal the first tab is selected, and the plot shows that scene's curves.
  QCOMPARE(tabs()->currentIndex(), closable ? 0 : current);
  QCOMPARE(album->plotWidget()->scene(), album->findScene(left.first()));
  QCOMPARE(album->plotWidget()->curves(), album->findScene(left.first())->curves);
  if (closable) {
    QCOMPARE(album->findScene(removed->name), nullptr);
    QCOMPARE(removed->parent(), album.get());  // kept until the album goes
  }
}

// %g in the C locale: 6 significant digits, exponent from 1e-5 down and 1e6 up.
void PlotAlbumTest::saveDataWritesOneFilePerCurve() {
  // Worked values with six significant digits. 1234567 is written as 1.23457e+06 and 1e-7 as
  // 1e-07. -0.000123456789 has exponent -4, so it stays fixed as -0.000123457. 123456789 becomes
  // 1.23457e+08.
  PlotScene* scene = album->addScene(QStringLiteral("fit"));
  PlotCurve* alpha = scene->addCurve();
  alpha->name = QStringLiteral("alpha");
  const double x[] = {1, 0.5, 1234567};
  const double y[] = {2, 1e-7, -0.000123456789};
  alpha->setData(x, y, 3);
  PlotCurve* beta = scene->addCurve();
  // The slash in the curve name is written as an underscore in the file name, obs_calc.dat.
  beta->name = QStringLiteral("obs/calc");
  beta->addPoint(3, -4);
  // A curve left unnamed is saved as data_2.dat; 2 is its index in the scene.
  scene->addCurve()->addPoint(1e6, 123456789);

  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  chooseFolder(folder.path());
  action(QStringLiteral("Save &data"))->trigger();
  QCOMPARE(readAll(folder.filePath(QStringLiteral("alpha.dat"))),
           QStringLiteral("1\t2\n0.5\t1e-07\n1.23457e+06\t-0.000123457\n"));
  QCOMPARE(readAll(folder.filePath(QStringLiteral("obs_calc.dat"))), QStringLiteral("3\t-4\n"));
  QCOMPARE(readAll(folder.filePath(QStringLiteral("data_2.dat"))), QStringLiteral("1e+06\t1.23457e+08\n"));
  // Exactly three files are written, one per curve, and nothing else.
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);
}

// A directory stands where the first file should go: the user is told, and no later curve
// is written.
void PlotAlbumTest::saveDataReportsAFileItCannotWrite() {
  PlotScene* scene = album->addScene(QStringLiteral("fit"));
  PlotCurve* first = scene->addCurve();
  first->name = QStringLiteral("first");
  first->addPoint(1, 2);
  PlotCurve* second = scene->addCurve();
  second->name = QStringLiteral("second");
  second->addPoint(3, 4);
  QTemporaryDir folder;
  // A directory named first.dat occupies the path where the first curve's file would go.
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("first.dat")));

  QString title;
  QString text;
  // The message-box answer is only set up inside the file-dialog handler. It therefore catches the
  // error box that follows the folder choice.
  answerModal<QFileDialog>([&](QFileDialog* dialog) {
    dialog->setDirectory(folder.path());
    static_cast<QDialog*>(dialog)->accept();  // the file dialog checks what was chosen
    answerModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    });
  });
  // Calls the slot directly instead of triggering the menu action; the dialogs are answered in the
  // same way.
  album->onSaveData();
  QCOMPARE(title, QStringLiteral("Error"));
  QCOMPARE(text, QStringLiteral("Could not open '%1/first.dat' for writing").arg(folder.path()));
  // No second.dat exists, because saving stops at the first file it cannot open.
  QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("second.dat"))));
}

void PlotAlbumTest::saveImageLoadsBackAtTheWidgetSize_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("written");

  // Columns are: the name typed into the dialog, the chosen filter, and the file expected on disk.
  QTest::newRow("bmp") << "plot.bmp" << "BMP image (*.bmp)" << "plot.bmp";
  QTest::newRow("jpeg") << "plot.jpeg" << "JPEG image (*.jpg *.jpeg)" << "plot.jpeg";
  QTest::newRow("png") << "plot.png" << "PNG image (*.png)" << "plot.png";
  // A name typed without a suffix gets .png from the chosen PNG filter.
  QTest::newRow("no suffix, PNG chosen") << "plot" << "PNG image (*.png)" << "plot.png";
}

void PlotAlbumTest::saveImageLoadsBackAtTheWidgetSize() {
  QFETCH(QString, typed);
  QFETCH(QString, filter);
  QFETCH(QString, written);
  addLine(album->addScene(QStringLiteral("fit")), 0, 1);
  QTemporaryDir folder;
  QString title;
  answerModal<QFileDialog>([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    dialog->setDirectory(folder.path());
    dialog->selectNameFilter(filter);
    // Selects the file by its full path inside the temporary folder.
    dialog->selectFile(folder.filePath(typed));
    static_cast<QDialog*>(dialog)->accept();  // the file dialog checks what was chosen
  });
  action(QStringLiteral("Save &image"))->trigger();
  QCOMPARE(title, QStringLiteral("Save image"));
  const QImage image(folder.filePath(written));
  QVERIFY(!image.isNull());
  // The saved image is checked by size only: it must match the plot widget's size in pixels.
  QCOMPARE(image.size(), album->plotWidget()->size());
}

// Pictures for a person to look at: a diffraction pattern, its fit and their difference.
void PlotAlbumTest::screenshots() {
  // Pictures go to a plot folder under VARN_TEST_OUTPUT_DIR, which is created if absent.
  const QString outDir = QStringLiteral(VARN_TEST_OUTPUT_DIR "/plot");
  QVERIFY(QDir().mkpath(outDir));
  album->resize(900, 560);
  // Drawing is held off while both scenes are filled. setActive(1) below shows the result.
  album->setActive(0);
  for (bool logarithmic : {false, true}) {
    PlotScene* scene = album->addScene(logarithmic ? QStringLiteral("Pattern (log)") : QStringLiteral("Pattern"));
    PlotCurve* data = scene->addCurve();
    data->name = QStringLiteral("data");
    data->lineStyle = 0;
    data->symbol = 1;
    data->symbolSize = 4;
    data->colour = QColor(30, 60, 170);
    PlotCurve* fit = scene->addCurve();
    fit->name = QStringLiteral("fit");
    fit->colour = QColor(200, 30, 30);
    PlotCurve* residual = scene->addCurve();
    residual->name = QStringLiteral("residual");
    residual->colour = QColor(20, 140, 60);
    residual->width = 1;
    const double centres[] = {28.4, 47.3, 56.1, 69.1, 76.4};
    const double heights[] = {1000, 620, 380, 95, 140};
    std::mt19937 generator(7);  // the same pictures on every run
    std::normal_distribution<double> noise;
    for (int step = 0; step <= 600; ++step) {
      // The range 20 to 80 in steps of 0.1 gives 601 points per curve.
      const double twoTheta = 20 + 0.1 * step;
      // The model is a sloping background, 56 at 20 and 40 at 80, plus five peaks of the form h /
      // (1 + u²) with a half width of 0.25. At a centre u is 0, so the full height is added, for
      // example 1000 at 28.4.
      double model = 40 + 0.2 * (80 - twoTheta);
      for (int k = 0; k < 5; ++k) {
        const double u = (twoTheta - centres[k]) / 0.25;
        model += heights[k] / (1 + u * u);
      }
      // The noise has a standard deviation of sqrt(model), so larger counts scatter more.
      const double observed = model + std::sqrt(model) * noise(generator);
      data->addPoint(twoTheta, observed);
      fit->addPoint(twoTheta, model);
      // On the log scale the residual is weighted and lifted, so that it stays positive.
      residual->addPoint(twoTheta, logarithmic ? 6 + (observed - model) / std::sqrt(model) : observed - model - 100);
    }
    if (logarithmic) {
      // Shows the second scene so that the Log Y action applies to it. The check at tab 1 then
      // finds scale 1.
      album->onViewScene(1);
      action(QStringLiteral("L&og Y"))->setChecked(true);
    }
  }
  album->setActive(1);
  tabs()->setCurrentIndex(0);
  QCoreApplication::sendPostedEvents();  // lay the album out at its new size before grabbing
  QVERIFY(album->grab().save(outDir + QStringLiteral("/album_linear.png")));
  tabs()->setCurrentIndex(1);
  QCOMPARE(album->plotWidget()->axis(Plot::YAxis).scale, 1);
  QVERIFY(album->grab().save(outDir + QStringLiteral("/album_logarithmic.png")));

  // A rubber band being dragged over the first peak, then the zoom it gives.
  tabs()->setCurrentIndex(0);
  PlotWidget* plot = album->plotWidget();
  // Drag corners in plot-widget pixels. The end point lies 60 pixels above the plot's bottom edge.
  const QPoint from(120, 40);
  const QPoint to(200, plot->height() - 60);
  // The mouse is pressed and moved but not yet released, so the grab captures the band while it is
  // being dragged.
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(plot, to);
  QVERIFY(album->grab().save(outDir + QStringLiteral("/album_dragging.png")));
  QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
  // Releasing the mouse zooms and locks the x axis.
  QVERIFY(plot->axis(Plot::XAxis).locked);
  QVERIFY(album->grab().save(outDir + QStringLiteral("/album_zoomed.png")));
}

QTEST_MAIN(PlotAlbumTest)
#include "PlotAlbum_test.moc"
