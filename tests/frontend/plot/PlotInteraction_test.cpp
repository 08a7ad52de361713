// Mouse gestures on an album's plot and the album's scale commands.
#include "MenuAction.h"
#include "ModalAnswer.h"
#include "PlotAlbum.h"
#include "PlotCurve.h"
#include "PlotScene.h"
#include "PlotWidget.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The value under a pixel, from the inverse of the linear mapping: the plot area starts 60
// pixels from the left and 30 from the bottom and spans width - 70 by height - 40 pixels.
double valueAtX(const QWidget* w, int px, double lo, double hi) { return lo + (px - 60) / ((w->width() - 70) / (hi - lo)); }
// Pixel rows grow downward, and the area's bottom row is height - 30, which maps to lo. For
// example, with height - 40 = 300 pixels for [0, 20], the row height - 330 maps to 20.
double valueAtY(const QWidget* w, int py, double lo, double hi) {
  return lo + (w->height() - 1 - 29 - py) / ((w->height() - 40) / (hi - lo));
}

// Relative tolerance of 1e-9 times |b|, with an absolute tolerance of 1e-9 when |b| is below 1.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

}  // namespace

// Every test starts with one shown scene and one curve, and gestures are sent to the album's plot
// widget.
class PlotInteractionTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void rubberBandZooms_data();
  void rubberBandZooms();
  void toolTipShowsCoordinates_data();
  void toolTipShowsCoordinates();
  void resetAfterZoom_data();
  void resetAfterZoom();
  void logScale_data();
  void logScale();
  void doubleClickOnAxisOpensRange_data();
  void doubleClickOnAxisOpensRange();
  void pickRangeOffStopsRubberBands();

private:
  QAction* action(const QString& text) const { return findAction(album->contextMenu(), text); }
  void drag(QPoint from, QPoint to);

  std::unique_ptr<PlotAlbum> album;
  // Both pointers are set in init. They point into the album, so they are only valid until cleanup
  // destroys it.
  PlotWidget* plot = nullptr;
  PlotCurve* curve = nullptr;
};

// A line from (0, 0) to (10, 20) in six points: auto-scaled to x [0, 10], y [0, 20].
void PlotInteractionTest::init() {
  album = std::make_unique<PlotAlbum>();
  album->resize(520, 420);
  album->show();
  QVERIFY(QTest::qWaitForWindowExposed(album.get()));
  curve = album->addScene(QStringLiteral("fit"))->addCurve();
  for (int i = 0; i <= 5; ++i) {
    // Points (0, 0), (2, 4), … (10, 20), with y equal to 2x.
    curve->addPoint(2 * i, 4 * i);
  }
  QCoreApplication::sendPostedEvents();  // the layouts give the shown plot its final size
  plot = album->plotWidget();
  // The plot is shorter than the album because the tab bar sits above it. Mouse positions below
  // are relative to the plot widget.
  QVERIFY(plot->height() < album->height());  // below the tab bar
  QCOMPARE(plot->axis(Plot::XAxis).max, 10.0);
  QCOMPARE(plot->axis(Plot::YAxis).max, 20.0);
}

void PlotInteractionTest::cleanup() { album.reset(); }

// Press, a move to the midpoint, a move to the end, then release: the drag arrives in steps as the
// mouse events of a hand-made drag would.
void PlotInteractionTest::drag(QPoint from, QPoint to) {
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(plot, (from + to) / 2);
  QTest::mouseMove(plot, to);
  QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
}

void PlotInteractionTest::rubberBandZooms_data() {
  QTest::addColumn<QPoint>("from");
  QTest::addColumn<QPoint>("to");
  QTest::addColumn<bool>("zooms");

  // Both drag directions must give the same zoom. The check takes the rectangle's edges with min
  // and max.
  QTest::newRow("down and right") << QPoint(100, 60) << QPoint(250, 200) << true;
  QTest::newRow("up and left") << QPoint(250, 200) << QPoint(100, 60) << true;
  // A band with no width or no height neither zooms nor locks: the ranges stay [0, 10] and [0,
  // 20].
  QTest::newRow("click without moving") << QPoint(150, 150) << QPoint(150, 150) << false;
  QTest::newRow("flat band") << QPoint(100, 150) << QPoint(250, 150) << false;
}

void PlotInteractionTest::rubberBandZooms() {
  QFETCH(QPoint, from);
  QFETCH(QPoint, to);
  QFETCH(bool, zooms);
  drag(from, to);
  const AxisState& x = plot->axis(Plot::XAxis);
  const AxisState& y = plot->axis(Plot::YAxis);
  QCOMPARE(x.locked, zooms);
  QCOMPARE(y.locked, zooms);
  QCOMPARE(action(QStringLiteral("Lock &X range"))->isChecked(), zooms);
  QCOMPARE(action(QStringLiteral("Lock &Y range"))->isChecked(), zooms);
  if (!zooms) {
    QCOMPARE(x.min, 0.0);
    QCOMPARE(x.max, 10.0);
    QCOMPARE(y.max, 20.0);
    return;
  }
  const int left = std::min(from.x(), to.x());
  const int right = std::max(from.x(), to.x());
  const int top = std::min(from.y(), to.y());
  const int bottom = std::max(from.y(), to.y());
  QVERIFY(near(x.min, valueAtX(plot, left, 0, 10)));
  QVERIFY(near(x.max, valueAtX(plot, right, 0, 10)));
  // The bottom edge maps to y.min and the top edge to y.max, because values grow upward.
  QVERIFY(near(y.min, valueAtY(plot, bottom, 0, 20)));
  QVERIFY(near(y.max, valueAtY(plot, top, 0, 20)));
  QCOMPARE(x.ticks, 5);  // only the range changes
  // The scene keeps the zoom, and new points no longer rescale a locked axis.
  QCOMPARE(album->scene(0)->xAxis.min, x.min);
  // (100, 100) would stretch x to 100 if the axis were not locked; the maximum stays at the band's
  // right edge.
  curve->addPoint(100, 100);
  QVERIFY(near(plot->axis(Plot::XAxis).max, valueAtX(plot, right, 0, 10)));
}

void PlotInteractionTest::toolTipShowsCoordinates_data() {
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<bool>("inArea");

  QTest::newRow("inside") << QPoint(200, 120) << true;
  // Column 60 is where valueAtX maps to 0, and it counts as inside the area.
  QTest::newRow("first column of the area") << QPoint(60, 120) << true;
  QTest::newRow("left margin") << QPoint(30, 120) << false;
  QTest::newRow("top margin") << QPoint(200, 5) << false;
  QTest::newRow("bottom margin") << QPoint(200, -1) << false;  // placed from the height below
}

void PlotInteractionTest::toolTipShowsCoordinates() {
  QFETCH(QPoint, pos);
  QFETCH(bool, inArea);
  // The placeholder y of -1 becomes 10 pixels above the plot's bottom edge, within the 30-pixel
  // bottom margin.
  if (pos.y() < 0) {
    pos.setY(plot->height() - 10);
  }
  // The first move sets a tool tip, so the second move must replace or clear it.
  QTest::mouseMove(plot, QPoint(200, 100));  // a tool tip to replace
  QTest::mouseMove(plot, pos);
  // Expected text: both values with six significant digits, in parentheses. Outside the area the
  // tool tip is empty.
  const QString expected = inArea ? QStringLiteral("(%1, %2)").arg(QString::number(valueAtX(plot, pos.x(), 0, 10), 'g', 6),
                                                                    QString::number(valueAtY(plot, pos.y(), 0, 20), 'g', 6))
                                  : QString();
  QCOMPARE(plot->toolTip(), expected);
}

void PlotInteractionTest::resetAfterZoom_data() {
  QTest::addColumn<bool>("byDoubleClick");
  QTest::newRow("double click in the area") << true;
  QTest::newRow("Reset zoom") << false;
}

void PlotInteractionTest::resetAfterZoom() {
  QFETCH(bool, byDoubleClick);
  drag(QPoint(100, 60), QPoint(250, 200));
  // (30, -5) lies outside the zoomed, locked ranges, so it does not move them. The reset must
  // unlock and rescale to include it: x max 30, y [-5, 20].
  curve->addPoint(30, -5);
  QVERIFY(plot->axis(Plot::XAxis).max < 10);
  if (byDoubleClick) {
    QTest::mouseDClick(plot, Qt::LeftButton, {}, QPoint(200, 100));
  } else {
    action(QStringLiteral("&Reset zoom"))->trigger();
  }
  QCOMPARE(plot->axis(Plot::XAxis).locked, false);
  QCOMPARE(plot->axis(Plot::XAxis).max, 30.0);
  QCOMPARE(plot->axis(Plot::YAxis).min, -5.0);
  QCOMPARE(plot->axis(Plot::YAxis).max, 20.0);
  QCOMPARE(action(QStringLiteral("Lock &X range"))->isChecked(), false);
  QCOMPARE(action(QStringLiteral("Lock &Y range"))->isChecked(), false);
}

void PlotInteractionTest::logScale_data() {
  QTest::addColumn<bool>("locked");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("ticks");

  // Unlocked, the Log X command rescales to the positive x values. Zero is excluded, so the range
  // is [2, 10] with -2 ticks.
  QTest::newRow("unlocked: rescaled to the positive values") << false << 2.0 << 10.0 << -2;
  // When locked, the range [0, 10] and the 5 ticks stay; only the scale changes.
  QTest::newRow("locked: only the scale changes") << true << 0.0 << 10.0 << 5;
}

void PlotInteractionTest::logScale() {
  QFETCH(bool, locked);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, ticks);
  if (locked) {
    action(QStringLiteral("Lock &X range"))->setChecked(true);
  }
  action(QStringLiteral("&Log X"))->setChecked(true);
  const AxisState& x = plot->axis(Plot::XAxis);
  QCOMPARE(x.scale, 1);
  QCOMPARE(x.locked, locked);
  QCOMPARE(x.min, min);
  QCOMPARE(x.max, max);
  QCOMPARE(x.ticks, ticks);
  QCOMPARE(plot->axis(Plot::YAxis).scale, 0);
  // The log scale is stored in the scene as well as on the plot.
  QCOMPARE(album->scene(0)->xAxis.scale, 1);
}

void PlotInteractionTest::doubleClickOnAxisOpensRange_data() {
  QTest::addColumn<bool>("onX");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("shown");

  QTest::newRow("below the area") << true << true << "X axis range" << QStringList{"0", "10", "5"};
  QTest::newRow("left of the area") << false << true << "Y axis range" << QStringList{"0", "20", "5"};
  QTest::newRow("cancelled") << true << false << "X axis range" << QStringList{"0", "10", "5"};
}

// The answer leaves "From" and "Scale ticks" empty: they read as 0, and ticks 0 draw no ticks.
void PlotInteractionTest::doubleClickOnAxisOpensRange() {
  QFETCH(bool, onX);
  QFETCH(bool, accept);
  QFETCH(QString, title);
  QFETCH(QStringList, shown);
  QString seenTitle;
  QStringList seenFields;
  // Set up before the double click that opens the dialog. The fields are found by object name, and
  // their initial texts are recorded first.
  answerModal<QDialog>([&](QDialog* dialog) {
    seenTitle = dialog->windowTitle();
    auto* from = dialog->findChild<QLineEdit*>(QStringLiteral("from"));
    auto* to = dialog->findChild<QLineEdit*>(QStringLiteral("to"));
    auto* ticks = dialog->findChild<QLineEdit*>(QStringLiteral("ticks"));
    seenFields = QStringList{from->text(), to->text(), ticks->text()};
    from->clear();
    to->setText(QStringLiteral("50"));
    ticks->clear();
    accept ? dialog->accept() : dialog->reject();
  });
  // For X, the click is in the bottom margin at mid-width. For Y, it is at x = 30 in the left
  // margin.
  const QPoint pos = onX ? QPoint(plot->width() / 2, plot->height() - 10) : QPoint(30, plot->height() / 2);
  QTest::mouseDClick(plot, Qt::LeftButton, {}, pos);
  QCOMPARE(seenTitle, title);
  QCOMPARE(seenFields, shown);

  const Plot::AxisIdentifier which = onX ? Plot::XAxis : Plot::YAxis;
  const AxisState& axis = plot->axis(which);
  QAction* lock = action(onX ? QStringLiteral("Lock &X range") : QStringLiteral("Lock &Y range"));
  // Accepting locks the axis at [0, 50] with 0 ticks. Cancelling leaves the axis unlocked with its
  // auto-scaled range and 5 ticks.
  QCOMPARE(axis.locked, accept);
  QCOMPARE(lock->isChecked(), accept);
  QCOMPARE(axis.min, 0.0);
  QCOMPARE(axis.max, accept ? 50.0 : (onX ? 10.0 : 20.0));
  QCOMPARE(axis.ticks, accept ? 0 : 5);
}

void PlotInteractionTest::pickRangeOffStopsRubberBands() {
  // With Pick range unchecked, the same drag that zooms in rubberBandZooms must leave x unlocked
  // at [0, 10].
  action(QStringLiteral("&Pick range"))->setChecked(false);
  drag(QPoint(100, 60), QPoint(250, 200));
  QCOMPARE(plot->axis(Plot::XAxis).locked, false);
  QCOMPARE(plot->axis(Plot::XAxis).max, 10.0);
}

QTEST_MAIN(PlotInteractionTest)
#include "PlotInteraction_test.moc"
