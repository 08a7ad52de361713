// Curve bounds, auto-scaled axis ranges and the change signals of curves and scenes.
#include "AutoScale.h"
#include "PlotCurve.h"
#include "PlotScene.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// NaN is used both as an input coordinate and as an expected bound.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Points = QList<QPointF>;
using CurveList = QList<Points>;

// NaN compares equal to NaN here: "no value qualified" is a result like any other.
bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

// The test needs no windows, so it runs under QTEST_GUILESS_MAIN.
class PlotDataModelTest : public QObject {
  Q_OBJECT
private slots:
  void bounds_data();
  void bounds();
  void autoScale_data();
  void autoScale();
  void setDataReplacesAndSignalsOnce();
  void sceneOwnsCurvesAndSignals();
};

void PlotDataModelTest::bounds_data() {
  QTest::addColumn<Points>("points");
  QTest::addColumn<bool>("positiveOnly");
  QTest::addColumn<QList<double>>("expected");  // minX, maxX, minY, maxY

  // An empty curve gives all zeros. With positive-only bounds it gives [0.1, 10] on both axes
  // instead.
  QTest::newRow("empty") << Points{} << false << QList<double>{0, 0, 0, 0};
  QTest::newRow("empty, positive only") << Points{} << true << QList<double>{0.1, 10, 0.1, 10};
  QTest::newRow("unsorted with duplicates") << Points{{3, 1}, {-1, 4}, {3, 1}, {2, -5}} << false
                                            << QList<double>{-1, 3, -5, 4};
  // A NaN coordinate is skipped on its own axis only: the point (NaN, 5) still lifts maxY to 5,
  // while x stays at [1, 3].
  QTest::newRow("NaN x among numbers") << Points{{1, 2}, {kNaN, 5}, {3, 4}} << false
                                       << QList<double>{1, 3, 2, 5};
  // A leading NaN does not seed the bounds; the first number, (2, 7), starts them.
  QTest::newRow("NaN first") << Points{{kNaN, kNaN}, {2, 7}} << false << QList<double>{2, 2, 7, 7};
  // When no value qualifies, all four bounds are NaN, unlike the zeros given by an empty curve.
  QTest::newRow("all NaN") << Points{{kNaN, kNaN}, {kNaN, kNaN}} << false << QList<double>{kNaN, kNaN, kNaN, kNaN};
  // Each coordinate is filtered on its own. The x values -2, 0, 4 and 0.5 leave [0.5, 4]; the y
  // values 0, 3, -1 and 8 leave [3, 8].
  QTest::newRow("positive only skips zero and negatives") << Points{{-2, 0}, {0, 3}, {4, -1}, {0.5, 8}}
                                                          << true << QList<double>{0.5, 4, 3, 8};
  QTest::newRow("positive only, none positive") << Points{{0, -1}, {-3, 0}} << true
                                                << QList<double>{kNaN, kNaN, kNaN, kNaN};
}

void PlotDataModelTest::bounds() {
  QFETCH(Points, points);
  QFETCH(bool, positiveOnly);
  QFETCH(QList<double>, expected);
  // A curve with no parent, created on the stack.
  PlotCurve curve;
  for (const QPointF& p : points) {
    curve.addPoint(p.x(), p.y());
  }
  const CurveBounds b = curve.bounds(positiveOnly);
  // Copies the four fields into an array so they can be compared by index against the expected
  // list.
  const double got[] = {b.minX, b.maxX, b.minY, b.maxY};
  for (int i = 0; i < 4; ++i) {
    QVERIFY2(sameValue(got[i], expected[i]),
             qPrintable(QStringLiteral("value %1: got %2, expected %3").arg(i).arg(got[i]).arg(expected[i])));
  }
}

void PlotDataModelTest::autoScale_data() {
  QTest::addColumn<CurveList>("curves");
  QTest::addColumn<bool>("logarithmic");
  QTest::addColumn<int>("scale");
  QTest::addColumn<double>("minX");
  QTest::addColumn<double>("maxX");
  QTest::addColumn<double>("minY");
  QTest::addColumn<double>("maxY");
  QTest::addColumn<int>("ticks");

  const Points threeToSeven{{3, 30}, {5, 50}, {7, 70}};
  // With no curves, both axes get [0, 1] with 2 ticks, and the scale stays linear (0) even when a
  // log scale is asked for.
  QTest::newRow("no curves") << CurveList{} << false << 0 << 0.0 << 1.0 << 0.0 << 1.0 << 2;
  QTest::newRow("no curves, log asked") << CurveList{} << true << 0 << 0.0 << 1.0 << 0.0 << 1.0 << 2;
  QTest::newRow("one curve") << CurveList{threeToSeven} << false << 0 << 3.0 << 7.0 << 30.0 << 70.0 << 5;
  // The empty curve's zero bounds widen both minima to 0 whichever position it takes, giving x [0,
  // 7] and y [0, 70].
  QTest::newRow("empty curve adds 0") << CurveList{threeToSeven, {}} << false << 0 << 0.0 << 7.0 << 0.0 << 70.0 << 5;
  QTest::newRow("empty curve first adds 0") << CurveList{{}, threeToSeven} << false << 0 << 0.0 << 7.0 << 0.0 << 70.0
                                            << 5;
  // On a log scale the empty curve contributes [0.1, 10]. This gives x [0.1, 10], which covers 3
  // to 7, and y [0.1, 70]. Log axes report -2 ticks.
  QTest::newRow("log, empty curve adds [0.1, 10]") << CurveList{threeToSeven, {}} << true << 1 << 0.1 << 10.0
                                                   << 0.1 << 70.0 << -2;
  // A curve with no positive values falls back to [0.1, 10] on both axes.
  QTest::newRow("log, non-positive curve falls back") << CurveList{{{0, -1}, {-2, 0}}} << true << 1 << 0.1 << 10.0
                                                      << 0.1 << 10.0 << -2;
  // After a positive curve, the non-positive one adds nothing, leaving [20, 40] and [30, 50].
  QTest::newRow("log, non-positive curve after a positive one")
      << CurveList{{{20, 30}, {40, 50}}, {{0, -1}}} << true << 1 << 20.0 << 40.0 << 30.0 << 50.0 << -2;
  QTest::newRow("NaN point") << CurveList{{{1, 2}, {kNaN, 5}, {3, 4}}} << false << 0 << 1.0 << 3.0 << 2.0 << 5.0 << 5;
  // An all-NaN curve counts differently by position. First, it pulls in [0, 1], giving x [0, 8]
  // and y [0, 9]. After a numeric curve, it adds nothing.
  QTest::newRow("all-NaN curve first pulls in [0, 1]") << CurveList{{{kNaN, kNaN}}, {{5, 6}, {8, 9}}} << false << 0 << 0.0
                                                 << 8.0 << 0.0 << 9.0 << 5;
  QTest::newRow("all-NaN curve after a numeric one adds nothing")
      << CurveList{{{5, 6}, {8, 9}}, {{kNaN, kNaN}}} << false << 0 << 5.0 << 8.0 << 6.0 << 9.0 << 5;
  // A single point gives a zero-width range of [5, 5], with no padding added.
  QTest::newRow("one point") << CurveList{{{5, 5}}} << false << 0 << 5.0 << 5.0 << 5.0 << 5.0 << 5;
}

void PlotDataModelTest::autoScale() {
  QFETCH(CurveList, curves);
  QFETCH(bool, logarithmic);
  QFETCH(int, scale);
  QFETCH(double, minX);
  QFETCH(double, maxX);
  QFETCH(double, minY);
  QFETCH(double, maxY);
  QFETCH(int, ticks);

  // The scene has no parent and lives on the stack. Its curves are deleted with it when the slot
  // returns.
  PlotScene scene(QStringLiteral("s"), nullptr);
  for (const Points& points : curves) {
    PlotCurve* curve = scene.addCurve();
    for (const QPointF& p : points) {
      curve->addPoint(p.x(), p.y());
    }
  }
  const AxisState x = autoScaledAxis(scene.curves, Plot::XAxis, logarithmic);
  const AxisState y = autoScaledAxis(scene.curves, Plot::YAxis, logarithmic);
  // Every auto-scaled axis comes back unlocked, with format 0 and precision -1, whatever the
  // input.
  for (const AxisState& axis : {x, y}) {
    QCOMPARE(axis.locked, false);
    QCOMPARE(axis.scale, scale);
    QCOMPARE(axis.format, 0);
    QCOMPARE(axis.precision, -1);
    QCOMPARE(axis.ticks, ticks);
  }
  QCOMPARE(x.min, minX);
  QCOMPARE(x.max, maxX);
  QCOMPARE(y.min, minY);
  QCOMPARE(y.max, maxY);
}

void PlotDataModelTest::setDataReplacesAndSignalsOnce() {
  PlotCurve curve;
  curve.addPoint(9, 9);
  QSignalSpy spy(&curve, &PlotCurve::changed);
  const double x[] = {1, 2, 3};
  const double y[] = {4, 5, 6};
  // setData replaces the earlier point (9, 9) rather than appending, and emits changed once for
  // the whole array.
  curve.setData(x, y, 3);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(curve.points, (std::vector<QPointF>{{1, 4}, {2, 5}, {3, 6}}));
  // A count of 0 still emits changed and empties the curve.
  curve.setData(x, y, 0);
  QCOMPARE(spy.count(), 2);
  QVERIFY(curve.points.empty());
}

void PlotDataModelTest::sceneOwnsCurvesAndSignals() {
  auto scene = std::make_unique<PlotScene>(QStringLiteral("fit"), nullptr);
  QSignalSpy spy(scene.get(), &PlotScene::changed);
  // Each addCurve emits the scene's changed signal, so two curves give a count of 2.
  PlotCurve* first = scene->addCurve();
  PlotCurve* second = scene->addCurve();
  QCOMPARE(spy.count(), 2);
  QCOMPARE(scene->curves, (std::vector<PlotCurve*>{first, second}));
  QCOMPARE(first->parent(), scene.get());
  // The scene is the curves' QObject parent. Destroying it deletes them, which the QPointer shows
  // by becoming null.
  QPointer<PlotCurve> watch(second);
  scene.reset();
  QVERIFY(watch.isNull());
}

QTEST_GUILESS_MAIN(PlotDataModelTest)
#include "PlotDataModel_test.moc"
