// Tick positions, range widening and the value-to-pixel mapping of a plot axis.
#include "AxisTransform.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Sets only the scale, range and tick count; every other field keeps its default. In these tests
// scale 0 is linear and 1 is log.
AxisState makeAxis(int scale, double min, double max, int ticks) {
  AxisState axis;
  axis.scale = scale;
  axis.min = min;
  axis.max = max;
  axis.ticks = ticks;
  return axis;
}

// Tick values come from repeated double arithmetic: 0.3 is 0.30000000000000004 there.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); }

}  // namespace

class AxisTransformTest : public QObject {
  Q_OBJECT
private slots:
  void ticks_data();
  void ticks();
  void unusableTickCounts_data();
  void unusableTickCounts();
  void mapping_data();
  void mapping();
  void nonFiniteValuesHaveNoOffset();
  void labels_data();
  void labels();
};

// The same count gives different ticks on x and y on a log axis: on [3, 2000] the x axis starts at
// 3, 8 and the y axis at 6. On a linear axis a negative count acts as its size.
void AxisTransformTest::ticks_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<int>("which");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("count");
  QTest::addColumn<QList<double>>("expected");

  const int x = Plot::XAxis;
  const int y = Plot::YAxis;
  QTest::newRow("[0, 1] by 5") << 0 << x << 0.0 << 1.0 << 5 << QList<double>{0, 0.3, 0.6, 0.9};
  QTest::newRow("[0, 1] by 2, the empty plot") << 0 << x << 0.0 << 1.0 << 2 << QList<double>{0, 0.6};
  QTest::newRow("[0, 100] by 5") << 0 << x << 0.0 << 100.0 << 5 << QList<double>{0, 20, 40, 60, 80, 100};
  QTest::newRow("[0, 7] by 5") << 0 << x << 0.0 << 7.0 << 5 << QList<double>{0, 1.5, 3, 4.5, 6};
  QTest::newRow("[-2.5, 2.5] by 5") << 0 << y << -2.5 << 2.5 << 5 << QList<double>{-2, -1, 0, 1, 2};
  QTest::newRow("negative count as its size") << 0 << x << 0.0 << 100.0 << -5
                                              << QList<double>{0, 20, 40, 60, 80, 100};
  QTest::newRow("log x [0.1, 10] by -2") << 1 << x << 0.1 << 10.0 << -2 << QList<double>{0.1, 0.6, 1, 5, 10};
  QTest::newRow("log y [0.1, 10] by -2") << 1 << y << 0.1 << 10.0 << -2 << QList<double>{0.1, 0.5, 1, 5, 10};
  QTest::newRow("log x [3, 2000] by -2") << 1 << x << 3.0 << 2000.0 << -2
                                         << QList<double>{3, 8, 10, 50, 100, 500, 1000};
  QTest::newRow("log y [3, 2000] by -2") << 1 << y << 3.0 << 2000.0 << -2
                                         << QList<double>{6, 10, 50, 100, 500, 1000};
  // A positive count on a log axis gives 100, 1e4 and 1e6 on [1, 1e6], one tick every two decades.
  QTest::newRow("log [1, 1e6] by 2") << 1 << x << 1.0 << 1e6 << 2 << QList<double>{100, 1e4, 1e6};
  QTest::newRow("log x [1, 100] by -1: decades") << 1 << x << 1.0 << 100.0 << -1 << QList<double>{1, 10, 100};
  // Counting starts at the low end, then at each decade: 1, 3, ... first, 10, 20, 40, ... after.
  QTest::newRow("log x [1, 100] by -5") << 1 << x << 1.0 << 100.0 << -5
                                        << QList<double>{1, 3, 5, 7, 9, 10, 20, 40, 60, 80, 100};
  QTest::newRow("linear [0, 1] by 10") << 0 << x << 0.0 << 1.0 << 10 << QList<double>{0, 0.2, 0.4, 0.6, 0.8, 1};
  // A scale that is neither linear nor log gives no ticks at all.
  QTest::newRow("unknown scale") << 2 << x << 0.0 << 1.0 << 5 << QList<double>{};
}

// Compares the count exactly and each tick within near(); the message prints 17 digits, so a small
// rounding difference is visible in the output.
void AxisTransformTest::ticks() {
  QFETCH(int, scale);
  QFETCH(int, which);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, count);
  QFETCH(QList<double>, expected);
  const std::vector<double> got = axisTicks(makeAxis(scale, min, max, count), Plot::AxisIdentifier(which));
  QCOMPARE(got.size(), std::size_t(expected.size()));
  for (std::size_t i = 0; i < got.size(); ++i) {
    QVERIFY2(near(got[i], expected[i]), qPrintable(QStringLiteral("tick %1 is %2, expected %3")
                                                        .arg(i).arg(got[i], 0, 'g', 17).arg(expected[i])));
  }
}

// Counts the range dialog admits but the step search can't use: every loop ends, with no
// ticks for a linear 0 and with the densest ticks there are (those of 10 or -10) otherwise.
void AxisTransformTest::unusableTickCounts_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("count");
  // sameAs is the count whose ticks are expected instead, or 0 when no ticks are expected.
  QTest::addColumn<int>("sameAs");  // 0: no ticks at all

  QTest::newRow("linear 0") << 0 << 1.0 << 0 << 0;
  QTest::newRow("linear 11 on [0, 1]") << 0 << 1.0 << 11 << 10;
  QTest::newRow("linear 20 on [0, 10]") << 0 << 10.0 << 20 << 10;
  QTest::newRow("linear -20 on [0, 3]") << 0 << 3.0 << -20 << 10;
  // Here the step search steps below zero without the bound and never stops.
  QTest::newRow("linear 20 on [0, 0.0015]") << 0 << 0.0015 << 20 << 10;
  QTest::newRow("log -11") << 1 << 1000.0 << -11 << -10;
  QTest::newRow("log -20") << 1 << 1000.0 << -20 << -10;
}

void AxisTransformTest::unusableTickCounts() {
  QFETCH(int, scale);
  QFETCH(double, max);
  QFETCH(int, count);
  QFETCH(int, sameAs);
  // A log axis starts at 1, since it needs a positive low end; a linear one starts at 0.
  const double min = scale == 1 ? 1.0 : 0.0;
  const std::vector<double> got = axisTicks(makeAxis(scale, min, max, count), Plot::XAxis);
  if (sameAs == 0) {
    QVERIFY(got.empty());
    return;
  }
  // The ticks must equal, value for value, those of the densest count, 10 or -10.
  const std::vector<double> densest = axisTicks(makeAxis(scale, min, max, sameAs), Plot::XAxis);
  QVERIFY(!densest.empty());
  QCOMPARE(got, densest);
}

// Offsets from the definition: t = (v - lo) * E / (hi - lo), or in decades on a log axis.
void AxisTransformTest::mapping_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("offset");

  // The pixel length is 400: 5 on [0, 10] gives 5 * 400 / 10 = 200, and -5 gives -200.
  QTest::newRow("linear middle") << 0 << 0.0 << 10.0 << 5.0 << 200.0;
  QTest::newRow("linear below the range") << 0 << 0.0 << 10.0 << -5.0 << -200.0;
  // An empty range is widened by 5% of its value each side: 5 becomes [4.75, 5.25], so 5 maps to
  // 0.25 * 400 / 0.5 = 200. A zero becomes [-0.5, 0.5].
  QTest::newRow("one point widened to [4.75, 5.25]") << 0 << 5.0 << 5.0 << 5.0 << 200.0;
  QTest::newRow("widened [4.75, 5.25], upper end") << 0 << 5.0 << 5.0 << 5.25 << 400.0;
  QTest::newRow("widened [-10.5, -9.5], lower end") << 0 << -10.0 << -10.0 << -10.5 << 0.0;
  QTest::newRow("zero widened to [-0.5, 0.5]") << 0 << 0.0 << 0.0 << 0.5 << 400.0;
  // [1, 100] spans two decades, so 10, one decade up, maps to 400 / 2 = 200. A non-positive value
  // maps to the low end, and a zero minimum is treated as 1.
  QTest::newRow("log one decade of two") << 1 << 1.0 << 100.0 << 10.0 << 200.0;
  QTest::newRow("log non-positive at the low end") << 1 << 1.0 << 100.0 << -3.0 << 0.0;
  QTest::newRow("log with a zero minimum starts at 1") << 1 << 0.0 << 100.0 << 10.0 << 200.0;
}

void AxisTransformTest::mapping() {
  QFETCH(int, scale);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(double, value);
  QFETCH(double, offset);
  // The tick count does not affect the mapping; the axis is 400 pixels long.
  const AxisMapping mapping(makeAxis(scale, min, max, 5), 400);
  const std::optional<double> t = mapping.offset(value);
  QVERIFY(t.has_value());
  QVERIFY2(std::fabs(*t - offset) < 1e-9, qPrintable(QString::number(*t, 'g', 17)));
  // The reverse mapping is checked only where it can return the value: any value on a linear axis,
  // and only positive ones on a log axis, since -3 maps to the low end.
  if (value > 0 || scale == 0) {
    QVERIFY(std::fabs(mapping.valueAt(offset) - value) < 1e-9 * std::max(1.0, std::fabs(value)));
  }
}

// NaN and infinity have no offset on either scale, and an infinite maximum gives no offset for
// infinity and no ticks on either scale.
void AxisTransformTest::nonFiniteValuesHaveNoOffset() {
  const double inf = std::numeric_limits<double>::infinity();
  for (int scale : {0, 1}) {
    const AxisMapping mapping(makeAxis(scale, 1, 10, 5), 400);
    QVERIFY(!mapping.offset(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!mapping.offset(inf));
  }
  QVERIFY(!AxisMapping(makeAxis(0, 0, inf, 5), 400).offset(inf));
  QVERIFY(axisTicks(makeAxis(0, 0, inf, 5), Plot::XAxis).empty());
  QVERIFY(axisTicks(makeAxis(1, 1, inf, -2), Plot::XAxis).empty());
}

// Formats as the rows name them: 0 general, 1 fixed, 2 exponent, 3 general without digit grouping.
// A precision of -1 keeps the default.
void AxisTransformTest::labels_data() {
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("precision");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("expected");

  // With the default precision the noise of repeated tick arithmetic does not show in the label.
  QTest::newRow("general, default precision") << 0 << -1 << 0.30000000000000004 << "0.3";
  QTest::newRow("general, a million") << 0 << -1 << 1e6 << "1e+06";
  QTest::newRow("general, no grouping") << 3 << -1 << 12345.0 << "12345";
  QTest::newRow("fixed") << 1 << 2 << 1.5 << "1.50";
  QTest::newRow("exponent") << 2 << 3 << 1500.0 << "1.500e+03";
}

void AxisTransformTest::labels() {
  QFETCH(int, format);
  QFETCH(int, precision);
  QFETCH(double, value);
  QFETCH(QString, expected);
  AxisState axis;
  axis.format = format;
  axis.precision = precision;
  QCOMPARE(tickLabel(value, axis), expected);
}

// Runs without a window system: the axis code only computes numbers and strings.
QTEST_GUILESS_MAIN(AxisTransformTest)
#include "AxisTransform_test.moc"
