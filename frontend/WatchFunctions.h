// The curves a function watch draws for one set of coefficients, and the red ramp that tells
// older curves of a watch from newer ones. Plain functions: no widgets, no history.
#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QPointF>

using WatchPoints = std::vector<QPointF>;

// Peak width over 2theta = 0..179 degrees: sqrt(U tan^2 + V tan + W) of tan(theta). A negative
// radicand gives NaN, which the plot does not draw.
WatchPoints cagliotiFwhmPoints(double u, double v, double w);
// Pseudo-Voigt mixing over 2theta = 0..179 degrees: a + b (2theta/2) + c (2theta/2)^2.
WatchPoints cagliotiEtaPoints(double a, double b, double c);
// c0 + c1 x + c2 x^2 + ... over x = 0..179.
WatchPoints polynomialPoints(const std::vector<double>& c);
// c0/t + c1 + c2 t + ... with t = tan(theta), over 2theta = 1..179 degrees (t = 0 is left out).
WatchPoints polynomialTanPoints(const std::vector<double>& c);
// Number density of sizes whose logarithm is normal with mean mu and standard deviation sigma,
// from a twohundredth of five mean sizes up to five mean sizes.
WatchPoints lognormalPoints(double mu, double sigma);
// Gamma density of the given mean and shape k over six mean sizes; nothing when Gamma(k) has no
// finite value (k = 0, a negative integer, or k beyond about 171.6).
std::optional<WatchPoints> gammaPoints(double mean, double k);
// A bar of height 1 at the size.
WatchPoints deltaPoints(double size);

// Colour of curve k (0 the oldest) of n: from dark red to (255, 0, 0) for the newest.
QColor rampColour(int k, int n);
