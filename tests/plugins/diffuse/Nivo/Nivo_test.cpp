// The small-angle model in process: its argument callback through an argument stack, and its
// values against formulas and quadratures computed here.
#include "CNivo.h"

#include "../../support/ArgumentStackParser.h"
#include "../../whole_pattern/MorlanModelBuilder.h"
#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "ModelRef.h"
#include "NivoBounds.h"
#include "OrientationAverages.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_sf_bessel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace varn;
using varn::test::ArgumentStackParser;
using varn::test::Value;

namespace {

// Checks CNivo against values computed here, with no logic shared with the model. Expected values
// come from the sphere amplitude, Guinier's law, GSL adaptive quadrature and fixed Gauss-Legendre
// double integrals, all defined at the top. NivoModels builds each model through
// ArgumentStackParser::runModel, initialises it and keeps it alive. evaluate then passes points of
// one axis kind through a CBrowser and copies out the CVectorCOW result. Argument and bound tests
// compare exact messages: the "calling Nivo: " form at the call, and the plain form from a
// CException after forceValue moves a parameter. Budget tests drive CubeAverage and
// CylinderAverage directly.
constexpr double kPi = std::numbers::pi;
// Axis-kind codes handed to CBrowser and the model; one test passes 7, which is none of these, to
// reach the model's refusal.
constexpr int kSpaceTwoTheta = 0, kSpaceQAngstrom = 1, kSpaceQNm = 2, kSpaceS = 3;

// ---- Independent references ----------------------------------------------------------------

// The squared sphere amplitude 3 (sin u - u cos u)/u^3, u = pi s D.
double sphere(double s, double d) {
  // u = 0 would give 0/0, so every caller skips s = 0: the tests compare the s = 0 value with the
  // scale directly or substitute the limit 1.
  const double u = kPi * s * d;
  const double a = 3.0 * (std::sin(u) - u * std::cos(u)) / (u * u * u);
  return a * a;
}

// Returns the limit 1 at z = 0, so the cube and cylinder references stay finite when a projection
// vanishes.
double sinc(double z) { return z == 0.0 ? 1.0 : std::sin(z) / z; }

// GSL adaptive quadrature of f over [a, b] (b infinite: semi-infinite rule).
double integrate(const std::function<double(double)>& f, double a, double b = INFINITY) {
  // Adapts the std::function to GSL's C callback: the function's address travels as the void*
  // params and is cast back here. The const_cast only fits gsl_function's non-const pointer; the
  // function is only called.
  struct Call {
    static double at(double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); }
  };
  // With the handler off, a failing rule returns a status that EXPECT_EQ reports, instead of
  // aborting the whole test binary.
  gsl_set_error_handler_off();
  // 2000 subintervals, the same limit passed to both rules below; unique_ptr frees the workspace
  // on every return path.
  std::unique_ptr<gsl_integration_workspace, void (*)(gsl_integration_workspace*)> w{
      gsl_integration_workspace_alloc(2000), gsl_integration_workspace_free};
  gsl_function g{&Call::at, const_cast<std::function<double(double)>*>(&f)};
  double value = 0, error = 0;
  // The default b = INFINITY selects qagiu, which maps [a, inf) onto a finite interval; otherwise
  // qag uses a 61-point Gauss-Kronrod rule. Both aim for absolute 1e-13 or relative 1e-11.
  const int status = std::isinf(b) ? gsl_integration_qagiu(&g, a, 1e-13, 1e-11, 2000, w.get(), &value, &error)
                                   : gsl_integration_qag(&g, a, b, 1e-13, 1e-11, 2000, GSL_INTEG_GAUSS61, w.get(),
                                                         &value, &error);
  // A failed status marks the test as failed, but the last estimate is still returned so the
  // comparison that follows can run.
  EXPECT_EQ(status, GSL_SUCCESS) << gsl_strerror(status);
  return value;
}

// A fixed Gauss-Legendre rule of many nodes: no adaptivity shared with the model's integrators.
double gaussLegendre(const std::function<double(double)>& f, double a, double b, int nodes = 400) {
  // The table holds nodes and weights for the given count; glfixed_point maps node i onto [a, b]
  // and scales its weight to match.
  std::unique_ptr<gsl_integration_glfixed_table, void (*)(gsl_integration_glfixed_table*)> t{
      gsl_integration_glfixed_table_alloc(nodes), gsl_integration_glfixed_table_free};
  double sum = 0.0;
  // An n-node Gauss-Legendre rule is exact for polynomials up to degree 2n - 1; the smooth
  // integrands here converge well before 400 nodes.
  for (int i = 0; i < nodes; ++i) {
    double x = 0, w = 0;
    gsl_integration_glfixed_point(a, b, i, &x, &w, t.get());
    sum += w * f(x);
  }
  return sum;
}

// Randomly oriented cubes: the mean of the squared amplitude over one octant of directions,
// (2/pi) times the integral over the azimuth phi and over u = n1 (uniform measure).
double cubeReference(double q, double a) {
  // The cube's symmetry makes one octant enough. With u = n1, the octant's area in (phi, u) is
  // (pi/2) * 1, so the factor 2/pi turns the sum into a mean. At q = 0 the integrand is 1 and the
  // result is (2/pi)(pi/2) = 1.
  return 2.0 / kPi * gaussLegendre([&](double phi) {
           return gaussLegendre([&](double u) {
             const double r = std::sqrt(1.0 - u * u);
             // The direction is (u, r cos phi, r sin phi) with r = sqrt(1 - u^2), a unit vector.
             // Each factor is the sinc of half of q times the edge times one component.
             const double f = sinc(q * a * u / 2) * sinc(q * a * r * std::cos(phi) / 2) * sinc(q * a * r * std::sin(phi) / 2);
             return f * f;
           }, 0.0, 1.0, 200);
         }, 0.0, kPi / 2, 200);
}

// Randomly oriented cylinders: the mean over u = cos(psi) in [0, 1] of the squared amplitude;
// the disc's amplitude is its own area integral (2/R^2) int_0^R J0(q_perp r) r dr.
double cylinderReference(double q, double length, double diameter) {
  // Averaging over u = cos(psi) in [0, 1] with uniform weight covers a hemisphere, which is enough
  // for a cylinder symmetric about its mid-plane. At q = 0, sinc is 1 and the disc factor is 2 *
  // int_0^1 t dt = 1, so the mean is 1.
  return gaussLegendre([&](double u) {
    const double qPerp = q * std::sqrt(1.0 - u * u);
    // Substituting r = (D/2) t turns (2/R^2) int_0^R J0(q_perp r) r dr into 2 int_0^1 J0(q_perp R
    // t) t dt, so the factor 2 here stands for 2/R^2 times R^2.
    const double disc = 2.0 * gaussLegendre([&](double t) { return gsl_sf_bessel_J0(qPerp * diameter / 2 * t) * t; },
                                            0.0, 1.0, 60);
    const double f = sinc(q * length * u / 2) * disc;
    return f * f;
  }, 0.0, 1.0, 200);
}

// ---- The model under test ------------------------------------------------------------------

// Makes models through the callback as the kernel does, holds them and evaluates them.
class NivoModels {
 public:
  // The result of the callback; the model, initialised and held, when it succeeded.
  test::CallResult make(std::vector<Value> args, CNivo** made = nullptr) {
    // The model is created raw: held takes it only when the callback succeeds, and on failure it
    // is deleted here.
    auto* nivo = new CNivo;
    test::CallResult r = parser.runModel("Nivo", nivo, std::move(args));
    if (r.failed) {
      // Deletion runs inside silently because the destructor prints a trace line, as NivoTrace
      // checks at the end of this file.
      silently([&] { delete nivo; });
      return r;
    }
    // init runs only after a successful callback and before any evaluation; a failed model is
    // never initialised.
    nivo->init();
    held.emplace_back(nivo);
    // made is left untouched on failure, so callers set it to nullptr first and can tell the two
    // outcomes apart.
    if (made) *made = nivo;
    return r;
  }
  // Records a non-fatal failure and returns nullptr when the arguments are refused; callers that
  // go on to use the model guard with ASSERT_NE or rely on the failure already recorded.
  CNivo* model(std::vector<Value> args) {
    CNivo* nivo = nullptr;
    const test::CallResult r = make(std::move(args), &nivo);
    EXPECT_FALSE(r.failed) << r.message;
    return nivo;
  }
  // Each parameter is owned by params, so the pointer passed as a script argument stays valid for
  // as long as the NivoModels object lives.
  CParameter* param(const char* name, double value) {
    params.push_back(std::make_unique<CParameter>(name));
    params.back()->forceValue(value);
    return params.back().get();
  }
  // The held models are released first, inside silently to swallow their destructor trace. Because
  // of this, and because held is declared after params, models are gone before the parameters
  // given to them are destroyed.
  ~NivoModels() {
    silently([&] { held.clear(); });
  }

  // Public so that tests can read remaining() after a call to see how much of the argument stack
  // the callback consumed.
  ArgumentStackParser parser;

 private:
  // Uses gtest's internal capture to discard whatever f prints to stdout; the captured text is
  // dropped.
  static void silently(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::unique_ptr<CParameter>> params;
  // Models that passed the callback, kept until the NivoModels object is destroyed.
  std::vector<ModelRef> held;
};

// Runs one evaluation over the given points and copies the result into a plain vector. x is taken
// by value so x.data() stays valid for the CBrowser during eval.
std::vector<double> evaluate(CNivo* nivo, std::vector<double> x, int space) {
  const int n = static_cast<int>(x.size());
  // The point count is set only while the model has none, so a second evaluation of the same model
  // keeps the count from the first.
  if (nivo->getNrPoints() == 0) nivo->setNrPoints(n);
  CBrowser browser(1, n, x.data(), space);
  CVectorCOW y(n);
  nivo->eval(y, &browser);
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) out[i] = y.get(i);
  return out;
}

// Builds the seven-argument sphere form. The defaults, Delta D 0.1 and Dmax 50, give 50 / 0.1 =
// 500 size steps, well inside the 2000 bound.
std::vector<Value> sphereArgs(const char* distribution, double scale, double mean, double variance,
                              double deltaD = 0.1, double dMax = 50) {
  return {scale, std::string("sphere"), std::string(distribution), mean, variance, deltaD, dMax};
}

// ---- Arguments -----------------------------------------------------------------------------

TEST(NivoArguments, CountsAndKindsAreTestedFirstArgumentFirstAndNothingIsTaken) {
  // Each row gives the arguments and the exact message expected from the call.
  struct Row {
    const char* name;
    std::vector<Value> args;
    const char* message;
  };
  const std::string S = "sphere", L = "lognormal", bad = "x";
  // A valid seven-argument sphere call; every row starts from it.
  auto seven = [&] { return std::vector<Value>{1.0, S, L, 2.0, 0.3, 0.1, 50.0}; };
  // Appends extra values first, then overwrites positions by index in the final vector, so a
  // change can reach the appended values too.
  auto with = [&](std::vector<Value> extra, std::vector<std::pair<int, Value>> changes = {}) {
    std::vector<Value> v = seven();
    v.insert(v.end(), extra.begin(), extra.end());
    for (auto& [index, value] : changes) v[index] = value;
    return v;
  };
  // Rows that damage two arguments at once, such as mean with Dmax or shape with variance, show
  // that the lowest position is reported first. The twelve- and fifteen-argument rows show that
  // the trailing Biso is checked before all the others.
  const Row rows[] = {
      {"no arguments", {}, "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"six", {1.0, S, L, 2.0, 0.3, 0.1}, "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"nine", with({1.0, 2.0}), "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"thirteen", with({1., 2., 3., 4., 5., 6.}), "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"sixteen", with({1., 2., 3., 4., 5., 6., 7., 8., 9.}),
       "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"scale a string", with({}, {{0, bad}}), "calling Nivo: Nivo arg 1: (scale)"},
      {"domain shape a number", with({}, {{1, 1.0}, {4, bad}}), "calling Nivo: Nivo arg 2: string (domain shape)"},
      {"distribution shape a number", with({}, {{2, 1.0}}), "calling Nivo: Nivo arg 3: string (distribution shape)"},
      {"mean", with({}, {{3, bad}, {6, bad}}), "calling Nivo: Nivo arg 4: parameter (mean)"},
      {"variance", with({}, {{4, bad}}), "calling Nivo: Nivo arg 5: parameter (variance)"},
      {"Delta D", with({}, {{5, bad}}), "calling Nivo: Nivo par 6: parameter (Delta D)"},
      {"Dmax", with({}, {{6, bad}}), "calling Nivo: Nivo par 7: parameter (Dmax)"},
      {"Biso of eight", with({bad}), "calling Nivo: Nivo arg 8: parameter (Biso)"},
      {"MaxS of ten", with({5.0, bad, 0.0}), "calling Nivo: Nivo arg 9: parameter (MaxS)"},
      {"HonW of eleven", with({bad, 5.0, 1.0, bad}), "calling Nivo: Nivo arg 8: parameter (HonW)"},
      {"twelve tests its Biso first", with({bad, 5.0, 1.0, 0.0, bad}), "calling Nivo: Nivo arg 12: parameter (Biso)"},
      {"twelve, then in order", with({1.0, 5.0, 1.0, bad, 0.0}), "calling Nivo: Nivo arg 11: parameter (precision)"},
      {"L of fourteen", with({1., 1., 1., bad, 5., 1., 0.}), "calling Nivo: Nivo arg 11: parameter (L)"},
      {"fifteen tests its Biso first", with({1., bad, 1., 1., 5., 1., 0., bad}),
       "calling Nivo: Nivo arg 15: parameter (Biso)"},
  };
  // A fresh NivoModels per row, so no model or stack state carries over between rows.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    const test::CallResult result = models.make(r.args);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.returned, 1);
    EXPECT_EQ(result.message, r.message);
    // A remaining count equal to the argument count shows that the callback popped nothing, even
    // though it failed partway through its checks.
    EXPECT_EQ(models.parser.remaining(), static_cast<int>(r.args.size()));
  }
}

// Mixed-case words are accepted; an extra trailing s, an empty word and a doubled space are
// refused, each with the message of the word that failed.
TEST(NivoArguments, ShapeWordsAreMatchedWithoutRegardToCase) {
  struct Row {
    const char* domain;
    const char* distribution;
    const char* message;  // null: accepted
  };
  const Row rows[] = {
      {"Sphere", "LOGNORMAL", nullptr},
      {"CYLINDERh", "generalised gamma", nullptr},
      {"spheres", "delta", "calling Nivo: Nivo: wrong cShape !?!?!?!?"},
      {"", "delta", "calling Nivo: Nivo: wrong cShape !?!?!?!?"},
      {"sphere", "normal", "calling Nivo: Nivo: wrong dShape !?!?!?!?"},
      {"cube", "generalised  gamma", "calling Nivo: Nivo: wrong dShape !?!?!?!?"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.domain) + "/" + r.distribution);
    NivoModels models;
    // Ten arguments, so the cube and cylinder forms also get their integration arguments and only
    // the words decide the outcome.
    const test::CallResult result = models.make(
        {1.0, std::string(r.domain), std::string(r.distribution), 2.0, 0.3, 0.1, 50.0, 100.0, 1.0, 0.0});
    EXPECT_EQ(result.failed, r.message != nullptr) << result.message;
    if (r.message) {
      EXPECT_EQ(result.message, r.message);
    }
  }
}

TEST(NivoArguments, ParametersAreAddedInScriptOrder) {
  // Counts 7 and 8 are expected to fail for a cylinder; the other counts are all accepted forms.
  for (int count : {7, 8, 10, 11, 12, 14, 15}) {
    SCOPED_TRACE(count);
    NivoModels models;
    // The scale is the only parameter before the two shape words, which are strings and not
    // parameters.
    std::vector<Value> args{models.param("scale", 1.0), std::string("cylinder"), std::string("delta")};
    // Every parameter's value is its script position (nrsteps, wherever it sits, stays valid).
    for (int k = 4; k <= count; ++k) args.push_back(models.param("p", k));
    CNivo* nivo = nullptr;
    const test::CallResult r = models.make(args, &nivo);
    if (count == 7 || count == 8) {
      // A cylinder needs nrsteps, Max and precision.
      EXPECT_EQ(r.message, "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments");
      continue;
    }
    ASSERT_FALSE(r.failed) << r.message;
    // The two shape words are not parameters, so count - 2 remain; ten arguments give eight
    // parameters.
    ASSERT_EQ(nivo->getNrParams(), count - 2);
    EXPECT_EQ(nivo->getParameter(0)->getValue(), 1.0);
    // Parameter i sits at script position i + 3, after the scale and the two words. For ten
    // arguments, parameter 1 holds 4 and parameter 7 holds 10.
    for (int i = 1; i < count - 2; ++i) EXPECT_EQ(nivo->getParameter(i)->getValue(), i + 3) << i;
  }
}

TEST(NivoArguments, WithoutANewObjectTheCallFailsAndTheProcessGoesOn) {
  ArgumentStackParser parser;
  ::testing::internal::CaptureStdout();
  // run, unlike runModel, supplies no new object for the callback, so the callback itself must
  // refuse.
  const test::CallResult r = parser.run("Nivo", CNivo().getFunc(), sphereArgs("delta", 1, 5, 0));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.message, "calling Nivo: Nivo: wrong fNivo !?!|?!|");
  // rfind(text, 0) == 0 is a starts-with test: the same words must also reach the console.
  EXPECT_EQ(console.rfind("Nivo: wrong fNivo !?!|?!|", 0), 0u);
}

TEST(NivoArguments, ValuesThatCannotBeComputedAreScriptErrors) {
  struct Row {
    const char* name;
    std::vector<Value> args;
    const char* message;  // null: accepted
  };
  const std::string cube = "cube", cyl = "cylinder", delta = "delta";
  // 50 / 1e-6 gives the 50000000 size steps in the refusal. The single-size "york" and the cube
  // rows are accepted even with Delta D or Dmax of 0, so those size checks apply only to the
  // summed distributions.
  const Row rows[] = {
      {"Delta D zero", sphereArgs("lognormal", 1, 2, 0.3, 0.0, 50),
       "calling Nivo: Nivo par 6: Delta D must be positive, got 0"},
      {"Delta D negative", sphereArgs("gamma", 1, 2, 3, -0.5, 50),
       "calling Nivo: Nivo par 6: Delta D must be positive, got -0.5"},
      {"Dmax below Delta D", sphereArgs("lognormal", 1, 2, 0.3, 1.0, 0.5),
       "calling Nivo: Nivo par 7: Dmax 0.5 is below Delta D 1: no size to sum over"},
      {"too many size steps", sphereArgs("lognormal", 1, 2, 0.3, 1e-6, 50),
       "calling Nivo: Nivo: Dmax/Delta D gives 50000000 size steps, more than 2000"},
      {"gamma with mean 0", sphereArgs("gamma", 1, 0, 3),
       "calling Nivo: Nivo: the gamma distribution needs mean and variance above 0, got 0 and 3"},
      {"single sphere of diameter 0", sphereArgs("delta", 1, 0, 0.3),
       "calling Nivo: Nivo arg 4: a sphere of diameter 0 has no form factor"},
      {"single sphere ignores Delta D", sphereArgs("york", 1, 5, 0.3, 0.0, 0.0), nullptr},
      {"cube without its integration arguments", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0},
       "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"cylinder with Biso only", {1.0, cyl, delta, 5.0, 2.0, 0.0, 0.0, 1.0},
       "calling Nivo: Nivo: expected 7, 8, 11, 12, 14 or 15 arguments"},
      {"cube nrsteps 0", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0},
       "calling Nivo: Nivo: nrsteps must be between 1 and 1000, got 0"},
      {"cylinder nrsteps truncated to 0", {1.0, cyl, delta, 5.0, 2.0, 0.0, 0.0, 0.0, 0.9, 1.0, 0.0},
       "calling Nivo: Nivo: nrsteps must be between 1 and 1000, got 0.9"},
      {"cube nrsteps beyond the bound", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0, 1e9, 1.0, 0.0},
       "calling Nivo: Nivo: nrsteps must be between 1 and 1000, got 1e+09"},
      {"cube ignores Delta D", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0, 20.0, 1.0, 0.0}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    const test::CallResult result = models.make(r.args);
    EXPECT_EQ(result.failed, r.message != nullptr) << result.message;
    if (r.message) {
      EXPECT_EQ(result.message, r.message);
    }
  }
}

// Each bound: the largest value is accepted, one step beyond is refused at the call, and a
// refined value that moves beyond it ends the evaluation with the same words.
TEST(NivoBounds, JustInsideIsAcceptedJustOutsideIsRefused) {
  const std::string cube = "cube", cyl = "cylinder", delta = "delta";
  struct Row {
    const char* name;
    std::vector<Value> inside;
    int parameter;  // the one moved beyond the bound, in script order from the scale
    double outside;
    const char* message;
  };
  // Dmax 200 over Delta D 0.1 gives exactly 2000 steps, the largest accepted. 200.1 / 0.1 gives
  // 2001, and 200 / 0.0999 = 2002.002 gives 2002.
  const Row rows[] = {
      {"size steps", sphereArgs("lognormal", 1, 2, 0.3, 0.1, 200), 4, 200.1,
       "Nivo: Dmax/Delta D gives 2001 size steps, more than 2000"},
      {"size steps by a finer Delta D", sphereArgs("gamma", 1, 2, 3, 0.1, 200), 3, 0.0999,
       "Nivo: Dmax/Delta D gives 2002 size steps, more than 2000"},
      {"cube nrsteps", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0, 1000.0, 1.0, 0.0}, 5, 1001,
       "Nivo: nrsteps must be between 1 and 1000, got 1001"},
      {"cylinder nrsteps", {1.0, cyl, delta, 5.0, 2.0, 0.0, 0.0, 1.0, 1000.0, 1.0, 0.0}, 6, 1001,
       "Nivo: nrsteps must be between 1 and 1000, got 1001"},
      {"cube precision", {1.0, cube, delta, 5.0, 0.0, 0.0, 0.0, 30.0, 1.0, kMinPrecision}, 7, 0.99 * kMinPrecision,
       "Nivo: precision 1.09912e-14 is finer than 1.11022e-14, below double resolution"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    CNivo* nivo = models.model(r.inside);
    ASSERT_NE(nivo, nullptr);
    const std::vector<double> q = {0.1, 0.2};
    // Any exception from the accepted model becomes a recorded failure rather than ending the row
    // before the refusal checks.
    try {
      EXPECT_GT(evaluate(nivo, q, kSpaceQNm)[0], 0.0);
    } catch (const CException& e) {
      ADD_FAILURE() << e.getMessage();
    }

    std::vector<Value> beyond = r.inside;
    // Parameter 0 is the scale at script index 0; parameter p > 0 sits at index p + 2. For
    // example, Dmax (4) is at 6 and cube precision (7) is at 9.
    beyond[r.parameter == 0 ? 0 : r.parameter + 2] = r.outside;  // two shape words after the scale
    const test::CallResult refused = models.make(beyond);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.message, std::string("calling Nivo: ") + r.message);

    // Forcing the held model's parameter stands for a refinement moving past the bound; evaluation
    // must then throw the same words, without the "calling Nivo: " prefix.
    nivo->getParameter(r.parameter)->forceValue(r.outside);
    try {
      evaluate(nivo, q, kSpaceQNm);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), r.message);
    }
  }
}

// ---- Spheres -------------------------------------------------------------------------------

TEST(NivoSpheres, SingleSizeFollowsTheFormFactorForEveryDistributionButTheSums) {
  // Every distribution here is expected to give a single sphere of diameter d; the variance 0.4
  // has no effect on them.
  const double scale = 3.0, d = 10.0;
  // s at u = pi s D of 0, 1, 2.5, the first zero 4.493409 and beyond it.
  const std::vector<double> u = {0.0, 1.0, 2.5, 4.493409, 6.0, 9.0};
  std::vector<double> s;
  // s = u / (pi d): for u = 1 and d = 10, s = 1 / (10 pi), about 0.0318.
  for (double ui : u) s.push_back(ui / (kPi * d));
  // "Delta" checks that the distribution word is also matched without regard to case.
  for (const char* distribution : {"delta", "york", "generalised gamma", "Delta"}) {
    SCOPED_TRACE(distribution);
    NivoModels models;
    const std::vector<double> y = evaluate(models.model(sphereArgs(distribution, scale, d, 0.4)), s, kSpaceS);
    EXPECT_EQ(y[0], scale);  // exactly the scale at s = 0
    for (std::size_t i = 1; i < s.size(); ++i) {
      SCOPED_TRACE(u[i]);
      EXPECT_NEAR(y[i], scale * sphere(s[i], d), 1e-13 * scale);
    }
    // u = 4.493409 is the first root of tan u = u, where the amplitude, and so the intensity,
    // vanishes.
    EXPECT_LT(y[3], 1e-12 * scale);  // the first zero of the amplitude
  }
}

TEST(NivoSpheres, SumsOverTheDensityMatchAQuadrature) {
  struct Row {
    const char* name;
    double mean, variance;
    std::function<double(double)> density;  // unnormalised is enough: the model normalises
  };
  // The densities below are written with the same two numbers that the call passes as mean and
  // variance.
  const double m = std::log(6.0), w = 0.3;
  const double k = 4.0, mu = 6.0;
  const Row rows[] = {
      {"lognormal", m, w, [=](double d) { return std::exp(-std::pow(std::log(d) - m, 2) / (2 * w * w)) / d; }},
      {"gamma", mu, k, [=](double d) { return std::pow(d, k - 1) * std::exp(-k * d / mu); }},
  };
  const std::vector<double> s = {0.0, 0.02, 0.08, 0.15, 0.3};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    // Steps of 0.03 nm to 60 nm (the 2,000 steps the bound admits): the size sum is a rectangle
    // rule of a density that vanishes smoothly at both ends, as accurate as the quadrature itself.
    const std::vector<double> y = evaluate(models.model(sphereArgs(r.name, 2.0, r.mean, r.variance, 0.03, 60)), s, kSpaceS);
    // Dividing by this integral normalises the density, so the scale 2.0 is the value at s = 0.
    const double norm = integrate(r.density, 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
      SCOPED_TRACE(s[i]);
      const double expected =
          2.0 * integrate([&](double d) { return r.density(d) * (s[i] == 0 ? 1.0 : sphere(s[i], d)); }, 0.0) / norm;
      EXPECT_NEAR(y[i], expected, 1e-8 * expected);
    }
  }
}

TEST(NivoSpheres, EightArgumentsDampWithBiso) {
  NivoModels models;
  std::vector<Value> args = sphereArgs("delta", 5.0, 8.0, 0.0);
  // The damping factor is exp(-Biso s^2). At s = 0.1 it is exp(-0.4), about 0.670, on top of the
  // sphere's own decay.
  args.push_back(40.0);  // Biso in nm^2
  const std::vector<double> s = {0.0, 0.05, 0.1, 0.2};
  const std::vector<double> y = evaluate(models.model(args), s, kSpaceS);
  EXPECT_EQ(y[0], 5.0);
  for (std::size_t i = 1; i < s.size(); ++i) {
    EXPECT_NEAR(y[i], 5.0 * sphere(s[i], 8.0) * std::exp(-40.0 * s[i] * s[i]), 1e-13);
  }
}

TEST(NivoSpheres, EveryAxisKindGivesTheSameCurveInS) {
  // The same physical points as s (1/nm), q (1/nm), q (1/Angstrom) and 2theta (radians) for a
  // wavelength of 0.154 nm, the last through a whole-pattern model that owns the component.
  const double wavelengthNm = 0.154;
  const std::vector<double> s = {0.01, 0.05, 0.12, 0.3};
  std::vector<double> qNm, qAngstrom, twoThetaDeg;
  for (double si : s) {
    // q = 2 pi s in 1/nm; dividing by 10 gives 1/Angstrom, since 1 nm is 10 Angstrom.
    qNm.push_back(2 * kPi * si);
    qAngstrom.push_back(2 * kPi * si / 10);
    // Inverts s = 2 sin(theta) / lambda and scales by 180/pi. For s = 0.3, s lambda / 2 = 0.0231,
    // so 2theta is about 0.0462 times 180/pi, about 2.65.
    twoThetaDeg.push_back(2 * std::asin(si * wavelengthNm / 2) * 180 / kPi);
  }
  NivoModels models;
  const std::vector<Value> args = sphereArgs("delta", 1.0, 12.0, 0.0);
  const struct {
    const char* name;
    std::vector<double> x;
    int space;
  } rows[] = {{"s", s, kSpaceS}, {"q in 1/nm", qNm, kSpaceQNm}, {"q in 1/A", qAngstrom, kSpaceQAngstrom}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new model per axis kind, so the point count set by evaluate never carries over between
    // rows.
    const std::vector<double> y = evaluate(models.model(args), r.x, r.space);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(y[i], sphere(s[i], 12.0), 1e-12);
  }

  SCOPED_TRACE("2theta through the owner");
  std::vector<double> y;
  ::testing::internal::CaptureStdout();  // the owner's grid line and trace
  {
    // The inner block ends the owner's life while stdout is still captured, so its output on
    // destruction is discarded too.
    varn::testing::MorlanModelBuilder owner;
    owner.radiation(0, wavelengthNm, 1.0);
    CNivo* nivo = models.model(args);
    owner.model().addList.emplace_back(nivo);
    // Listing the model and pointing it at the owner lets it take the wavelength set by
    // radiation(); without this, 2theta data are refused, as the next test shows.
    nivo->owner = &owner.model();
    y = owner.evaluate(twoThetaDeg, kSpaceTwoTheta);
  }
  ::testing::internal::GetCapturedStdout();
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(y[i], sphere(s[i], 12.0), 1e-12);
}

TEST(NivoSpheres, WhatCannotBeComputedEndsTheEvaluationWithAMessage) {
  struct Row {
    const char* name;
    int space;
    std::function<void(CNivo*)> change;
    const char* message;
  };
  // Changes are applied after the call has accepted the arguments, so each refusal comes from the
  // evaluation alone.
  const Row rows[] = {
      {"2theta without an owner", kSpaceTwoTheta, nullptr,
       "Nivo: 2theta data need the wavelength of the whole-pattern model, got 0 nm"},
      {"an unknown axis kind", 7, nullptr, "Nivo: data of axis kind 7 are not small-angle data (2theta, q or s)"},
      // A refined Delta D that wanders to 0 would loop for ever.
      {"Delta D refined to 0", kSpaceS, [](CNivo* n) { n->getParameter(3)->forceValue(0.0); },
       "Nivo par 6: Delta D must be positive, got 0"},
      // All the density far below the sizes summed: no weight to normalise by.
      {"no weight on the sizes", kSpaceS, [](CNivo* n) { n->getParameter(1)->forceValue(30.0); },
       "Nivo: the size distribution (mean 30, variance 0.3) sums to 0 on the sizes 0.1 to 50"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    CNivo* nivo = models.model(sphereArgs("lognormal", 1.0, 2.0, 0.3));
    if (r.change) r.change(nivo);
    try {
      evaluate(nivo, {0.1, 0.2}, r.space);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(e.getMessage(), r.message);
    }
  }
}

// ---- Cubes and cylinders -------------------------------------------------------------------

TEST(NivoOrientationAverages, MatchGuinierAndDirectDoubleIntegrals) {
  const double edge = 10.0, length = 20.0, diameter = 6.0, scale = 7.0;
  // Guinier: 1 - q^2 Rg^2/3 with Rg^2 = a^2/4 for the cube, D^2/8 + L^2/12 for the cylinder;
  // at q Rg = 0.01 the next term is below 1e-8.
  const double rgCube = edge / 2, rgCylinder = std::sqrt(diameter * diameter / 8 + length * length / 12);
  struct Row {
    const char* name;
    std::vector<Value> args;
    double q;
    double expected;
  };
  const std::string delta = "delta";
  const double precision = 1e-10;  // tight, so that the comparisons test the formulas
  // Max 1e9 keeps every point below the cut-off, and nrsteps 30 sits in its accepted range.
  const std::vector<Value> cube = {scale, std::string("CUBE"), delta, edge, 0.0, 0.0, 0.0, 30.0, 1e9, precision};
  const std::vector<Value> cylinder = {scale, std::string("cylinder"), delta, length, diameter, 0.0, 0.0,
                                       1.0, 30.0, 1e9, precision};
  const double qc = 0.01 / rgCube, ql = 0.01 / rgCylinder;
  const Row rows[] = {
      {"cube at q = 0", cube, 0.0, 1.0},
      {"cube, Guinier", cube, qc, 1 - qc * qc * rgCube * rgCube / 3},
      {"cube at q a = 5", cube, 0.5, cubeReference(0.5, edge)},
      {"cube at q a = 13", cube, 1.3, cubeReference(1.3, edge)},
      {"cylinder at q = 0", cylinder, 0.0, 1.0},
      {"cylinder, Guinier", cylinder, ql, 1 - ql * ql * rgCylinder * rgCylinder / 3},
      {"cylinder at q = 0.4", cylinder, 0.4, cylinderReference(0.4, length, diameter)},
      {"cylinder at q = 1.5", cylinder, 1.5, cylinderReference(1.5, length, diameter)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    // Dividing by the scale below compares the normalised average, which is 1 at q = 0.
    const std::vector<double> y = evaluate(models.model(r.args), {r.q}, kSpaceQNm);
    // The integrators' absolute tolerance (1e-10) bounds small values; 1e-8 relative the rest.
    EXPECT_NEAR(y[0] / scale, r.expected, 1e-8 * r.expected + 1e-9);
  }
}

TEST(NivoOrientationAverages, EveryFormWithIntegrationArgumentsFindsThemInItsOwnPlace) {
  // nrsteps 30, Max 100, precision 1e-8 wherever the form keeps them; HonW, H, K, L and the
  // trailing Biso get values that would break the integration if they were read instead.
  const std::string delta = "delta";
  const std::vector<double> q = {0.2, 0.9, 1.7};
  struct Row {
    const char* name;
    std::vector<double> extras;  // script arguments 8, 9, ...
  };
  // The nonsense values -7, -1 and -9 fill HonW, H, K, L and the trailing Biso; the integration
  // arguments keep the same values in every row.
  const Row rows[] = {
      {"10: nrsteps, MaxS, precision", {30, 100, 1e-8}},
      {"11: HonW first", {-7, 30, 100, 1e-8}},
      {"12: Biso last", {-7, 30, 100, 1e-8, -9}},
      {"14: HonW, H, K, L first", {-7, -1, 0, 0, 30, 100, 1e-8}},
      {"15: and Biso last", {-7, -1, 0, 0, 30, 100, 1e-8, -9}},
  };
  for (const char* shape : {"cube", "cylinder"}) {
    // Reset for each shape: every form of that shape must give exactly the results of its
    // ten-argument form.
    std::vector<double> first;
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(shape) + " " + r.name);
      std::vector<Value> args = {2.0, std::string(shape), delta, 8.0, 3.0, 0.0, 0.0};
      args.insert(args.end(), r.extras.begin(), r.extras.end());
      NivoModels models;
      const std::vector<double> y = evaluate(models.model(args), q, kSpaceQNm);
      if (first.empty()) first = y;
      // Exact equality: the extra arguments must change nothing in the computation, not even
      // rounding.
      for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(y[i], first[i]) << q[i];
    }
  }
}

TEST(NivoOrientationAverages, MaxCutsTheGridAndOtherShapesGiveZeros) {
  struct Row {
    const char* name;
    std::vector<Value> args;
    std::vector<double> q;
    std::vector<bool> nonZero;
  };
  const std::string delta = "delta";
  auto cube = [&](double maxQ) {
    return std::vector<Value>{1.0, std::string("cube"), delta, 5.0, 0.0, 0.0, 0.0, 20.0, maxQ, 0.0};
  };
  const Row rows[] = {
      {"cube with MaxS below the first point", cube(0.05), {0.1, 0.2, 0.3}, {false, false, false}},
      {"cube cut after two points", cube(0.25), {0.1, 0.2, 0.3}, {true, true, false}},
      {"the cut-off stops: later smaller q stay 0", cube(0.25), {0.1, 0.3, 0.2}, {true, false, false}},
      {"cylinder with MaxX below the first point",
       {1.0, std::string("cylinder"), delta, 5.0, 2.0, 0.0, 0.0, 1.0, 20.0, 0.05, 0.0},
       {0.1, 0.2},
       {false, false}},
      {"tetrahedron", {1.0, std::string("tetrahedron"), delta, 5.0, 0.0, 0.0, 0.0}, {0.0, 0.1}, {false, false}},
      {"none", {1.0, std::string("none"), std::string("lognormal"), 5.0, 0.3, 0.0, 0.0}, {0.0, 0.1}, {false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    const std::vector<double> y = evaluate(models.model(r.args), r.q, kSpaceQNm);
    for (std::size_t i = 0; i < y.size(); ++i) {
      if (r.nonZero[i]) {
        EXPECT_GT(y[i], 0.1) << i;
      } else {
        EXPECT_EQ(y[i], 0.0) << i;
      }
    }
  }
}

TEST(NivoOrientationAverages, AnIntegrationErrorEndsTheEvaluationWithAMessage) {
  // A negative precision is a tolerance GSL refuses: the status becomes the message.
  const std::string delta = "delta";
  struct Row {
    const char* name;
    std::vector<Value> args;
    const char* start;
  };
  const Row rows[] = {
      {"cube", {1.0, std::string("cube"), delta, 5.0, 0.0, 0.0, 0.0, 20.0, 10.0, -1.0}, "Nivo: cube "},
      {"cylinder", {1.0, std::string("cylinder"), delta, 5.0, 2.0, 0.0, 0.0, 1.0, 20.0, 10.0, -1.0}, "Nivo: cylinder "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NivoModels models;
    CNivo* nivo = models.model(r.args);
    try {
      evaluate(nivo, {0.5}, kSpaceQNm);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      // Starts-with test on the shape's prefix; the GSL status text follows the q and varies, so
      // only its lead-in is matched.
      EXPECT_EQ(e.getMessage().rfind(r.start, 0), 0u) << e.getMessage();
      EXPECT_NE(e.getMessage().find("at q = 0.5 1/nm failed: "), std::string::npos) << e.getMessage();
    }
  }
}

// The integrand budget of one evaluation: the calls a point needs are allowed, one fewer ends
// the evaluation with the bound's message, and GSL stops at the first call past it.
TEST(NivoOrientationAverages, TheIntegrandBudgetEndsAnEvaluationThatNeedsMore) {
  struct Row {
    const char* name;
    // The call counts the integrand evaluations it made in *calls, which fixes the budget that
    // must be just enough.
    std::function<double(const IntegrationSettings&, double*)> average;  // value; calls made
  };
  const Row rows[] = {
      {"cube", [](const IntegrationSettings& s, double* calls) {
         CubeAverage cube(s);
         const double v = cube.at(1.3, 10.0);
         *calls = cube.evaluations();
         return v;
       }},
      {"cylinder", [](const IntegrationSettings& s, double* calls) {
         CylinderAverage cylinder(s);
         const double v = cylinder.at(1.5, 20.0, 6.0);
         *calls = cylinder.evaluations();
         return v;
       }},
  };
  // Keeps a GSL error from aborting the process, so failures surface as statuses or the model's
  // own exceptions.
  gsl_set_error_handler_off();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double needed = 0.0;
    // A budget of 1e12 never binds, so this run measures how many calls the point really needs.
    const double value = r.average({30, 1e-10, 1, 1e12}, &needed);
    double calls = 0.0;
    // A budget equal to the measured need must reproduce the value exactly.
    EXPECT_EQ(r.average({30, 1e-10, 1, needed}, &calls), value);
    try {
      // The third field is the point count and the fourth the budget, as the expected message
      // shows; one call short must throw.
      r.average({30, 1e-10, 7, needed - 1}, &calls);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      // 200 bytes hold the formatted message; %.0f prints the budget as a whole number.
      char message[200];
      std::snprintf(message, sizeof message,
                    "Nivo: the orientation average needs more than %.0f integrand evaluations (precision 1e-10, 7 "
                    "points): a coarser precision or fewer points",
                    needed - 1);
      EXPECT_EQ(e.getMessage(), message);
    }
  }
}

// Through the model with its own bound: a fine precision on many points ends the evaluation.
TEST(NivoOrientationAverages, AFinePrecisionOnManyPointsEndsAtTheBound) {
  NivoModels models;
  // The finest precision with the most steps, on a cylinder with Max 1e9 so that no point is cut
  // off.
  CNivo* nivo = models.model({1.0, std::string("cylinder"), std::string("delta"), 20.0, 6.0, 0.0, 0.0, 1.0,
                              kMaxIntegrationSteps, 1e9, kMinPrecision});
  std::vector<double> q(4000);
  // 4000 points from 14 to 14 + 0.016 * 3999 = 77.984 in 1/nm.
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = 14.0 + 0.016 * i;  // the typical pattern's range
  try {
    evaluate(nivo, q, kSpaceQNm);
    ADD_FAILURE() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.getMessage(),
              "Nivo: the orientation average needs more than 8000000 integrand evaluations (precision 1.11022e-14, "
              "4000 points): a coarser precision or fewer points");
  }
}

TEST(NivoTrace, TheDestructorNamesTheClassAndVersion) {
  // The object is made raw and managed only through addRef and release, so release is what runs
  // the destructor here.
  auto* nivo = new CNivo;
  nivo->addRef();
  ::testing::internal::CaptureStdout();
  nivo->release();
  // The destructor's trace must start with the class name; rfind(text, 0) == 0 tests the prefix.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("CNivo v.2 Called ", 0), 0u);
}

}  // namespace
