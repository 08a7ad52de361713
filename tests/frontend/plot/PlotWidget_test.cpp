// What the plot widget draws, checked on the pixels of the grabbed widget.
#include "PlotCurve.h"
#include "PlotScene.h"
#include "PlotWidget.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kWidth = 400;
constexpr int kHeight = 300;
// The plot area of a 400 x 300 widget: margins 60 left, 10 top, 10 right, 30 bottom.
const QRect kArea(QPoint(60, 10), QPoint(kWidth - 1 - 10, kHeight - 1 - 30));
const QColor kBackground(197, 179, 153);
const QColor kCurve(255, 0, 0);

// Pixel of a value: 60 + t and 270 - t, t = (v - lo) * extent / (hi - lo) truncated.
int pixelX(double v, double lo, double hi) { return 60 + int((v - lo) * ((kWidth - 70) / (hi - lo))); }
int pixelY(double v, double lo, double hi) { return kHeight - 1 - 29 - int((v - lo) * ((kHeight - 40) / (hi - lo))); }

AxisState lockedAxis(double min, double max) {
  AxisState axis;
  axis.locked = true;
  axis.min = min;
  axis.max = max;
  axis.ticks = 5;
  return axis;
}

int countColour(const QImage& image, const QColor& colour, bool insideArea) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (kArea.contains(x, y) == insideArea && image.pixelColor(x, y) == colour) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace

class PlotWidgetTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void backgroundFrameAndTicks();
  void curvePassesThroughItsPoints();
  void nothingOutsideThePlotArea_data();
  void nothingOutsideThePlotArea();
  void drawsNothing_data();
  void drawsNothing();
  void onePointSitsInTheMiddle();
  void pointAtTheMaximumIsDrawn();
  void resizeRendersAtTheNewSize();
  void deletedCurvesLeaveThePlot();
  void tickLabelsFitTheirBoxes_data();
  void tickLabelsFitTheirBoxes();

private:
  QImage grabWith(const std::vector<PlotCurve*>& curves);
  PlotCurve* curveOf(std::initializer_list<QPointF> points);

  std::unique_ptr<PlotWidget> widget;
  std::unique_ptr<PlotScene> owner;  // keeps the curves
};

void PlotWidgetTest::init() {
  widget = std::make_unique<PlotWidget>();
  widget->resize(kWidth, kHeight);
  widget->show();
  QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
  owner = std::make_unique<PlotScene>(QStringLiteral("curves"), nullptr);
}

void PlotWidgetTest::cleanup() {
  widget.reset();
  owner.reset();
}

PlotCurve* PlotWidgetTest::curveOf(std::initializer_list<QPointF> points) {
  PlotCurve* curve = owner->addCurve();
  curve->colour = kCurve;
  for (const QPointF& p : points) {
    curve->addPoint(p.x(), p.y());
  }
  return curve;
}

QImage PlotWidgetTest::grabWith(const std::vector<PlotCurve*>& curves) {
  widget->setCurves(curves);
  return widget->grab().toImage();
}

void PlotWidgetTest::backgroundFrameAndTicks() {
  const QImage image = grabWith({curveOf({{0, 0}, {20, 10}})});
  QCOMPARE(image.size(), QSize(kWidth, kHeight));
  QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));  // the outline of the widget
  QCOMPARE(image.pixelColor(2, 2), kBackground);
  QCOMPARE(image.pixelColor(kWidth - 3, kHeight - 3), kBackground);
  QCOMPARE(image.pixelColor(kArea.left(), 150), QColor(Qt::black));  // the frame
  QCOMPARE(image.pixelColor(300, 200), QColor(Qt::white));
  // x over [0, 20] in steps of 4: marks below the area at 0 and 4, none between.
  const int markY = kHeight - 1 - 26;
  QCOMPARE(image.pixelColor(pixelX(0, 0, 20), markY), QColor(Qt::black));
  QCOMPARE(image.pixelColor(pixelX(4, 0, 20), markY), QColor(Qt::black));
  QCOMPARE(image.pixelColor(pixelX(2, 0, 20), markY), kBackground);
  // y over [0, 10] in steps of 2: a mark left of the area at 2.
  QCOMPARE(image.pixelColor(57, pixelY(2, 0, 10)), QColor(Qt::black));
}

void PlotWidgetTest::curvePassesThroughItsPoints() {
  const QImage image = grabWith({curveOf({{0, 0}, {10, 5}, {20, 10}})});
  QCOMPARE(image.pixelColor(pixelX(10, 0, 20), pixelY(5, 0, 10)), kCurve);
  QCOMPARE(image.pixelColor(pixelX(5, 0, 20), pixelY(2.5, 0, 10)), kCurve);
  QCOMPARE(image.pixelColor(pixelX(10, 0, 20), pixelY(8, 0, 10)), QColor(Qt::white));
}

// Zoomed in on the middle of a curve whose points reach far out, to infinity, or are NaN:
// the lines stay inside the plot area and a huge neighbour still draws its line to the edge.
void PlotWidgetTest::nothingOutsideThePlotArea_data() {
  QTest::addColumn<QList<QPointF>>("points");
  QTest::addColumn<QPoint>("drawnAt");

  const int mid = pixelY(0.5, 0, 1);
  QTest::newRow("zigzag through the range") << QList<QPointF>{{-5, -5}, {0.5, 0.5}, {5, -3}, {0.7, 0.2}, {-2, 4}}
                                            << QPoint(pixelX(0.5, 0, 1), mid);
  QTest::newRow("huge neighbour") << QList<QPointF>{{0.5, 0.5}, {1e300, 0.5}} << QPoint(kArea.right() - 2, mid);
  QTest::newRow("huge negative neighbour") << QList<QPointF>{{-1e300, 0.5}, {0.5, 0.5}} << QPoint(kArea.left() + 3, mid);
  QTest::newRow("infinite and NaN neighbours") << QList<QPointF>{{kNaN, 0.5}, {0.5, 0.5}, {0.6, 0.5}, {0.6, kInf}}
                                               << QPoint(pixelX(0.55, 0, 1), mid);
}

void PlotWidgetTest::nothingOutsideThePlotArea() {
  QFETCH(QList<QPointF>, points);
  QFETCH(QPoint, drawnAt);
  widget->setAxis(Plot::XAxis, lockedAxis(0, 1));
  widget->setAxis(Plot::YAxis, lockedAxis(0, 1));
  PlotCurve* curve = owner->addCurve();
  curve->colour = kCurve;
  curve->width = 3;
  for (const QPointF& p : points) {
    curve->addPoint(p.x(), p.y());
  }
  const QImage image = grabWith({curve});
  QCOMPARE(countColour(image, kCurve, false), 0);
  QCOMPARE(image.pixelColor(drawnAt), kCurve);
  // No segment goes to a point without a place: nothing above the middle line here.
  QCOMPARE(image.pixelColor(pixelX(0.6, 0, 1), pixelY(0.9, 0, 1)), QColor(Qt::white));
}

void PlotWidgetTest::drawsNothing_data() {
  QTest::addColumn<QList<QPointF>>("points");
  QTest::addColumn<int>("lineStyle");
  QTest::addColumn<int>("symbol");

  QTest::newRow("no line, no symbol") << QList<QPointF>{{0.2, 0.2}, {0.8, 0.8}} << 0 << 0;
  QTest::newRow("unknown symbol kind") << QList<QPointF>{{0.2, 0.2}, {0.8, 0.8}} << 0 << 7;
  QTest::newRow("NaN coordinates") << QList<QPointF>{{kNaN, 0.5}, {0.5, kNaN}, {kNaN, kNaN}} << 1 << 1;
  QTest::newRow("infinite coordinates") << QList<QPointF>{{kInf, 0.5}, {0.5, -kInf}} << 1 << 1;
  QTest::newRow("both ends of a segment outside") << QList<QPointF>{{-1, 0.5}, {2, 0.5}} << 1 << 1;
}

void PlotWidgetTest::drawsNothing() {
  QFETCH(QList<QPointF>, points);
  QFETCH(int, lineStyle);
  QFETCH(int, symbol);
  widget->setAxis(Plot::XAxis, lockedAxis(0, 1));
  widget->setAxis(Plot::YAxis, lockedAxis(0, 1));
  PlotCurve* curve = owner->addCurve();
  curve->colour = kCurve;
  curve->lineStyle = lineStyle;
  curve->symbol = symbol;
  curve->symbolFilled = 1;
  for (const QPointF& p : points) {
    curve->addPoint(p.x(), p.y());
  }
  const QImage image = grabWith({curve});
  QCOMPARE(countColour(image, kCurve, true) + countColour(image, kCurve, false), 0);
}

// One point auto-scales to an empty range that is widened by 5 % each way around it.
void PlotWidgetTest::onePointSitsInTheMiddle() {
  PlotCurve* curve = curveOf({{5, 5}});
  curve->lineStyle = 0;
  curve->symbol = 1;
  curve->symbolFilled = 1;
  const QImage image = grabWith({curve});
  QCOMPARE(widget->axis(Plot::XAxis).min, 5.0);
  QCOMPARE(image.pixelColor(pixelX(5, 4.75, 5.25), pixelY(5, 4.75, 5.25)), kCurve);
  QCOMPARE(pixelX(5, 4.75, 5.25), kArea.left() + (kWidth - 70) / 2);
}

// Ends are included: the last point is exactly the maximum of both axes, the top right corner.
void PlotWidgetTest::pointAtTheMaximumIsDrawn() {
  PlotCurve* curve = curveOf({{0, 0}, {10, 10}});
  curve->lineStyle = 0;
  curve->symbol = 1;
  curve->symbolFilled = 1;
  const QImage image = grabWith({curve});
  QCOMPARE(image.pixelColor(kArea.right() - 1, kArea.top() + 1), kCurve);
}

void PlotWidgetTest::resizeRendersAtTheNewSize() {
  grabWith({curveOf({{0, 0}, {1, 1}})});
  widget->resize(520, 380);
  QCOMPARE(widget->pixmap().size(), QSize(520, 380));
  const QImage image = widget->grab().toImage();
  QCOMPARE(image.pixelColor(517, 377), kBackground);
  QCOMPARE(image.pixelColor(505, 200), QColor(Qt::white));  // the area grew with the widget
}

// Curves and scenes belong to their users; the widget forgets what they delete.
void PlotWidgetTest::deletedCurvesLeaveThePlot() {
  auto* scene = new PlotScene(QStringLiteral("shown"), nullptr);
  PlotCurve* wide = scene->addCurve();
  wide->addPoint(0, 0);
  wide->addPoint(50, 50);
  PlotCurve* narrow = scene->addCurve();
  narrow->colour = kCurve;
  narrow->addPoint(1, 1);
  narrow->addPoint(2, 2);
  widget->setScene(scene);
  QCOMPARE(widget->axis(Plot::XAxis).max, 50.0);
  delete wide;
  QCOMPARE(widget->curves(), (std::vector<PlotCurve*>{narrow}));
  QCOMPARE(widget->axis(Plot::XAxis).max, 2.0);
  QVERIFY(countColour(widget->grab().toImage(), kCurve, true) > 0);
  delete scene;
  QCOMPARE(widget->scene(), nullptr);
  QVERIFY(widget->curves().empty());
  QCOMPARE(countColour(widget->grab().toImage(), kCurve, true), 0);
}

QTEST_MAIN(PlotWidgetTest)
#include "PlotWidget_test.moc"

void PlotWidgetTest::tickLabelsFitTheirBoxes_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("format");  // 0 'g', 1 'f', 2 'e'
  QTest::addColumn<int>("precision");
  QTest::addColumn<QString>("drawn");  // a label the axis draws, wider than the fixed box
  // An Rwp plot, as fractions: its labels are wider than the fixed 50 pixels of a y label.
  QTest::newRow("y, fractions of a percent") << int(Plot::YAxis) << 0.0002 << 0.00026 << 0 << -1 << "0.000234";
  QTest::newRow("y, negative millions, 'e'") << int(Plot::YAxis) << -3.0e6 << -1.0e6 << 2 << 6 << "-2.000000e+06";
  // Wider than the fixed 200 pixels of an x label.
  QTest::newRow("x, 25 decimals, 'e'") << int(Plot::XAxis) << 0.0 << 4.0 << 2 << 25
                                        << "4.0000000000000000000000000e+00";
}

void PlotWidgetTest::tickLabelsFitTheirBoxes() {
  QFETCH(int, which);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, format);
  QFETCH(int, precision);
  QFETCH(QString, drawn);
  const auto axisId = static_cast<Plot::AxisIdentifier>(which);
  AxisState state = lockedAxis(min, max);
  state.format = format;
  state.precision = precision;
  widget->setAxis(axisId, state);
  widget->render();
  const QFontMetrics metrics(PlotWidget::plotFont());
  const std::vector<PlotWidget::TickLabel> labels = widget->tickLabels(axisId);
  QVERIFY(labels.size() > 1);
  bool found = false;
  for (const PlotWidget::TickLabel& label : labels) {
    found = found || label.text == drawn;
    // Centred text fits its box when the box is at least as wide as the text.
    QVERIFY2(metrics.horizontalAdvance(label.text) <= label.box.width(),
             qPrintable(QString("%1: %2 px in a box of %3").arg(label.text).arg(metrics.horizontalAdvance(label.text)).arg(label.box.width())));
    if (axisId == Plot::YAxis) {
      QVERIFY2(label.box.left() >= 0, qPrintable(label.text));  // nothing left of the widget
    }
  }
  QVERIFY2(found, qPrintable(drawn));
  QVERIFY(metrics.horizontalAdvance(drawn) > (axisId == Plot::XAxis ? 200 : 50));  // the fixed boxes
}
