// Grainora from its module: the argument forms and their messages, the coefficients of every
// shape against closed forms and quadrature, the errors of the computation, and the density file.
#include "CException.h"
#include "GrainoraCalls.h"
#include "Quadrature.h"
#include "ScratchFolder.h"

#include <gsl/gsl_randist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn::testing {
namespace {

using test::ArgumentStackParser;
using test::integrateFrom;
using test::Object;
using test::Value;

constexpr double kPi = std::numbers::pi;
const double kS2 = std::sqrt(2.0);
const double kS3 = std::sqrt(3.0);

// A whole-pattern model with one phase and one reflection that is current, as in the
// per-reflection pass; the parser's current model is that model.
class Owner {
 public:
  Owner(const char* lattice, double h, double k, double l) {
    CPhase& p = builder.phase(0.4, lattice);
    if (p.spaceGroup == 194) p.c = builder.param("c", 0.65);
    peak = &builder.peak(p, h, k, l, 100);
    builder.model().currentPeak = peak;
    parser.currentModel = &builder.model();
  }
  CPhase& phase() { return *builder.model().currentPhase; }

  // Grainora(args) attached to the phase; fails the test when the call is refused.
  IFunction* attach(std::vector<Value> args) {
    GrainoraCall call = callGrainora(parser, std::move(args));
    if (call.model == nullptr) ADD_FAILURE() << "refused: " << call.result.message;
    if (call.model != nullptr) builder.attachModel(phase().convolveFourierList, call.model);
    return call.model;
  }

  MorlanModelBuilder builder;
  ArgumentStackParser parser;
  CPeak* peak = nullptr;
};


double sphereVolume(double x) { return x < 1 ? 1 - 1.5 * x + 0.5 * x * x * x : 0.0; }
double circleOverlap(double t) { return t >= 1 ? 0.0 : 2 / kPi * (std::acos(t) - t * std::sqrt(1 - t * t)); }

TEST(GrainoraArguments, EveryFormAndMessage) {
  struct Row {
    const char* name;
    const char* lattice;  // the current model's phase; "" a model without phase; null no model
    std::vector<Value> args;
    const char* error;    // null: accepted
    int nrParams = 0;
    bool isotropic = false, needSplitting = false;
  };
  CParameter m("M"), v("V"), r("r");
  const std::vector<Value> sphere = {std::string("sphere"), std::string("delta"), 10.0, 0.0};
  const Row rows[] = {
      {"three arguments", "fcc", {std::string("sphere"), std::string("delta"), 10.0}, "Grainora: expected 4, 5 or 6 arguments"},
      {"seven arguments", "fcc", {std::string("sphere"), std::string("delta"), 1.0, 1.0, 1.0, 1.0, 1.0}, "Grainora: expected 4, 5 or 6 arguments"},
      {"shape not a string", "fcc", {1.0, std::string("delta"), 10.0, 0.0}, "Grainora arg 1: string (domain shape)"},
      {"longer shape word", "fcc", {std::string("spheres"), std::string("delta"), 10.0, 0.0}, "Grainora arg 1: domain shape not recognised"},
      {"distribution not a string", "fcc", {std::string("sphere"), 2.0, 10.0, 0.0}, "Grainora arg 2: string (distribution shape)"},
      {"empty distribution", "fcc", {std::string("sphere"), std::string(""), 10.0, 0.0}, "Grainora arg 2: distribution shape not recognised"},
      {"generalised gamma", "fcc", {std::string("sphere"), std::string("Generalised Gamma"), 10.0, 1.0},
       "Grainora arg 2: the generalised gamma distribution has no formula (use delta, lognormal, york or gamma)"},
      {"mean a string", "fcc", {std::string("sphere"), std::string("delta"), std::string("x"), 0.0}, "Grainora arg 3: parameter (mean)"},
      {"variance a string", "fcc", {std::string("sphere"), std::string("delta"), 1.0, std::string("x")}, "Grainora par 4: parameter (variance)"},
      {"lognormal cylinders without ratio", "fcc", {std::string("cylinder"), std::string("lognormal"), 1.0, 0.1},
       "Grainora: when using a distribution of cylinders, the h/w ratio need being specified"},
      {"gamma cylinders without ratio", "fcc", {std::string("cylinder"), std::string("gamma"), 1.0, 0.1},
       "Grainora: when using a distribution of cylinders, the h/w ratio need being specified"},
      {"lognormal cylinders with a file name", "fcc", {std::string("cylinder"), std::string("lognormal"), 1.0, 0.1, std::string("d.txt")},
       "Grainora: when using a distribution of cylinders, the h/w ratio need being specified"},
      {"lognormal prisms without ratio", "fcc", {std::string("prism"), std::string("lognormal"), 1.0, 0.1},
       "Grainora: when using a distribution of cylinders, the h/w ratio need being specified"},
      {"cylinder in a primitive cubic phase", "cubic", {std::string("cylinder"), std::string("delta"), 10.0, 5.0},
       "Grainora: for cylinders only fcc, bcc, hcp allowed"},
      {"prism in a phase without symmetry", "triclinic", {std::string("prism"), std::string("delta"), 10.0, 5.0},
       "Grainora: for prisms only fcc, bcc, hcp allowed"},
      {"cylinder before loadData", nullptr, {std::string("cylinder"), std::string("delta"), 10.0, 5.0},
       "Grainora: cylinders need a phase: call loadData with a Morlan model and addPhase first"},
      {"cylinder before addPhase", "", {std::string("cylinder"), std::string("delta"), 10.0, 5.0},
       "Grainora: cylinders need a phase: call loadData with a Morlan model and addPhase first"},
      {"cylinderH without diameter", nullptr, {std::string("cylinderH"), std::string("lognormal"), 1.0, 0.1},
       "Grainora: cylinderH needs the diameter as fifth argument"},
      {"cylinderH with a file name", nullptr, {std::string("cylinderh"), std::string("lognormal"), 1.0, 0.1, std::string("d.txt")},
       "Grainora: cylinderH needs the diameter as fifth argument"},
      {"fifth neither parameter nor string", "fcc", {std::string("sphere"), std::string("delta"), 1.0, 0.0, Object{nullptr}},
       "Grainora par 5: distribution output name"},
      {"sixth not a string", "fcc", {std::string("sphere"), std::string("lognormal"), 1.0, 0.1, 2.0, 3.0},
       "Grainora par 6: distribution output name"},
      {"cylinder tolerance not a number", "fcc", {std::string("cylinder"), std::string("lognormal"), 1.0, 0.1, 2.0, std::string("t")},
       "Grainora par 6: number (integration tolerance)"},
      {"cylinder tolerance zero", "fcc", {std::string("cylinder"), std::string("lognormal"), 1.0, 0.1, 2.0, 0.0},
       "Grainora par 6: the integration tolerance must be above 0"},
      {"file name leaving the out folder", "fcc", {std::string("sphere"), std::string("lognormal"), 1.0, 0.1, std::string("../d.txt")},
       "Grainora par 5: distribution output name must be a plain file name"},
      {"absolute sixth file name", "fcc", {std::string("sphere"), std::string("lognormal"), 1.0, 0.1, 2.0, std::string("/tmp/d.txt")},
       "Grainora par 6: distribution output name must be a plain file name"},
      // Accepted forms.
      {"delta spheres", nullptr, sphere, nullptr, 2, true, false},
      {"ratio given to spheres", "fcc", {std::string("SPHERE"), std::string("LogNormal"), &m, &v, &r}, nullptr, 3, true, false},
      {"york cubes", nullptr, {std::string("cube"), std::string("york"), 10.0, 2.0}, nullptr, 2, false, false},
      {"delta cylinders: height and diameter", "fcc", {std::string("cylinder"), std::string("delta"), 10.0, 5.0}, nullptr, 2, false, true},
      {"lognormal cylinders with tolerance", "hcp", {std::string("cylinder"), std::string("lognormal"), &m, &v, &r, 1e-5}, nullptr, 3, false, true},
      {"bcc cylinders", "bcc", {std::string("cylinder"), std::string("delta"), 10.0, 5.0}, nullptr, 2, false, true},
      {"cylinderH needs no phase", nullptr, {std::string("cylinderH"), std::string("delta"), 1.0, 0.1, 5.0}, nullptr, 3, false, true},
      {"gamma prisms need no axis", nullptr, {std::string("prism"), std::string("gamma"), 10.0, 2.0}, nullptr, 2, false, false},
      {"sixth names the file", "fcc", {std::string("none"), std::string("delta"), 1.0, 0.0, 2.0, std::string("d.txt")}, nullptr, 3, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MorlanModelBuilder builder;
    if (row.lattice != nullptr && row.lattice[0] != '\0') builder.phase(0.4, row.lattice);
    ArgumentStackParser parser;
    ScratchFolder out("grainora_args");
    parser.outFolder = out.path().string();
    parser.currentModel = row.lattice != nullptr ? &builder.model() : nullptr;
    GrainoraCall call = callGrainora(parser, row.args);
    if (row.error != nullptr) {
      EXPECT_EQ(call.model, nullptr);
      EXPECT_EQ(call.result.message, std::string("calling Grainora: ") + row.error);
      continue;
    }
    ASSERT_NE(call.model, nullptr) << call.result.message;
    EXPECT_EQ(parser.remaining(), 0);
    EXPECT_EQ(call.model->getNrParams(), row.nrParams);
    auto* cs = static_cast<IFunctionCS*>(call.model);
    EXPECT_EQ(cs->isotropic, row.isotropic);
    EXPECT_EQ(cs->needSplitting, row.needSplitting);
    call.model->addRef();
    call.model->release();
  }
}

TEST(GrainoraArguments, ParametersComeMeanVarianceThird) {
  ArgumentStackParser parser;
  CParameter m("M"), v("V"), r("r");
  GrainoraCall call = callGrainora(parser, {std::string("sphere"), std::string("lognormal"), &m, &v, &r});
  ASSERT_NE(call.model, nullptr) << call.result.message;
  EXPECT_EQ(call.model->getParameter(0), &m);
  EXPECT_EQ(call.model->getParameter(1), &v);
  EXPECT_EQ(call.model->getParameter(2), &r);
  call.model->addRef();
  call.model->release();
}

// A(L) of the isotropic and the polyhedral shapes against their closed forms on L = 0..30.
TEST(GrainoraCoefficients, ClosedForms) {
  struct Row {
    const char* name;
    std::vector<Value> args;
    double h, k, l;
    bool reflection;  // false: no current reflection (the isotropic pass of a phase without any)
    std::function<double(double)> expected;
  };
  const double D = 8.0;
  const Row rows[] = {
      {"delta spheres of 10", {std::string("sphere"), std::string("delta"), 10.0, 0.0}, 1, 1, 1, false,
       [](double L) { return L < 10 ? 1 - 0.15 * L + 0.0005 * L * L * L : 0.0; }},
      // The hardware minimum 0 raises a negative mean: crystallites of size 0.
      {"negative mean", {std::string("sphere"), std::string("delta"), -10.0, 3.0}, 1, 1, 1, false,
       [](double L) { return L == 0 ? 1.0 : 0.0; }},
      {"cubes on 100", {std::string("cube"), std::string("delta"), D, 0.0}, 1, 0, 0, true,
       [&](double L) { return std::max(0.0, 1 - L / D); }},
      {"cubes on 110", {std::string("cube"), std::string("delta"), D, 0.0}, 1, 1, 0, true,
       [&](double L) { const double x = L / D; return x < kS2 ? std::pow(1 - x / kS2, 2) : 0.0; }},
      {"cubes on 111", {std::string("cube"), std::string("delta"), D, 0.0}, -1, 1, 1, true,
       [&](double L) { const double x = L / D; return x < kS3 ? std::pow(1 - x / kS3, 3) : 0.0; }},
      {"tetrahedra on 100", {std::string("tetrahedron"), std::string("delta"), D, 0.0}, 0, 2, 0, true,
       [&](double L) { const double x = L / D; return x < 1 / kS2 ? std::pow(1 - kS2 * x, 3) : 0.0; }},
      {"no shape", {std::string("none"), std::string("lognormal"), 1.0, 0.5}, 1, 0, 0, true, [](double) { return 1.0; }},
      {"ellipsoids", {std::string("ellipsoid"), std::string("gamma"), 1.0, 0.5}, 1, 0, 0, true, [](double) { return 1.0; }},
  };
  const std::vector<double> L = lengthGrid(0.05, 601);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owner owner("fcc", row.h, row.k, row.l);
    if (!row.reflection) owner.builder.model().currentPeak = nullptr;
    IFunction* model = owner.attach(row.args);
    ASSERT_NE(model, nullptr);
    const Coefficients a = evaluateCoefficients(model, L);
    for (size_t i = 0; i < L.size(); ++i) {
      ASSERT_NEAR(a.C[i], row.expected(L[i]), 1e-12) << "L = " << L[i];
      ASSERT_EQ(a.S[i], 0.0);
    }
  }
}

// The series ends at the first L where the common volume closes, x = L/D = 1/ext.
TEST(GrainoraCoefficients, SeriesEndsWhereTheCrystalliteEnds) {
  struct Row {
    const char* name;
    const char* shape;
    double h, k, l;
    double xEnd;
  };
  const Row rows[] = {
      {"octahedron 221", "octahedron", 2, 2, 1, 3 * kS2 / 5},
      {"octahedron 111", "octahedron", 1, 1, 1, std::sqrt(2.0 / 3)},
      {"octahedron 100", "octahedron", 1, 0, 0, kS2},
      {"tetrahedron 100", "tetrahedron", 1, 0, 0, 1 / kS2},
      {"tetrahedron 111", "tetrahedron", 1, 1, 1, kS2 / kS3},
      {"sphere", "sphere", 1, 0, 0, 1.0},
  };
  const double D = 10.0;
  const std::vector<double> L = lengthGrid(0.013, 1500);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owner owner("fcc", row.h, row.k, row.l);
    const Coefficients a = evaluateCoefficients(owner.attach({std::string(row.shape), std::string("delta"), D, 0.0}), L);
    size_t first = 0;
    while (first < L.size() && a.C[first] > 0) ++first;
    ASSERT_LT(first, L.size());
    EXPECT_LT(L[first - 1], D * row.xEnd);
    EXPECT_GE(L[first], D * row.xEnd);
    EXPECT_LT(a.C[first - 1], 1e-3);  // the polynomial closes smoothly there
    for (size_t i = first; i < L.size(); ++i) ASSERT_EQ(a.C[i], 0.0);
  }
}

// A(L) of distributions against the volume-weighted mean of the sphere's common volume,
// integrated directly with GSL.
TEST(GrainoraCoefficients, DistributionsEqualQuadrature) {
  struct Row {
    const char* name;
    const char* distribution;
    double M, V;
    std::function<double(double)> density;  // number density, up to a constant
  };
  const Row rows[] = {
      {"lognormal", "lognormal", std::log(12.0), 0.35, [](double D) { return gsl_ran_lognormal_pdf(D, std::log(12.0), 0.35); }},
      {"gamma", "gamma", 12.0, 5.0, [](double D) { return gsl_ran_gamma_pdf(D, 5.0, 12.0 / 5.0); }},
      {"york", "york", 12.0, 5.0, [](double D) { return gsl_ran_gamma_pdf(D, 6.0, 12.0 / 5.0); }},
  };
  const std::vector<double> L = lengthGrid(0.5, 80);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owner owner("fcc", 1, 1, 1);
    owner.builder.model().currentPeak = nullptr;
    const Coefficients a = evaluateCoefficients(owner.attach({std::string("sphere"), std::string(row.distribution), row.M, row.V}), L);
    const double total = integrateFrom(0, [&](double D) { return row.density(D) * D * D * D; });
    for (size_t i = 0; i < L.size(); i += 7) {
      const double expected =
          integrateFrom(L[i], [&](double D) { return row.density(D) * D * D * D * sphereVolume(L[i] / D); }) / total;
      EXPECT_NEAR(a.C[i], expected, 1e-6) << "L = " << L[i];
    }
  }
  // Narrow lognormal spheres are delta spheres of D = exp(M).
  Owner owner("fcc", 1, 1, 1);
  const Coefficients narrow = evaluateCoefficients(owner.attach({std::string("sphere"), std::string("lognormal"), std::log(12.0), 1e-4}), L);
  for (size_t i = 0; i < L.size(); ++i) EXPECT_NEAR(narrow.C[i], sphereVolume(L[i] / 12.0), 2e-3) << "L = " << L[i];
}

TEST(GrainoraCoefficients, Cylinders) {
  struct Row {
    const char* name;
    const char* lattice;
    double h, k, l;
    std::vector<Value> args;
    std::function<double(double)> expected;
  };
  const double H = 10.0, W = 6.0;
  const Row rows[] = {
      // fcc: the axis is the whole-pattern model's axis orientation, (1, 1, 1) by default.
      {"fcc along the axis", "fcc", 2, 2, 2, {std::string("cylinder"), std::string("delta"), H, W},
       [&](double L) { return std::max(0.0, 1 - L / H); }},
      {"fcc across the axis", "fcc", 1, -1, 0, {std::string("prism"), std::string("delta"), H, W},
       [&](double L) { return circleOverlap(L / W); }},
      {"hcp along c", "hcp", 0, 0, 2, {std::string("cylinder"), std::string("delta"), H, W},
       [&](double L) { return std::max(0.0, 1 - L / H); }},
      {"cylinderH across c: circle overlap only", "hcp", 1, 0, 0,
       {std::string("cylinderH"), std::string("lognormal"), std::log(H), 0.4, W},
       [&](double L) { return circleOverlap(L / W); }},
      {"gamma cylinders are not broadened", "fcc", 1, 0, 0, {std::string("cylinder"), std::string("gamma"), H, 2.0, 1.0},
       [](double) { return 1.0; }},
  };
  const std::vector<double> L = lengthGrid(0.1, 200);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owner owner(row.lattice, row.h, row.k, row.l);
    const Coefficients a = evaluateCoefficients(owner.attach(row.args), L);
    for (size_t i = 0; i < L.size(); ++i) {
      const double expected = row.expected(L[i]);
      // Below 1e-10 the series ends with zeros.
      ASSERT_NEAR(a.C[i], expected > 1e-10 ? expected : 0.0, 1e-12) << "L = " << L[i];
    }
  }

  // The axis orientation moves the axis: along (0, 0, 1), the reflection 002 sees the height.
  Owner turned("fcc", 0, 0, 2);
  turned.builder.model().axisOrientation[0] = turned.builder.model().axisOrientation[1] = 0.0;
  const Coefficients along = evaluateCoefficients(turned.attach({std::string("cylinder"), std::string("delta"), H, W}), L);
  EXPECT_NEAR(along.C[30], 1 - L[30] / H, 1e-12);

  // Lognormal diameters at rho = W/H, tolerance from the sixth argument: the quadrature of the
  // volume-weighted overlaps, here across the axis (phi = pi/2): c(L/W) weighted by W^3.
  const double M = std::log(6.0), V = 0.3, rho = 0.6;
  Owner across("fcc", 1, -1, 0);
  const Coefficients a = evaluateCoefficients(
      across.attach({std::string("cylinder"), std::string("lognormal"), M, V, rho, 1e-9}), L);
  const auto p = [&](double w) { return gsl_ran_lognormal_pdf(w, M, V); };
  const double total = integrateFrom(0, [&](double w) { return p(w) * w * w * w; });
  for (size_t i = 0; i < L.size(); i += 9) {
    const double expected =
        integrateFrom(L[i], [&](double w) { return p(w) * w * w * w * circleOverlap(L[i] / w); }) / total;
    EXPECT_NEAR(a.C[i], expected > 1e-10 ? expected : 0.0, 1e-7) << "L = " << L[i];
  }
}

TEST(GrainoraCoefficients, ImpossibleComputationsEndTheRunWithAMessage) {
  struct Row {
    const char* name;
    const char* lattice;
    std::vector<Value> args;
    bool attached;
    const char* message;  // a part of the exception's message
  };
  const Row rows[] = {
      {"cubes without a whole-pattern model", "fcc", {std::string("cube"), std::string("delta"), 10.0, 0.0}, false,
       "Grainora: the cube shape needs the reflection of a whole-pattern model"},
      {"gamma law of shape 0", "fcc", {std::string("sphere"), std::string("gamma"), 10.0, 0.0}, true,
       "gamma distribution needs a variance above 0"},
      {"cylinder ratio 0", "fcc", {std::string("cylinder"), std::string("lognormal"), 1.0, 0.1, 0.0}, true,
       "Grainora: the cylinder diameter/height ratio must be above 0"},
      {"integration below its reach", "fcc",
       {std::string("cylinder"), std::string("lognormal"), std::log(50.0), 2.5, 0.5, 3e-14}, true,
       "Grainora: the cylinder integral at L = 0.5 did not reach the relative tolerance 3e-14"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owner owner(row.lattice, 1, 0, 0);
    IFunction* model;
    if (row.attached) {
      model = owner.attach(row.args);
    } else {
      GrainoraCall call = callGrainora(owner.parser, row.args);
      model = call.model;
      owner.builder.attachModel(owner.phase().convolveFourierList, model);
      static_cast<IFTestCS*>(model)->owner = nullptr;  // kept, but not by a whole-pattern model
    }
    ASSERT_NE(model, nullptr);
    try {
      evaluateCoefficients(model, lengthGrid(0.5, 64));
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_NE(e.getMessage().find(row.message), std::string::npos) << e.getMessage();
    }
  }
}

std::vector<std::pair<double, double>> readPairs(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::pair<double, double>> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double x = 0, y = 0;
    fields >> x >> y;
    lines.emplace_back(x, y);
  }
  return lines;
}

TEST(GrainoraDensityFile, WrittenWhenTheModelGoes) {
  struct Row {
    const char* name;
    std::vector<Value> args;
    double step;                            // x of line k is k step (k = 2 .. 101)
    std::function<double(double)> density;  // null: an empty file
  };
  const double M = std::log(10.0), V = 0.3;
  const Row rows[] = {
      {"lognormal", {std::string("sphere"), std::string("lognormal"), M, V, std::string("dist.txt")},
       0.1 * std::exp(M + V * V / 2), [&](double x) { return gsl_ran_lognormal_pdf(x, M, V); }},
      {"gamma, name in sixth place", {std::string("cube"), std::string("gamma"), 10.0, 3.0, 1.0, std::string("dist.txt")},
       1.0, [](double x) { return gsl_ran_gamma_pdf(x, 3.0, 10.0 / 3.0); }},
      {"delta: empty", {std::string("sphere"), std::string("delta"), 10.0, 0.0, std::string("dist.txt")}, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder out("grainora_out");
    ArgumentStackParser parser;
    parser.outFolder = out.path().string();
    GrainoraCall call = callGrainora(parser, row.args);
    ASSERT_NE(call.model, nullptr) << call.result.message;
    call.model->addRef();
    EXPECT_FALSE(fs::exists(out.path() / "dist.txt"));  // written at the end, not before
    ::testing::internal::CaptureStdout();
    call.model->release();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("CGrainora v.6 ", 0), 0u);
    ASSERT_TRUE(fs::exists(out.path() / "dist.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);  // no temporary left
    const auto lines = readPairs(out.path() / "dist.txt");
    if (!row.density) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], std::make_pair(0.0, 0.0));
    for (size_t i = 1; i < lines.size(); ++i) {
      const double x = (i + 1) * row.step;
      ASSERT_NEAR(lines[i].first, x, 1e-6) << "line " << i + 1;  // "%lf": six decimals
      ASSERT_NEAR(lines[i].second, row.density(x), 1e-6) << "line " << i + 1;
    }
  }
}

TEST(GrainoraDensityFile, AnUnwritableFolderIsReported) {
  ArgumentStackParser parser;
  parser.outFolder = "/nonexistent-grainora-folder";
  GrainoraCall call = callGrainora(parser, {std::string("sphere"), std::string("lognormal"), 2.0, 0.3, std::string("d.txt")});
  ASSERT_NE(call.model, nullptr) << call.result.message;
  call.model->addRef();
  ::testing::internal::CaptureStdout();
  call.model->release();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("CGrainora : Error saving distribution in /nonexistent-grainora-folder/d.txt\n"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace varn::testing
