// Function watch curves against their definitions, the ends of the stepped tables, the gamma
// watch's refusal of a shape without a finite Gamma, and the colour ramp.
#include <cmath>
#include <numbers>

#include <QTest>

#include <gsl/gsl_randist.h>

#include "WatchFunctions.h"
#include "WatchNames.h"

// addColumn and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(WatchKind)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// tan(theta) for 2theta in degrees, with the watches' degree as defined: 0.017453293 rad. Near
// 2theta = 180 degrees tan magnifies the rounding of pi/180 to 5e-6 relative, beyond a fair test.
double tanTheta(double twoThetaDeg) { return std::tan(twoThetaDeg * 0.017453293 / 2); }

// The densities use sqrt 2 and sqrt(2 pi) to ten digits, against GSL's exact values: about
// 1e-9 relative, times (ln x - mu)^2 / sigma^2 of at most a few tens over the tables tested.
constexpr double kRelTolerance = 1e-7;

// Relative tolerance when |expected| is above 1, absolute below it: expected 0.1 allows 1e-7,
// expected 500 allows 5e-5.
bool near(double actual, double expected) {
  return std::abs(actual - expected) <= kRelTolerance * std::max(1.0, std::abs(expected));
}

}  // namespace

class WatchFunctionsTest : public QObject {
  Q_OBJECT

private slots:
  void tables_data();
  void tables();
  void spans_data();
  void spans();
  void negativeRadicandIsNotDrawn();
  void lognormalStepsEnd_data();
  void lognormalStepsEnd();
  void gammaWithoutFiniteGammaGivesNoCurve_data();
  void gammaWithoutFiniteGammaGivesNoCurve();
  void ramp_data();
  void ramp();
};

// Each row gives a kind, its coefficients, which curve and point to read, and the x and y that
// point must have, computed here from the definitions.
void WatchFunctionsTest::tables_data() {
  QTest::addColumn<WatchKind>("kind");
  QTest::addColumn<std::vector<double>>("c");
  QTest::addColumn<int>("curve");  // Caglioti: 0 the FWHM, 1 eta
  QTest::addColumn<int>("index");
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("y");

  // The first three coefficients are U, V, W of FWHM = sqrt(U tan^2 + V tan + W); the last three
  // give eta as a quadratic in theta = 2theta / 2.
  const std::vector<double> cag = {0.02, -0.01, 0.005, 0.3, 0.004, -2e-5};
  const auto fwhm = [&](double x) {
    const double t = tanTheta(x);
    return std::sqrt(cag[0] * t * t + cag[1] * t + cag[2]);
  };
  const auto eta = [&](double x) { return cag[3] + cag[4] * (x / 2) + cag[5] * (x / 2) * (x / 2); };
  // The table steps one degree from 0, so point x sits at 2theta = x; at 0 the tangent is 0 and
  // FWHM is sqrt(0.005).
  for (int x : {0, 40, 120, 179})
    QTest::addRow("Caglioti FWHM at %d", x) << WatchKind::caglioti << cag << 0 << x << double(x) << fwhm(x);
  for (int x : {0, 90, 179})
    QTest::addRow("Caglioti eta at %d", x) << WatchKind::caglioti << cag << 1 << x << double(x) << eta(x);
  // Only W is set, so FWHM is sqrt(0.01) = 0.1 at every angle.
  const std::vector<double> flat = {0, 0, 0.01, 0, 0, 0};
  for (int x : {0, 100, 179})
    QTest::addRow("flat FWHM of W = 0.01 at %d", x) << WatchKind::caglioti << flat << 0 << x << double(x) << 0.1;

  // Coefficients of ascending powers of 2theta: at 1 the value is 1.5 - 0.2 + 0.003 - 0.00001 =
  // 1.30299.
  const std::vector<double> poly = {1.5, -0.2, 0.003, -1e-5};
  const auto polynomial = [&](double x) {
    double y = 0;
    for (std::size_t j = 0; j < poly.size(); ++j) y += poly[j] * std::pow(x, double(j));
    return y;
  };
  for (int x : {0, 1, 57, 179})
    QTest::addRow("polynomial at %d", x) << WatchKind::polynomial << poly << 0 << x << double(x) << polynomial(x);
  QTest::addRow("constant polynomial") << WatchKind::polynomial << std::vector<double>{4.25} << 0 << 60 << 60.0
                                       << 4.25;

  // Powers of tan(theta) start at -1, so the first coefficient is divided by tan(theta), which is
  // 0 at 2theta = 0.
  const auto polyTan = [&](double x) {
    double y = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) y += poly[k] * std::pow(tanTheta(x), double(k) - 1);
    return y;
  };
  // The tangent table starts at 2theta = 1: index i is 2theta = i + 1.
  for (int x : {1, 30, 179})
    QTest::addRow("polynomial of tan at %d", x)
        << WatchKind::polynomialTan << poly << 0 << x - 1 << double(x) << polyTan(x);

  // GSL's own densities; the gamma watch takes the mean and the shape, GSL shape and scale.
  for (const auto& [mu, sigma] : {std::pair{3.0, 0.4}, std::pair{-1.0, 1.2}}) {
    // Five means, exp(mu + sigma^2/2), in 200 steps: for mu 3, sigma 0.4 that is 5 x 21.76 / 200,
    // a step of about 0.544, with point i at (i + 1) steps.
    const double step = 5 * std::exp(sigma * sigma / 2 + mu) / 200;
    for (int i : {0, 50, 198}) {
      const double x = step * (i + 1);
      QTest::addRow("lognormal mu %g sigma %g, point %d", mu, sigma, i)
          << WatchKind::lognormal << std::vector<double>{mu, sigma} << 0 << i << x
          << gsl_ran_lognormal_pdf(x, mu, sigma);
    }
  }
  // GSL's scale is mean / k, since the mean is shape times scale; k 170.5 sits just under 171, the
  // largest shape the gamma test below accepts.
  for (const auto& [mean, k] : {std::pair{20.0, 3.0}, std::pair{5.0, 0.5}, std::pair{40.0, 170.5}}) {
    // Steps of 0.06 means: for mean 20 a step of 1.2, so point 98 sits at 118.8.
    const double step = mean * 0.06;
    for (int i : {0, 16, 98}) {
      const double x = step * (i + 1);
      QTest::addRow("gamma mean %g k %g, point %d", mean, k, i)
          << WatchKind::gamma << std::vector<double>{mean, k} << 0 << i << x << gsl_ran_gamma_pdf(x, k, mean / k);
    }
  }

  // Both delta points lie at x = 12.5, height 0 then 1.
  QTest::addRow("delta foot") << WatchKind::delta << std::vector<double>{12.5} << 0 << 0 << 12.5 << 0.0;
  QTest::addRow("delta top") << WatchKind::delta << std::vector<double>{12.5} << 0 << 1 << 12.5 << 1.0;
}

void WatchFunctionsTest::tables() {
  QFETCH(WatchKind, kind);
  QFETCH(std::vector<double>, c);
  QFETCH(int, curve);
  QFETCH(int, index);
  QFETCH(double, x);
  QFETCH(double, y);
  const std::optional<std::vector<WatchPoints>> curves = watchCurves(kind, c);
  QVERIFY(curves);
  // Caglioti gives two curves, FWHM then eta; the other kinds here give one.
  QCOMPARE(int(curves->size()), kind == WatchKind::caglioti ? 2 : 1);
  const WatchPoints& points = (*curves)[std::size_t(curve)];
  QVERIFY(index < int(points.size()));
  const QPointF p = points[std::size_t(index)];
  QVERIFY2(near(p.x(), x), qPrintable(QString("x %1, expected %2").arg(p.x(), 0, 'g', 17).arg(x, 0, 'g', 17)));
  QVERIFY2(near(p.y(), y), qPrintable(QString("y %1, expected %2").arg(p.y(), 0, 'g', 17).arg(y, 0, 'g', 17)));
}

// Rows bound the point count and place the first x; the last x must fall strictly between the two
// bounds.
void WatchFunctionsTest::spans_data() {
  QTest::addColumn<WatchKind>("kind");
  QTest::addColumn<std::vector<double>>("c");
  QTest::addColumn<int>("minCount");
  QTest::addColumn<int>("maxCount");
  QTest::addColumn<double>("firstX");
  QTest::addColumn<double>("lastXAbove");
  QTest::addColumn<double>("lastXBelow");

  QTest::addRow("Caglioti over 0..179") << WatchKind::caglioti << std::vector<double>{0, 0, 1, 0, 0, 0} << 180 << 180
                                        << 0.0 << 178.5 << 179.5;
  QTest::addRow("polynomial over 0..179") << WatchKind::polynomial << std::vector<double>{1} << 180 << 180 << 0.0
                                          << 178.5 << 179.5;
  QTest::addRow("tangent polynomial over 1..179")
      << WatchKind::polynomialTan << std::vector<double>{1} << 179 << 179 << 1.0 << 178.5 << 179.5;
  // 5 exp(20.5) is beyond 10^6: the span is cut to 1000, in steps of 5; 200 steps reach 1000
  // only up to the rounding of the repeated addition.
  QTest::addRow("lognormal of a huge mean") << WatchKind::lognormal << std::vector<double>{20, 1} << 199 << 200
                                            << 5.0 << 990.0 << 1000.0;
  // For mu 1, sigma 1 the span is 5 exp(1.5), about 22.41, so the first point is at about 0.112.
  const double span = 5 * std::exp(0.5 + 1.0);
  QTest::addRow("lognormal over five mean sizes")
      << WatchKind::lognormal << std::vector<double>{1, 1} << 199 << 200 << span / 200 << span * 0.99 << span;
  // Mean 10 gives a step of 0.6, so 100 points end at 60.
  QTest::addRow("gamma over six means") << WatchKind::gamma << std::vector<double>{10, 2} << 99 << 100 << 0.6
                                        << 58.0 << 60.0;
}

void WatchFunctionsTest::spans() {
  QFETCH(WatchKind, kind);
  QFETCH(std::vector<double>, c);
  QFETCH(int, minCount);
  QFETCH(int, maxCount);
  QFETCH(double, firstX);
  QFETCH(double, lastXAbove);
  QFETCH(double, lastXBelow);
  const WatchPoints points = watchCurves(kind, c).value().front();
  QVERIFY2(int(points.size()) >= minCount && int(points.size()) <= maxCount, qPrintable(QString::number(points.size())));
  QVERIFY(near(points.front().x(), firstX));
  QVERIFY(points.back().x() > lastXAbove);
  QVERIFY(points.back().x() < lastXBelow);
  // x must rise at every step, so no step may stall or run backwards.
  for (std::size_t i = 1; i < points.size(); ++i) QVERIFY(points[i].x() > points[i - 1].x());
}

void WatchFunctionsTest::negativeRadicandIsNotDrawn() {
  // U = 0, V = -1, W = 0.5: the radicand 0.5 - tan(theta) is negative beyond tan(theta) = 0.5,
  // that is 2theta = 2 atan(0.5) = 53.13 degrees.
  const WatchPoints points = cagliotiFwhmPoints(0, -1, 0.5);
  const double limitDeg = 2 * std::atan(0.5) / 0.017453293;
  for (const QPointF& p : points) {
    // Below the limit y must equal the square root; from the limit on y must be NaN, leaving that
    // part of the curve undrawn.
    if (p.x() < limitDeg)
      QVERIFY(near(p.y(), std::sqrt(0.5 - tanTheta(p.x()))));
    else
      QVERIFY2(std::isnan(p.y()), qPrintable(QString::number(p.x())));
  }
}

// Only an upper bound on the point count is checked, so each row passes when the stepping ends
// with at most that many points, and with none when maxCount is 0.
void WatchFunctionsTest::lognormalStepsEnd_data() {
  QTest::addColumn<double>("mu");
  QTest::addColumn<double>("sigma");
  QTest::addColumn<int>("maxCount");
  // 5 exp(-744.5) is a few denormals: the two-hundredth step underflows to 0 and never advances.
  QTest::addRow("step underflows to zero") << -744.5 << 0.1 << 0;
  // 5 exp(-799.5) lies below the smallest denormal, so the span itself is 0.
  QTest::addRow("span underflows to zero") << -800.0 << 1.0 << 0;
  QTest::addRow("mean not a number") << std::nan("") << 1.0 << 0;
  QTest::addRow("spread not a number") << 1.0 << std::nan("") << 0;
  // An infinite spread gives an infinite span, cut to 1000 as with the huge mean.
  QTest::addRow("infinite spread, span cut to 1000") << 1.0 << HUGE_VAL << 200;
  QTest::addRow("negative spread") << 1.0 << -1.0 << 200;
}

void WatchFunctionsTest::lognormalStepsEnd() {
  QFETCH(double, mu);
  QFETCH(double, sigma);
  QFETCH(int, maxCount);
  const WatchPoints points = lognormalPoints(mu, sigma);
  QVERIFY2(int(points.size()) <= maxCount, qPrintable(QString::number(points.size())));
}

// Gamma(k) is infinite at 0 and the negative integers and overflows a double past about 171.6;
// Gamma(171) = 170! is about 7.3e306, and Gamma(-0.5) = -2 sqrt(pi), both finite.
void WatchFunctionsTest::gammaWithoutFiniteGammaGivesNoCurve_data() {
  QTest::addColumn<double>("k");
  QTest::addColumn<bool>("curve");
  QTest::addRow("k = 0, a pole") << 0.0 << false;
  QTest::addRow("k = -1, a pole") << -1.0 << false;
  QTest::addRow("k = 200, Gamma overflows") << 200.0 << false;
  QTest::addRow("k not a number") << std::nan("") << false;
  QTest::addRow("k = 171, Gamma still finite") << 171.0 << true;
  QTest::addRow("k = -0.5, between poles") << -0.5 << true;
}

void WatchFunctionsTest::gammaWithoutFiniteGammaGivesNoCurve() {
  QFETCH(double, k);
  QFETCH(bool, curve);
  // The direct call and watchCurves must agree on whether a curve exists.
  QCOMPARE(gammaPoints(10, k).has_value(), curve);
  QCOMPARE(watchCurves(WatchKind::gamma, {10, k}).has_value(), curve);
}

void WatchFunctionsTest::ramp_data() {
  QTest::addColumn<int>("k");
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("red");
  // (k + 1) * 255 / n in integer division, modulo 256.
  QTest::addRow("first of three") << 0 << 3 << 85;
  QTest::addRow("second of three") << 1 << 3 << 170;
  QTest::addRow("newest of three") << 2 << 3 << 255;
  QTest::addRow("only curve") << 0 << 1 << 255;
  QTest::addRow("first of two") << 0 << 2 << 127;
  // For 300 curves the first gets 255 / 300 = 0 and the newest 300 x 255 / 300 = 255.
  QTest::addRow("first of 300") << 0 << 300 << 0;
  QTest::addRow("newest of 300") << 299 << 300 << 255;
}

void WatchFunctionsTest::ramp() {
  QFETCH(int, k);
  QFETCH(int, n);
  QFETCH(int, red);
  // Only red varies: green and blue stay 0 and the colour is fully opaque.
  QCOMPARE(rampColour(k, n), QColor(red, 0, 0));
  QCOMPARE(rampColour(k, n).alpha(), 255);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(WatchFunctionsTest)
#include "WatchFunctions_test.moc"
