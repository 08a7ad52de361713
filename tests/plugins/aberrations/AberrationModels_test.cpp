// The aberrations module as the kernel's loader offers it: its class list and trace line, every
// model's values against its formula written out here, the axis answers, the cache policies
// and the owner reads, with a whole-pattern model as the owner.
#include "CBrowser.h"
#include "CException.h"
#include "CParameter.h"
#include "CVectorCOW.h"
#include "ArgumentStackParser.h"
#include "CopperDebye.h"
#include "IFunction.h"
#include "ModelKind.h"
#include "ModuleLoading.h"
#include "MorlanModelBuilder.h"
#include "ScratchFolder.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CSemaphore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn {
namespace {

// Two thetas, 2theta, are given in radians throughout; kDeg turns degrees into radians, so 90
// degrees becomes kPi / 2, about 1.5708.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// The wavelength in nm given to every owner's radiation; the formulas below read it as lambda.
constexpr double kWavelengthNmTest = 0.15405929;
constexpr double kCellVolumeNm3 = 0.16;
// Different but equivalent operation orders: a few units in the last place.
constexpr double kRelTol = 1e-12;

// The module loaded once, alone in a folder of its own, by the kernel's plug-in loader.
class ModuleRegistry {
 public:
  // Links only the aberrations library into a fresh plugins folder, so the loader sees this one
  // module and the class list is its list alone; the load log goes to the scratch folder.
  ModuleRegistry() {
    lock.open(nullptr, 1);
    fs::create_directories(scratch.path() / "plugins");
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "aberrations.so", scratch.path() / "plugins" / "aberrations.so");
    registry = std::make_unique<CPluginRegistry>(lock);
    loadModules(*registry, {(scratch.path() / "plugins").string()}, scratch.path() / "log.txt");
  }
  CPluginRegistry& get() { return *registry; }

 private:
  // Declared first: members are built in declaration order and destroyed in reverse, so the folder
  // exists before the constructor body runs, and the registry, which was handed lock, is destroyed
  // before lock and the folder.
  ScratchFolder scratch{"varn_aberrations"};
  CSemaphore lock;
  std::unique_ptr<CPluginRegistry> registry;
};

// A function-local static: the module is loaded on the first call only, and every later test in
// the process shares that one registry.
CPluginRegistry& registry() {
  static ModuleRegistry loaded;
  return loaded.get();
}

// A model of the module made as the kernel makes one, with its parameters in parameter order
// (p0 first), initialised and held; its owner is a whole-pattern model with one wavelength and
// one phase of known cell volume.
class Attached {
 public:
  // Each value becomes one parameter made by the builder, added in list order, so values[0] is p0;
  // the class's argument callback is not used.
  Attached(const char* name, std::vector<double> values) {
    IFunction* made = create(name);
    for (double v : values) made->addParam(builder.param("p", v));
    hold(made);
  }
  // Through the class's argument callback, with the arguments in script order.
  Attached(const char* name, std::vector<test::Value> script) {
    // On a failed call the callback's message becomes the exception text, so a test fails with the
    // module's own words, and hold is not reached.
    IFunction* made = create(name);
    const test::CallResult result = parser.runModel(name, made, std::move(script));
    if (result.failed) throw std::runtime_error(result.message);
    hold(made);
  }
  // release ends the model and prints its trace line (class, version and the Called counts); it is
  // captured so test output stays quiet, then dropped.
  ~Attached() {
    ::testing::internal::CaptureStdout();  // the trace line
    model->release();
    ::testing::internal::GetCapturedStdout();
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

  // The model's values at points given in the owner's units (2theta in radians on space 0).
  std::vector<double> at(const std::vector<double>& points, int space = 0) {
    // The browser takes a non-const pointer, so the caller's points are copied first.
    std::vector<double> copy = points;
    const int n = static_cast<int>(copy.size());
    // The point count is given only on the first call; a model with a cache throws a CException
    // when it is evaluated without one.
    if (model->getNrPointsCalls() == 0) model->setNrPoints(n);
    CBrowser browser(1, n, copy.data(), space);
    CVectorCOW y(n);
    model->eval(y, &browser);
    // Values are read through a const reference, so the non-const subscript, the one used for
    // writing, is never called on the result.
    const CVectorCOW& values = y;
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = values[i];
    return out;
  }

  // Builds the owner whole-pattern model and the parameters for the numeric constructor.
  testing::MorlanModelBuilder builder;
  test::ArgumentStackParser parser;  // owns the parameters made from numbers
  // The y view of the held model; it keeps the reference taken in hold until the destructor
  // releases it.
  IFunctionY* model = nullptr;

 private:
  IFunction* create(const char* name) {
    // Every model gets the same owner: one wavelength of kWavelengthNmTest with weight 1.0 and one
    // fm-3m phase whose volume is set to kCellVolumeNm3.
    builder.radiation(kWavelengthNm, kWavelengthNmTest, 1.0);
    builder.phase(0.5431, "fm-3m").volume = kCellVolumeNm3;
    IFunction* made = registry().createFunction(name);
    // A name the registry does not know throws here, before any parameter is added.
    if (made == nullptr) throw std::runtime_error(std::string("no class ") + name);
    return made;
  }
  void hold(IFunction* made) {
    // init runs after all parameters are in place, since the classes read their count there (the
    // cache policy depends on it); the owner is set only afterwards and read at evaluation time.
    made->init();
    made->addRef();
    model = asYModel(made);
    model->owner = &builder.model();
  }
};

std::vector<double> radians(std::initializer_list<double> degrees) {
  // For example {90} gives {1.5707963...}.
  std::vector<double> out;
  for (double d : degrees) out.push_back(d * kDeg);
  return out;
}

void expectClose(double actual, double expected, const std::string& where) {
  // An expected zero must be met exactly: a tolerance scaled by 0 would allow nothing anyway, and
  // EXPECT_EQ names the case plainly.
  if (expected == 0.0) {
    EXPECT_EQ(actual, 0.0) << where;
  } else {
    // The tolerance follows the size of the value: an expected 1e-3 allows 1e-15.
    EXPECT_NEAR(actual, expected, kRelTol * std::fabs(expected)) << where;
  }
}

TEST(AberrationsModule, OffersItsClassesInOrderAndTracesTheirEnd) {
  // All 25 classes, in the order the module lists them.
  const std::vector<std::string> expected = {
      "SpecimenDisplacement", "ZeroError", "Dispersion", "Transparency", "FlatSpecimen",
      "TwoSollers", "Refraction", "LaB6correction", "LaB6fullcorrection", "LaB6tancorrection",
      "Sin", "Cos", "Toraya1", "Toraya2", "DebyeScherrerEccentricityV",
      "DebyeScherrerEccentricityH", "SpecimenDisplacementFIB", "ThermalParameter",
      "ThermalParameterUrbanfcc", "ThinFilm", "Transmission", "FrameTransmission",
      "BathedTransmission", "IPowderWarren", "IPowder"};
  EXPECT_EQ(registry().functionNames(), expected);
  IFunction* sd = registry().createFunction("SpecimenDisplacement");
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(sd->getReturnType(), ReturnY);
  EXPECT_EQ(sd->getCallType(), CallComponent);
  EXPECT_EQ(sd->getDataKind(), 1);
  ::testing::internal::CaptureStdout();
  // Never evaluated, so the trace line reports 0 computes of 0 evaluations; release of the only
  // reference ends the model and prints it.
  sd->addRef();
  sd->release();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CSD v.1 Called 0/0\n");
}

// The displacement and factor formulas, written out independently of the module.
struct FormulaRow {
  const char* name;
  const char* model;
  std::vector<double> params;  // parameter order: p0 first
  // Takes one 2theta in radians and gives the value the model must return there.
  std::function<double(double x)> expected;  // x: 2theta in radians
};

// Half of 2theta, so theta(1.0) is 0.5.
double theta(double x) { return x / 2.0; }

TEST(AberrationsModule, EveryModelFillsEveryPointFromItsFormula) {
  const double lambda = kWavelengthNmTest, v = kCellVolumeNm3;
  // The exponent 1e-4 t b / cos(theta) shared by the transmission rows; with b = 50 and t = 100 it
  // is 0.5 / cos(theta).
  const auto transmissionE = [](double b, double t, double x) { return 1e-4 * t * b / std::cos(theta(x)); };
  // Transparency's 5.0 is mu = 50 per cm turned into 5 per mm to match Rg in mm. The cut-off row's
  // exponent is 1e-4 * 1000 * 5000 = 500 at least, so zero is expected exactly.
  const FormulaRow rows[] = {
      {"specimen displacement", "SpecimenDisplacement", {0.1, 240},
       [](double x) { return -2 * 0.1 * std::cos(theta(x)) / 240; }},
      {"zero error", "ZeroError", {-0.05}, [](double) { return -0.05 * kDeg; }},
      {"dispersion", "Dispersion", {2e-4},
       [&](double x) { return 3 * 2e-4 * std::pow(std::tan(theta(x)), 3) / (lambda * lambda); }},
      {"transparency: mu in 1/cm, Rg in mm", "Transparency", {50, 240},
       [](double x) { return -std::sin(x) / (2 * 5.0 * 240); }},
      {"flat specimen", "FlatSpecimen", {1.0},
       [](double x) { return -std::pow(1.0 * kDeg, 2) / (6 * std::tan(theta(x))); }},
      {"two sollers: tangent of 2theta", "TwoSollers", {2.5},
       [](double x) { return -std::pow(2.5 * kDeg, 2) / (6 * std::tan(x)); }},
      {"refraction", "Refraction", {0.99999}, [](double x) { return -2 * (1 - 0.99999) * std::tan(theta(x)); }},
      {"calibration polynomial in degrees", "LaB6correction", {0.01, -2e-4, 3e-6},
       [](double x) {
         const double d = x / kDeg;
         return kDeg * (0.01 - 2e-4 * d + 3e-6 * d * d);
       }},
      {"polynomial with displacement", "LaB6fullcorrection", {240, 0.05, 0.01, -1e-4},
       [](double x) {
         return kDeg * (0.01 - 1e-4 * (x / kDeg)) - 2 * 0.05 * std::cos(theta(x)) / 240;
       }},
      {"tangent polynomial", "LaB6tancorrection", {0.02, -0.01, 0.003},
       [](double x) {
         const double t = std::tan(theta(x));
         return kDeg * (0.02 / t - 0.01 + 0.003 * t);
       }},
      {"sine to a real power", "Sin", {1.5, 0.5, 0.3},
       [](double x) { return 0.3 * std::pow(std::sin(0.5 * x), 1.5); }},
      {"cosine cubed", "Cos", {3, 0.7, -0.2}, [](double x) { return -0.2 * std::pow(std::cos(0.7 * x), 3); }},
      {"vertical eccentricity", "DebyeScherrerEccentricityV", {0.02, 240},
       [](double x) { return 0.02 * std::cos(x) / 240; }},
      {"horizontal eccentricity: Rg first", "DebyeScherrerEccentricityH", {240, 0.02},
       [](double x) { return 0.02 * std::sin(x) / 240; }},
      {"displacement at incidence 5 degrees", "SpecimenDisplacementFIB", {5, 0.1, 240},
       [](double x) { return -2 * 0.1 * std::cos(theta(x)) / 240; }},
      {"displacement at incidence 0", "SpecimenDisplacementFIB", {0, 0.1, 240}, [](double) { return 0.0; }},
      {"asymmetric incidence", "Toraya1", {10},
       [](double x) {
         const double a = 10 * kDeg;
         return x < a ? 0.0 : 2 * std::sin(x - a) / (std::sin(a) + std::sin(x - a));
       }},
      {"detector slit", "Toraya2", {1.0, 0.5, 10},
       [](double x) {
         const double a = 10 * kDeg, ratio = 0.5 / 1.0 * std::sin(a), beta = std::asin(ratio);
         return (x <= beta + a || x >= 2 * kPi - beta + a) ? 1.0 : std::sin(x - a) / ratio;
       }},
      {"Debye-Waller factor on 2theta: B in A^2, lambda in nm", "ThermalParameter", {0.5},
       [&](double x) { return std::exp(-2 * 0.5 * std::pow(std::sin(theta(x)) / (10 * lambda), 2)); }},
      {"thin film: a1 a2 in 1e4 units", "ThinFilm", {100, 20},
       [](double x) { return 1 - std::exp(-1e-4 * 100 * 20 / std::sin(theta(x))); }},
      {"transmission", "Transmission", {50, 100},
       [&](double x) { return std::exp(-transmissionE(50, 100, x)) * 1e-4 * 100 / std::cos(theta(x)); }},
      {"transmission with psi 0 takes the untilted form", "Transmission", {50, 100, 0},
       [&](double x) { return std::exp(-transmissionE(50, 100, x)) * 1e-4 * 100 / std::cos(theta(x)); }},
      {"tilted transmission", "Transmission", {50, 100, 10},
       [](double x) {
         const double p = 10 * kDeg, tb = 1e-4 * 100 * 50;
         const double plus = std::cos(theta(x) + p), minus = std::cos(theta(x) - p);
         return (std::exp(-tb / plus) - std::exp(-tb / minus)) / ((1 - minus / plus) * 50);
       }},
      {"transmission beyond the exponent cut-off", "Transmission", {5000, 1000}, [](double) { return 0.0; }},
      {"frame transmission", "FrameTransmission", {50, 100, 30},
       [&](double x) { return std::exp(-transmissionE(50, 100, x)) * 1e-4 * 30 / std::cos(theta(x)); }},
      {"tilted frame transmission", "FrameTransmission", {50, 100, 30, -8},
       [](double x) {
         const double p = -8 * kDeg, tb = 1e-4 * 100 * 50;
         const double plus = std::cos(theta(x) + p), minus = std::cos(theta(x) - p);
         return (std::exp(-tb / plus) - std::exp(-tb / minus)) / ((1 - minus / plus) * 50);
       }},
      {"bathed transmission", "BathedTransmission", {50, 100},
       [&](double x) { return std::exp(-transmissionE(50, 100, x)); }},
      {"powder scale with size", "IPowderWarren", {20, 8, 1e5, 1e3},
       [&](double) { return 3 * 1e3 * 1e5 * 20 / (64 * kPi * v * 8); }},
      {"powder scale", "IPowder", {8, 1e5, 1e3}, [&](double) { return 1e3 * 1e5 / (16 * kPi * v * 8); }},
  };
  // Seven angles from 5 to 165 degrees, on both sides of 90 degrees, where several tangents and
  // cosines change sign.
  const std::vector<double> x = radians({5, 12, 35, 60, 90, 130, 165});
  for (const FormulaRow& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh model per row, so no cache or count carries over from the row before.
    Attached m(r.model, r.params);
    const std::vector<double> y = m.at(x);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The label gives the angle back in degrees, read more easily than radians.
      expectClose(y[i], r.expected(x[i]), "at 2theta " + std::to_string(x[i] / kDeg));
    }
  }
}

// Steps 1 to 5 of the elastic model written out: B in nm^2.
double elasticDisplacementNm2(double natoms, double dNm, double boxNm, double cl, double r, double t, double m) {
  // h is the inverse of the box edge, 1/20 = 0.05 per nm in the copper case.
  const double h = 1 / boxNm;
  // Atoms per volume of one sphere of diameter d: for 6.2 nm the volume is about 124.8 nm^3, so
  // 10000 atoms give about 80.1 per nm^3.
  const double nv = natoms / (kPi * dNm * dNm * dNm / 6);
  // With cl/ct = 2 the root is sqrt(3 / 9), about 0.577, so cl = 4700 m/s gives about 2713.5 m/s.
  const double veff = cl * std::sqrt(3 / (2 * r * r + 1));
  // For r = 2, mu(2) = 9 / 3 = 3 and mu(3) = 17 / 3^1.5, about 3.27.
  const auto mu = [&](int k) { return (2 * std::pow(r, k) + 1) / std::pow((2 * r * r + 1) / 3, k / 2.0); };
  const double big = mu(2) * h * h * (6 / dNm) * (kPi / 12) + h * h * h * mu(3) * (4 * kPi / 9) + nv;
  const double r0 = std::cbrt(big * 3 / (4 * kPi));
  const double p2 = (2 * r * r + 1) / 3, p3 = (2 * r * r * r + 1) / 3;
  const double q = (1 - (p2 / std::pow(p3, 2.0 / 3)) * std::pow(r0, 2.0 / 3) * kPi * (6 / dNm) / (12 * big)) *
                   (std::sqrt(p2) / std::cbrt(p3)) * r0;
  const double s = mu(2) * std::log(q / h) * (6 / dNm) * (kPi / 2) + 4 * kPi * (q - h) * mu(3);
  // Gas constant in J/(kmol K); M in g/mol. 2 T R S / (n_v v^2 M) is 8 pi^2 <|u|^2>, summed
  // over three directions; B is one direction's share, a third.
  return 2 * t * 8314.473073434396 * s / (3 * nv * veff * veff * m);
}

// One sin(theta)/lambda given on each axis kind: 2theta (rad), q in 1/A, q in 1/nm, s in 1/nm.
struct AxisPoint {
  int space;
  double value;
};
std::vector<AxisPoint> samePointOnEveryAxis(double twoThetaRad) {
  // sin(theta)/lambda in 1/nm; q in 1/A is 4 pi times it over 10, q in 1/nm is 4 pi times it, and
  // s in 1/nm is twice it.
  const double perNm = std::sin(theta(twoThetaRad)) / kWavelengthNmTest;
  return {{0, twoThetaRad}, {1, 4 * kPi * perNm / 10}, {2, 4 * kPi * perNm}, {3, 2 * perNm}};
}

TEST(AberrationsModule, ThermalFactorsAgreeOnEveryAxis) {
  // Copper: 10000 atoms in 6.2 nm crystallites in a 20 nm box, cl 4700 m/s, cl/ct 2, 300 K.
  const double bNm2 = elasticDisplacementNm2(10000, 6.2, 20, 4700, 2, 300, 63.546);
  // Guards the comparison below: a zero or non-finite B would make every factor 1 or NaN.
  ASSERT_TRUE(std::isfinite(bNm2) && bNm2 > 0.0);
  struct Row {
    const char* name;
    const char* model;
    std::vector<test::Value> script;
    std::function<double(double perNm)> expected;
  };
  const Row rows[] = {
      {"B given in A^2", "ThermalParameter", {0.7},
       [](double perNm) { return std::exp(-2 * 0.7 * std::pow(perNm / 10, 2)); }},
      {"B of the elastic model in nm^2", "ThermalParameterUrbanfcc",
       {10000.0, 6.2, 20.0, 4700.0, 2.0, 300.0, std::string("cu")},
       [&](double perNm) { return std::exp(-2 * bNm2 * perNm * perNm); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (double twoThetaDeg : {20.0, 75.0, 140.0}) {
      // The same sin(theta)/lambda in 1/nm that samePointOnEveryAxis turns into each axis value.
      const double perNm = std::sin(theta(twoThetaDeg * kDeg)) / kWavelengthNmTest;
      for (const AxisPoint& p : samePointOnEveryAxis(twoThetaDeg * kDeg)) {
        // A new model for each point, so every axis kind starts without a cache or an earlier
        // point count.
        Attached m(r.model, r.script);
        expectClose(m.at({p.value}, p.space)[0], r.expected(perNm),
                    "space " + std::to_string(p.space) + " at 2theta " + std::to_string(twoThetaDeg));
      }
    }
  }
}

TEST(AberrationsModule, UrbanThermalFactorMeetsTheDebyeBOfABulkCrystal) {
  // One sound velocity for every branch and a crystal too large for surface terms: the elastic
  // model is a Debye solid, and at high temperature its B is the Debye formula's.
  using namespace test::copper;
  const ElasticCrystal c = bulkCrystal();
  for (double temperatureK : kHighTemperaturesK) {
    SCOPED_TRACE(temperatureK);
    // The script's last argument is the material label, as a string, after six numbers.
    Attached m("ThermalParameterUrbanfcc",
               {c.natoms, c.dNm, c.boxNm, c.clMps, c.clOverCt, temperatureK, std::string("cu")});
    // debyeBA2 gives B in A^2; dividing by 100 gives nm^2, the unit the model's factor uses.
    const double debyeNm2 = debyeBA2(kDebyeK, temperatureK, kWeight) / 100.0;
    // On s (1/nm) the factor is exp(-2 B (s/2)^2): B from it at two points.
    const std::vector<double> sPerNm = {4.0, 8.0};
    const std::vector<double> factor = m.at(sPerNm, 3);
    for (size_t i = 0; i < sPerNm.size(); ++i) {
      // factor = exp(-2 B (s/2)^2) = exp(-B s^2 / 2), so B = -2 ln(factor) / s^2; two points check
      // that B does not depend on s.
      const double bNm2 = -2.0 * std::log(factor[i]) / (sPerNm[i] * sPerNm[i]);
      EXPECT_NEAR(bNm2, debyeNm2, kDebyeLimitRelative * debyeNm2) << "s = " << sPerNm[i];
    }
  }
}

TEST(AberrationsModule, EachClassAnswersForItsAxisAndTracesItsName) {
  struct Row {
    const char* model;
    const char* className;
    // Spaces 0 to 3 are asked in turn, and only this one may answer true.
    int space;  // the one space answered true; -1 for none
  };
  const Row rows[] = {
      {"SpecimenDisplacement", "CSD", 0},
      {"ZeroError", "CZE", -1},
      {"Dispersion", "CDispersion", 0},
      {"Transparency", "CTransparency", 0},
      {"FlatSpecimen", "CFlatSpecimen", 0},
      {"TwoSollers", "CTwoSollers", 0},
      {"Refraction", "CRefraction", 0},
      {"LaB6correction", "CLaB6correction", 0},
      {"LaB6fullcorrection", "CLaB6fullcorrection", 0},
      {"LaB6tancorrection", "CLaB6tancorrection", 0},
      {"Sin", "CSin", -1},
      {"Cos", "CCos", -1},
      {"Toraya1", "CToraya1", 0},
      {"Toraya2", "CToraya2", 0},
      {"DebyeScherrerEccentricityV", "CDebyeScherrerEccentricityV", 0},
      {"DebyeScherrerEccentricityH", "CDebyeScherrerEccentricityH", 0},
      {"SpecimenDisplacementFIB", "CSpecimenDisplacementFIB", 0},
      {"ThermalParameter", "CFThermalParameter", 3},
      {"ThermalParameterUrbanfcc", "CFThermalParameterUrbanfcc", 3},
      {"ThinFilm", "CThinFilm", 0},
      {"Transmission", "CFTransmission", 0},
      {"FrameTransmission", "CFFrameTransmission", 0},
      {"BathedTransmission", "CFBathedTransmission", 0},
      {"IPowderWarren", "CIPowderWarren", -1},
      {"IPowder", "CIPowder", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    IFunction* made = registry().createFunction(r.model);
    ASSERT_NE(made, nullptr);
    made->init();
    made->addRef();
    IFunctionY* model = asYModel(made);
    ASSERT_NE(model, nullptr);
    for (int space = 0; space <= 3; ++space) {
      // No points are needed: only the browser's space is asked.
      CBrowser browser(1, 0, nullptr, space);
      EXPECT_EQ(model->availablebrowser(&browser), space == r.space) << "space " << space;
    }
    ::testing::internal::CaptureStdout();
    model->release();
    // The class name in the trace line can differ from the registered name, for example
    // ThermalParameter traces as CFThermalParameter.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(r.className) + " v.1 Called 0/0\n");
  }
}

TEST(AberrationsModule, CachesByItsPolicyAndKeysOnEveryParameter) {
  struct Row {
    const char* name;
    const char* model;
    std::vector<double> params;
    int cacheSize;  // results kept; 0: every evaluation computes
  };
  const Row rows[] = {
      {"two results of two parameters", "SpecimenDisplacement", {0.1, 240}, 4},
      {"two results per parameter", "ZeroError", {0.1}, 2},
      {"two results per parameter", "Transparency", {50, 240}, 4},
      {"two results per coefficient", "LaB6correction", {0.01, 0.001, 1e-5}, 6},
      {"no coefficient, no cache", "LaB6correction", {}, 0},
      {"two results per parameter", "LaB6fullcorrection", {240, 0.1, 0.01, 0.001}, 8},
      {"two results per parameter", "Sin", {2, 1, 0.3}, 6},
      {"four results", "DebyeScherrerEccentricityV", {0.02, 240}, 4},
      {"two parameters: four results", "DebyeScherrerEccentricityH", {240, 0.02}, 4},
      {"three parameters: no cache", "DebyeScherrerEccentricityH", {240, 0.02, 1}, 0},
      {"two results per parameter", "SpecimenDisplacementFIB", {5, 0.1, 240}, 6},
      {"two results", "Toraya1", {10}, 2},
      {"six results", "Toraya2", {1, 0.5, 10}, 6},
      {"no cache", "ThermalParameter", {0.5}, 0},
      {"no cache", "Transmission", {50, 100}, 0},
      {"no cache", "IPowder", {8, 1e5, 1e3}, 0},
  };
  const std::vector<double> x = radians({20, 50, 80});
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.model) + ": " + r.name);
    Attached m(r.model, r.params);
    // cacheEnabled gives the number of results kept; the expected sizes depend on the parameter
    // count, for example LaB6correction keeps 6 with three coefficients and none with no
    // coefficient.
    EXPECT_EQ(m.model->cacheEnabled(), r.cacheSize);
    const std::vector<double> first = m.at(x);
    // The same points twice: with a cache the second evaluation is a hit and the count stays 1;
    // without one both evaluations compute.
    EXPECT_EQ(m.at(x), first);
    EXPECT_EQ(m.model->getNrComputed(), r.cacheSize > 0 ? 1 : 2);
    // Each parameter is part of the key: moving any one computes anew.
    int expectedComputed = m.model->getNrComputed();
    for (int i = 0; i < m.model->getNrParams(); ++i) {
      CParameter* p = m.model->getParameter(i);
      // p * 1.5 + 0.25 differs from p for every value used here, for example 240 becomes 360.25,
      // so each step gives a key not met before.
      p->forceValue(p->getValue() * 1.5 + 0.25);
      m.at(x);
      // Each move must compute even though the cache still has room, which only happens if that
      // parameter is part of the key.
      EXPECT_EQ(m.model->getNrComputed(), ++expectedComputed) << "after moving p" << i;
    }
  }
}

TEST(AberrationsModule, DispersionComputesAgainWhenOnlyTheWavelengthMoves) {
  Attached m("Dispersion", std::vector<double>{2e-4});
  const std::vector<double> x = radians({40, 100});
  const double before = m.at(x)[1];
  m.at(x);
  // The second evaluation was a hit: one compute so far.
  EXPECT_EQ(m.model->getNrComputed(), 1);
  // The wavelength belongs to the owner, not to the model's parameters, yet the next evaluation
  // must compute again.
  m.builder.model().wavelengths[0]->value->forceValue(0.17);
  const double after = m.at(x)[1];
  // The wavelength moved from 0.15405929 to 0.17 nm, so the expected value is before times about
  // 0.821.
  EXPECT_EQ(m.model->getNrComputed(), 2);
  // 1/lambda^2: the displacement follows the new wavelength.
  expectClose(after, before * std::pow(kWavelengthNmTest / 0.17, 2), "after the wavelength moved");
}

TEST(AberrationsModule, ModelsThatReadTheirOwnerSayWhatIsMissing) {
  struct Row {
    const char* name;
    const char* model;
    std::vector<double> params;
    int space;
    bool attached;
    bool withPhase;
    const char* message;  // empty: computes
  };
  const Row rows[] = {
      {"scale without owner", "IPowder", {8, 1e5, 1e3}, 0, false, false,
       "IPowder: reads the whole-pattern model it is attached to, but it is not attached to one"},
      {"scale before any phase", "IPowderWarren", {20, 8, 1e5, 1e3}, 0, true, false,
       "IPowderWarren: the whole-pattern model has no phase"},
      {"wavelength without owner", "Dispersion", {1e-4}, 0, false, false,
       "Dispersion: reads the whole-pattern model it is attached to, but it is not attached to one"},
      {"thermal factor on 2theta without owner", "ThermalParameter", {0.5}, 0, false, false,
       "ThermalParameter: reads the whole-pattern model it is attached to, but it is not attached to one"},
      {"thermal factor on s needs no wavelength", "ThermalParameter", {0.5}, 3, false, false, ""},
      {"thermal factor on an axis without sin(theta)/lambda", "ThermalParameter", {0.5}, 7, true, true,
       "ThermalParameter: no sin(theta)/lambda for points of axis kind 7 (2theta, q or s expected)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A separate owner per row; it is attached only when the row says so.
    testing::MorlanModelBuilder owner;
    owner.radiation(kWavelengthNm, kWavelengthNmTest, 1.0);
    // Without a phase the owner still has its wavelength, so IPowderWarren's message names the
    // missing phase rather than the missing owner.
    if (r.withPhase) owner.phase(0.5431, "fm-3m");
    IFunction* made = registry().createFunction(r.model);
    ASSERT_NE(made, nullptr);
    for (double v : r.params) made->addParam(owner.param("p", v));
    made->init();
    made->addRef();
    IFunctionY* model = asYModel(made);
    if (r.attached) model->owner = &owner.model();
    // Two arbitrary points: rows that fail throw before any value matters, and the row on s needs
    // only a finite result.
    double points[] = {0.5, 1.0};
    CBrowser browser(1, 2, points, r.space);
    model->setNrPoints(2);
    CVectorCOW y(2);
    std::string message;
    // Only a CException is caught; the message stays empty when the model computes, matching the
    // rows whose expected message is empty.
    try {
      model->eval(y, &browser);
    } catch (const CException& e) {
      message = e.getMessage();
    }
    // Axis kind 7 is not 2theta, q or s, so the thermal factor names the axis it cannot read even
    // with an owner and a phase.
    EXPECT_EQ(message, r.message);
    ::testing::internal::CaptureStdout();
    model->release();
    ::testing::internal::GetCapturedStdout();
  }
}

}  // namespace
}  // namespace varn
