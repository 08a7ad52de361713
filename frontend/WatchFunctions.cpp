// Function watch curves: the point tables of each known function, and the colour ramp.
#include "WatchFunctions.h"

#include <cmath>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_gamma.h>

namespace {

constexpr double kDegToRad = 0.017453293;  // the watches' own rounding of pi/180
constexpr double kSqrt2 = 1.414213562;
constexpr double kSqrt2Pi = 2.506628275;
constexpr int kAngleCount = 180;  // 2theta = 0..179 degrees

// Lognormal span: five mean sizes, cut to 1000 when absurdly large, in 200 steps.
constexpr double kLognormalSpanMeans = 5;
constexpr double kLognormalSpanCap = 1e6;
constexpr double kLognormalCappedSpan = 1000;
constexpr double kLognormalSteps = 200;
// Gamma span: 100 steps of 0.06 mean sizes.
constexpr double kGammaStepMeans = 2 * 0.03;
constexpr double kGammaSteps = 100;
// The step loops add the step repeatedly; this many points end them whatever the rounding did.
constexpr int kMaxStepPoints = 400;

double halfAngleTan(double twoThetaDeg) { return std::tan(twoThetaDeg * kDegToRad * 0.5); }

// Points x = step, 2 step, ... while x < end, the abscissae accumulated by addition.
template <class F>
WatchPoints stepped(double step, double end, F y) {
  WatchPoints points;
  if (!(step > 0) || !std::isfinite(step)) return points;  // a step that underflowed never advances
  double x = step;
  for (int i = 0; i < kMaxStepPoints && x < end; ++i) {
    points.emplace_back(x, y(x));
    x += step;
  }
  return points;
}

template <class F>
WatchPoints overAngles(double first, F y) {
  WatchPoints points;
  for (double x = first; x < kAngleCount; x += 1) points.emplace_back(x, y(x));
  return points;
}

}  // namespace

WatchPoints cagliotiFwhmPoints(double u, double v, double w) {
  return overAngles(0, [&](double x) {
    const double t = halfAngleTan(x);
    const double radicand = t * (t * u + v) + w;
    return radicand < 0 ? std::nan("") : std::sqrt(radicand);
  });
}

WatchPoints cagliotiEtaPoints(double a, double b, double c) {
  return overAngles(0, [&](double x) { return x * (x * c * 0.5 + b) * 0.5 + a; });
}

WatchPoints polynomialPoints(const std::vector<double>& c) {
  return overAngles(0, [&](double x) {
    double y = c.empty() ? 0 : c[0];
    double power = 1;
    for (std::size_t j = 1; j < c.size(); ++j) {
      power *= x;
      y += c[j] * power;
    }
    return y;
  });
}

WatchPoints polynomialTanPoints(const std::vector<double>& c) {
  return overAngles(1, [&](double x) {
    const double t = halfAngleTan(x);
    double y = 0;
    double power = 1 / t;
    for (const double ck : c) {
      y += ck * power;
      power *= t;
    }
    return y;
  });
}

WatchPoints lognormalPoints(double mu, double sigma) {
  double span = kLognormalSpanMeans * std::exp(sigma * sigma / 2 + mu);  // five mean sizes
  if (span > kLognormalSpanCap) span = kLognormalCappedSpan;
  return stepped(span / kLognormalSteps, span, [&](double x) {
    const double z = (std::log(x) - mu) / (sigma * kSqrt2);
    return std::exp(-z * z) / (x * sigma * kSqrt2Pi);
  });
}

std::optional<WatchPoints> gammaPoints(double mean, double k) {
  // The front end's handler must never abort on a user's k; the status says what went wrong.
  gsl_set_error_handler_off();
  gsl_sf_result gammaK;
  if (gsl_sf_gamma_e(k, &gammaK) != GSL_SUCCESS || !std::isfinite(gammaK.val) || gammaK.val == 0)
    return std::nullopt;
  // Shape k and mean M, as the size models read them: scale M/k.
  const double rate = k / mean;
  const double step = mean * kGammaStepMeans;
  // (r x)^(k-1) e^(-r x) in one exponential: for a large k each factor alone over- or underflows.
  return stepped(step, kGammaSteps * step, [&](double x) {
    return std::exp((k - 1) * std::log(rate * x) - rate * x) * rate / gammaK.val;
  });
}

WatchPoints deltaPoints(double size) { return {QPointF(size, 0), QPointF(size, 1)}; }

QColor rampColour(int k, int n) { return QColor(((k + 1) * 255 / n) % 256, 0, 0); }
