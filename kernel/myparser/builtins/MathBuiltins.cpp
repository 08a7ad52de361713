// Built-ins that compute numbers: elementary functions, GSL special functions, Laue classes and
// thermal displacement coefficients.
#include <cmath>
#include <cstdio>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_debye.h>
#include <gsl/gsl_sf_erf.h>
#include <gsl/gsl_sf_gamma.h>

#include "ElementTableData.h"
#include "myparser/builtins/BuiltinSupport.h"

namespace builtins {
namespace {

// Physical constants of the Debye B factor, in the units the formula combines them.
constexpr double kDebyeC1 = 5.268574783521058e-66;   // h^2 term
constexpr double kAvogadroPerKmol = 6.02214179e26;
constexpr double kBoltzmannScaled = 1.3806505000000002e-43;
// Gas constant R in J/(kmol K), as the fcc lattice-dynamics model uses it.
constexpr double kGasConstant = 8314.473073434396;

using Unary = double (*)(double);

// A one-number function giving IEEE results (NaN, infinities) for domain errors.
int unary(IParser* parser, Unary f) {
  if (!expectArgs(parser, 1)) return 1;
  double x;
  if (!takeNumber(parser, x)) return 1;
  parser->pushNumber(f(x));
  return 1;
}

// A GSL result: a failing status is a script error with GSL's reason (the call names the
// function). Underflow is not a failure: the result is the (tiny or zero) value.
int pushGsl(IParser* parser, int status, const gsl_sf_result& result) {
  if (status != GSL_SUCCESS && status != GSL_EUNDRFLW) return fail(parser, gsl_strerror(status));
  parser->pushNumber(result.val);
  return 1;
}

using GslUnary = int (*)(double, gsl_sf_result*);

int gslUnary(IParser* parser, GslUnary f) {
  if (!expectArgs(parser, 1)) return 1;
  double x;
  if (!takeNumber(parser, x)) return 1;
  gsl_sf_result result{};
  int status = f(x, &result);
  return pushGsl(parser, status, result);
}

}  // namespace

int sqrtFn(IParser* p) { return unary(p, [](double x) { return std::sqrt(x); }); }
int expFn(IParser* p) { return unary(p, [](double x) { return std::exp(x); }); }
int lnFn(IParser* p) { return unary(p, [](double x) { return std::log(x); }); }
int logFn(IParser* p) { return unary(p, [](double x) { return std::log10(x); }); }
int sinFn(IParser* p) { return unary(p, [](double x) { return std::sin(x); }); }
int cosFn(IParser* p) { return unary(p, [](double x) { return std::cos(x); }); }
int tanFn(IParser* p) { return unary(p, [](double x) { return std::tan(x); }); }
int asinFn(IParser* p) { return unary(p, [](double x) { return std::asin(x); }); }
int acosFn(IParser* p) { return unary(p, [](double x) { return std::acos(x); }); }
int atanFn(IParser* p) { return unary(p, [](double x) { return std::atan(x); }); }
int sinhFn(IParser* p) { return unary(p, [](double x) { return std::sinh(x); }); }
int coshFn(IParser* p) { return unary(p, [](double x) { return std::cosh(x); }); }
int tanhFn(IParser* p) { return unary(p, [](double x) { return std::tanh(x); }); }
int absFn(IParser* p) { return unary(p, [](double x) { return std::fabs(x); }); }

int gammaFn(IParser* p) { return gslUnary(p, gsl_sf_gamma_e); }
int erfFn(IParser* p) { return gslUnary(p, gsl_sf_erf_e); }
int erfcFn(IParser* p) { return gslUnary(p, gsl_sf_erfc_e); }

int gammaincFn(IParser* p) {
  if (!expectArgs(p, 2)) return 1;
  double a, x;
  if (!takeNumber(p, a) || !takeNumber(p, x)) return 1;
  gsl_sf_result result{};
  int status = gsl_sf_gamma_inc_e(a, x, &result);
  return pushGsl(p, status, result);
}

int laueClass(int n) {
  struct Range { int first, last, laue; };
  // Space-group number ranges of the Laue classes; trigonal groups alternate between 9 and 10.
  static constexpr Range ranges[] = {
      {1, 2, 1},     {3, 15, 2},    {16, 74, 3},   {75, 88, 4},   {89, 142, 5},
      {143, 148, 8}, {149, 149, 10}, {150, 150, 9}, {151, 151, 10}, {152, 152, 9},
      {153, 153, 10}, {154, 156, 9}, {157, 157, 10}, {158, 158, 9}, {159, 159, 10},
      {160, 161, 9}, {162, 163, 10}, {164, 167, 9}, {168, 176, 11}, {177, 194, 12},
      {195, 206, 13}, {207, 230, 14},
  };
  for (const Range& r : ranges) {
    if (n >= r.first && n <= r.last) return r.laue;
  }
  return 0;
}

int laue(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  double x;
  if (!takeNumber(p, x)) return 1;
  double n = std::trunc(x);
  int laueNumber = (n >= 1 && n <= 230) ? laueClass(static_cast<int>(n)) : 0;
  if (laueNumber == 0) {
    char message[96];
    std::snprintf(message, sizeof message, "space group %g out of range (1 to 230)", n);
    return fail(p, message);
  }
  p->pushNumber(laueNumber);
  return 1;
}

double builtinAtomWeight(const std::string& symbol) {
  return elementWeight(symbol, kRealElementRows);
}

namespace {

// The atom argument must be a known element symbol; on failure the error is already reported.
bool takeAtomWeight(IParser* p, int i, double& weight) {
  if (!p->isString(i)) {
    fail(p, "atom should be a string (element symbol)");
    return false;
  }
  std::string symbol = takeString(p, i);
  weight = builtinAtomWeight(symbol);
  if (weight == 0.0) {
    fail(p, "atomic type not recognised: " + symbol);
    return false;
  }
  return true;
}

}  // namespace

int bisoDebye(IParser* p) {
  if (p->getNrArgs() != 3) return fail(p, "DebyeB: expected 3 args");
  double theta, t;
  if (!takeNumber(p, theta) || !takeNumber(p, t)) return 1;
  double m;
  if (!takeAtomWeight(p, 0, m)) return 1;

  double w;
  if (t > 0) {
    double x = theta / t;
    gsl_sf_result d1{};
    int status = gsl_sf_debye_1_e(x, &d1);
    if (status != GSL_SUCCESS && status != GSL_EUNDRFLW)
      return fail(p, gsl_strerror(status));
    w = kDebyeC1 * kAvogadroPerKmol * t * (d1.val + x / 4) / (kBoltzmannScaled * m * theta * theta);
  } else {
    w = theta * 0.25 * kDebyeC1 * kAvogadroPerKmol / (m * theta * theta * kBoltzmannScaled);
  }
  double atan1 = std::atan(1.0);
  std::printf("T , 2B    -> %f %f\n", t, w);
  std::printf("u     -> %f\n", std::sqrt(w / (256 * atan1 * atan1)));
  p->pushNumber(w / 2);
  return 1;
}

int bisoUrbanfcc(IParser* p) {
  if (p->getNrArgs() != 8)
    return fail(p, "BisoUrbanfcc: expected 8 args (T, atom, acel, Natoms, Dave, boxsize, cl, clonct)");
  double t;
  if (!takeNumber(p, t)) return 1;
  double m;
  if (!takeAtomWeight(p, 0, m)) return 1;
  double acel, natoms, dave, boxsize, cl, clonct;
  if (!takeNumber(p, acel) || !takeNumber(p, natoms) || !takeNumber(p, dave) || !takeNumber(p, boxsize) ||
      !takeNumber(p, cl) || !takeNumber(p, clonct))
    return 1;
  (void)acel;  // accepted for the model's argument list, not part of the formula

  const double pi = 4 * std::atan(1.0);
  const double r = clonct;
  const double h = 1 / boxsize;
  const double v = cl * std::sqrt(3 / (2 * r * r + 1));
  const double nv = natoms / (pi * dave * dave * dave / 6);
  const double p2 = (2 * r * r + 1) / 3;
  const double p3 = (2 * r * r * r + 1) / 3;
  const double mu2 = (2 * r * r + 1) / p2;
  const double mu3 = (2 * r * r * r + 1) / std::pow(p2, 1.5);
  const double bigH = (pi / 4) * (mu2 * (6 / dave) * h * h / 3 + (16.0 / 9) * mu3 * h * h * h) + nv;
  const double r0 = std::pow(3 * bigH / (4 * pi), 1.0 / 3);
  const double q = (1 - (p2 / std::pow(p3, 2.0 / 3)) * std::pow(r0, 2.0 / 3) * pi * (6 / dave) / (12 * bigH)) *
                   (std::sqrt(p2) / std::pow(p3, 1.0 / 3)) * r0;
  const double s = (pi / 4) * (2 * mu2 * (6 / dave) * std::log(q / h) + 16 * mu3 * (q - h));
  // 2 T R S / (n_v v^2 M) is 8 pi^2 <|u|^2> over the three directions; B is 8 pi^2 <u_x^2>.
  p->pushNumber(2 * t * kGasConstant * s / (3 * nv * v * v * m));
  return 1;
}

}  // namespace builtins
