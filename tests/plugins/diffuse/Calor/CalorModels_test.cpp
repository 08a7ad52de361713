// The Calor models evaluated with a real whole-pattern model as their owner: values against
// their definitions, the cut-offs, the anisotropy factor, one physical value on every data
// space, the Fourier-grid form against the point form, and the numerical edges that end a run.
#include "CalorOwner.h"

#include "CException.h"
#include "CopperDebye.h"
#include "DebyeModels.h"
#include "ThermalSeries.h"
#include "UrbanDisplacement.h"
#include "UrbanModels.h"

#include <gsl/gsl_integration.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

using namespace varn;
using varn::test::CalorOwner;
using varn::test::kCopperCellNm;
using varn::test::kCuKAlpha1Nm;

namespace {

constexpr double pi = std::numbers::pi;

// Physical constants the Debye model is built from.
constexpr double kPlanck = 6.62606896e-34;     // J s
constexpr double kBoltzmann = 1.3806505e-23;   // J/K
constexpr double kAvogadro = 6.02214179e23;    // 1/mol

// GSL adaptive quadrature of f over [a, b].
double integrate(std::function<double(double)> f, double a, double b) {
  gsl_function g;
  g.function = [](double x, void* p) { return (*static_cast<std::function<double(double)>*>(p))(x); };
  g.params = &f;
  gsl_integration_workspace* ws = gsl_integration_workspace_alloc(500);
  double value = 0.0, error = 0.0;
  const int status = gsl_integration_qags(&g, a, b, 1e-14, 1e-12, 500, ws, &value, &error);
  gsl_integration_workspace_free(ws);
  EXPECT_EQ(status, GSL_SUCCESS);
  return value;
}

// 2B in A^2 of the Debye model, with the Debye function D1(x) = (1/x) int_0^x t/(e^t - 1) dt
// integrated numerically: 2B = 12 h^2 T (D1(x) + x/4) / (m k_B Theta^2), m = M/N_A.
double debyeTwoBByQuadrature(double thetaK, double temperatureK, double weight) {
  const double atomKg = weight / 1000.0 / kAvogadro;
  const double perM2 = 12.0 * kPlanck * kPlanck / (atomKg * kBoltzmann * thetaK * thetaK);
  if (temperatureK == 0.0) return perM2 * thetaK / 4.0 * 1e20;
  const double x = thetaK / temperatureK;
  const double d1 = integrate([](double t) { return t == 0.0 ? 1.0 : t / std::expm1(t); }, 0.0, x) / x;
  return perM2 * temperatureK * (d1 + x / 4.0) * 1e20;
}

// sin(theta)/lambda in 1/A at 2theta in degrees under Cu K-alpha1.
double cPerAngstrom(double twoThetaDeg) {
  return std::sin(twoThetaDeg * pi / 360.0) / (kCuKAlpha1Nm * 10.0);
}

// The value-per-point models with typical copper arguments, as their callbacks number them.
struct ModelRow {
  const char* name;
  std::function<std::unique_ptr<IFunctionY>(CalorOwner&)> make;
};

const double kIe = 2.0, kN = 1000.0, kBiso = 0.55, kDmax = 10.0, kBeta1 = 1.0;

std::vector<ModelRow> pointModels() {
  return {
      {"DebyeCalor", [](CalorOwner& o) { return o.make<CDebyeCalor>({kBiso, kN, kIe}); }},
      {"DebyeFullCalor", [](CalorOwner& o) { return o.make<CDebyeFullCalor>({293, 343, kN, kIe}, "cu"); }},
      {"WarrenFullCalor", [](CalorOwner& o) { return o.make<CWarrenFullCalor>({kDmax, kBiso, kN, kIe}); }},
      {"Warren1storderCalor000", [](CalorOwner& o) { return o.make<CWarren1storderCalor000>({kBiso, kN, kIe}); }},
      {"UrbanSurfaceCalor", [](CalorOwner& o) { return o.make<CUrbanSurfaceCalor>({kBeta1, kDmax, kBiso, kN, kIe}); }},
      {"UrbanLineCalor", [](CalorOwner& o) { return o.make<CUrbanLineCalor>({kBeta1, kDmax, kBiso, kN, kIe}); }},
      {"UrbanFullCalor", [](CalorOwner& o) { return o.make<CUrbanFullCalor>({0, 1, kBeta1, kDmax, kBiso, kN, kIe}); }},
      {"Calor", [](CalorOwner& o) { return o.make<CCalor>({0.4, 1.2, kBeta1, kDmax, kBiso, kN, kIe}); }},
      {"UrbanFullCalorfcc", [](CalorOwner& o) { return o.make<CUrbanFullCalorNew>({293, 2.05, 4760, 20, kDmax, 44300, kIe}, "cu"); }},
  };
}

}  // namespace

TEST(CalorDebye, DebyeFormAtOneAngle) {
  struct Row {
    const char* name;
    double ie, natoms, biso;
    double sign;  // of the expected value relative to the positive form; 0: zero
  };
  const Row rows[] = {
      {"Biso 0 gives 0", kIe, kN, 0.0, 0.0},
      {"positive", kIe, kN, kBiso, 1.0},
      {"negative Natoms changes the sign", kIe, -kN, kBiso, -1.0},
  };
  CalorOwner owner;
  const std::vector<double> degrees = {5, 50, 120};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto model = owner.make<CDebyeCalor>({r.biso, r.natoms, r.ie});
    const std::vector<double> y =
        CalorOwner::evaluate(*model, test::pointsAt(degrees, kCuKAlpha1Nm).radians, kSpaceTwoTheta);
    for (std::size_t i = 0; i < degrees.size(); ++i) {
      const double c = cPerAngstrom(degrees[i]);
      const double expected = r.sign * (std::exp(2.0 * kBiso * c * c) - 1.0) * kN * kIe;
      EXPECT_NEAR(y[i], expected, 1e-12 * std::fabs(expected)) << degrees[i];
      if (r.sign == 0.0) {
        EXPECT_EQ(y[i], 0.0);
      }
    }
  }
}

TEST(CalorDebye, FullFormFromTheDebyeTemperature) {
  struct Row {
    const char* name;
    double theta, temperature, weight;
    const char* symbol;
  };
  // Copper: Debye temperature 343 K; the zero-point motion at 0 K.
  const Row rows[] = {
      {"copper at 293 K", 343, 293, 63.546, "cu"},
      {"copper at 0 K", 343, 0, 63.546, "Cu"},
      {"iron by symbol and by weight", 470, 293, 55.845, "fe"},
  };
  CalorOwner owner;
  const double deg = 80.0, c = cPerAngstrom(deg);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double twoB = debyeTwoBByQuadrature(r.theta, r.temperature, r.weight);
    const double expected = (std::exp(twoB * c * c) - 1.0) * kN * kIe;
    auto bySymbol = owner.make<CDebyeFullCalor>({r.temperature, r.theta, kN, kIe}, r.symbol);
    auto byWeight = owner.make<CDebyeFullCalor>({r.weight, r.temperature, r.theta, kN, kIe});
    const std::vector<double> x = test::pointsAt({deg}, kCuKAlpha1Nm).radians;
    const double symbolValue = CalorOwner::evaluate(*bySymbol, x, kSpaceTwoTheta)[0];
    // The quadrature is good to 1e-12; the constants agree to their ten digits.
    EXPECT_NEAR(symbolValue, expected, 1e-9 * expected);
    EXPECT_EQ(CalorOwner::evaluate(*byWeight, x, kSpaceTwoTheta)[0], symbolValue);
  }
}

TEST(CalorCutoff, ZeroOutsideFiniteAtTheReflection) {
  CalorOwner owner;
  const double sHkl = 1.0 / owner.peak.d;
  const double a = kCopperCellNm;
  // Cut-off radii in s from their definitions: the Debye sphere of 4 atoms per cell plus the
  // size term; the surface-reduced one; the elastic model's.
  const double qD = std::cbrt(3.0 / (pi * a * a * a) + 1.0 / std::pow(kDmax, 3));
  const double reduced = std::cbrt(3.0 / pi) / a - std::cbrt(1.0 / 3.0) * (6.0 / kDmax) * kBeta1 / 16.0;
  const double qB = std::cbrt(reduced * reduced * reduced + 1.0 / std::pow(kDmax, 3));
  const double qElastic = urbanElasticModel(44300, kDmax, 20, 4760, 2.05).cutoffPerNm;
  const std::map<std::string, double> cutoff = {
      {"WarrenFullCalor", qD}, {"UrbanSurfaceCalor", qD}, {"UrbanLineCalor", qD},
      {"UrbanFullCalor", qB}, {"Calor", qB}, {"UrbanFullCalorfcc", qElastic}};
  for (const ModelRow& row : pointModels()) {
    const auto found = cutoff.find(row.name);
    if (found == cutoff.end()) continue;
    SCOPED_TRACE(row.name);
    const double q = found->second;
    auto model = row.make(owner);
    const std::vector<double> s = {sHkl - 1.5 * q, sHkl - 1.0001 * q, sHkl, sHkl + 0.999 * q,
                                   sHkl + 1.0001 * q, sHkl + 2.0 * q};
    const std::vector<double> y = CalorOwner::evaluate(*model, s, kSpaceS);
    for (int i : {0, 1, 4, 5}) EXPECT_EQ(y[i], 0.0) << "s = " << s[i];
    EXPECT_TRUE(std::isfinite(y[2]));
    EXPECT_NE(y[2], 0.0);
    EXPECT_NE(y[3], 0.0);  // just inside
    // The same points on 2theta (radians, as the owner hands them) keep the same edges.
    std::vector<double> radians;
    for (double v : s) radians.push_back(2.0 * std::asin(kCuKAlpha1Nm * v / 2.0));
    const std::vector<double> onTwoTheta = CalorOwner::evaluate(*model, radians, kSpaceTwoTheta);
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_NEAR(onTwoTheta[i], y[i], 1e-9 * std::fabs(y[i])) << "s = " << s[i];
    }
  }

  // Around the origin: a constant Ie K1 2 Biso N / (20 a)^2 up to c^2 = K1 / (20 a), c in 1/A.
  auto origin = owner.make<CWarren1storderCalor000>({kBiso, kN, kIe});
  const double k1 = std::pow(3.0 / pi, 2.0 / 3.0) / 3.0, area = 20.0 * a;
  const double cEdge = std::sqrt(k1 / area);
  const std::vector<double> s = {0.0, 20.0 * cEdge * 0.999, 20.0 * cEdge * 1.001, 50.0};  // s = 20 c
  const std::vector<double> y = CalorOwner::evaluate(*origin, s, kSpaceS);
  const double level = kIe * k1 * 2.0 * kBiso * kN / (area * area);
  EXPECT_NEAR(y[0], level, 1e-14 * level);
  EXPECT_NEAR(y[1], level, 1e-14 * level);
  EXPECT_EQ(y[2], 0.0);
  EXPECT_EQ(y[3], 0.0);
}

TEST(CalorUrban, CalorIsUrbanFullCalor) {
  CalorOwner owner;
  const std::initializer_list<double> args = {0.4, 1.2, kBeta1, kDmax, kBiso, kN, kIe};
  auto urban = owner.make<CUrbanFullCalor>(args);
  auto calor = owner.make<CCalor>(args);
  const double sHkl = 1.0 / owner.peak.d;
  const std::vector<double> s = {sHkl - 1.0, sHkl - 0.1, sHkl, sHkl + 0.02, sHkl + 0.7};
  EXPECT_EQ(CalorOwner::evaluate(*calor, s, kSpaceS), CalorOwner::evaluate(*urban, s, kSpaceS));
}

TEST(CalorUrban, AnisotropyFactor) {
  struct Row {
    const char* name;
    double h, k, l;
    int multiplicity;
    double aa, bb, factor;  // factor: BB ((h^2+k^2) l^2 + h^2 k^2)/(h^2+k^2+l^2)^2 + AA by hand
  };
  const Row rows[] = {
      {"AA 1, BB 0", 1, 1, 1, 8, 1.0, 0.0, 1.0},
      {"h = k = l: BB/3 + AA", 1, 1, 1, 8, 2.0, 0.9, 0.3 + 2.0},
      {"h00: AA", 2, 0, 0, 6, 1.5, 0.9, 1.5},
      {"hh0: BB/4 + AA", 2, 2, 0, 12, 0.5, 0.8, 0.2 + 0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CalorOwner owner(r.h, r.k, r.l, r.multiplicity);
    auto plain = owner.make<CUrbanFullCalor>({0.0, 1.0, kBeta1, kDmax, kBiso, kN, kIe});
    auto shaped = owner.make<CUrbanFullCalor>({r.bb, r.aa, kBeta1, kDmax, kBiso, kN, kIe});
    const double sHkl = 1.0 / owner.peak.d;
    const std::vector<double> s = {sHkl - 0.5, sHkl, sHkl + 0.3};
    const std::vector<double> y0 = CalorOwner::evaluate(*plain, s, kSpaceS);
    const std::vector<double> y1 = CalorOwner::evaluate(*shaped, s, kSpaceS);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(y1[i] / y0[i], r.factor, 1e-14);
  }
}

TEST(CalorSpaces, OnePatternGivesOneValueOnEverySpace) {
  // 2theta in degrees converted to q in 1/A, q in 1/nm and s: the points are the same physical
  // points, so every model must give the same values.
  CalorOwner owner;
  const double peakDeg = owner.reflectionDeg();
  const std::vector<double> degrees = {5, 10, 20, peakDeg - 1.5, peakDeg - 0.3, peakDeg,
                                       peakDeg + 0.4, peakDeg + 2.0, 60};
  const test::SpacePoints p = test::pointsAt(degrees, kCuKAlpha1Nm);
  for (const ModelRow& row : pointModels()) {
    SCOPED_TRACE(row.name);
    auto model = row.make(owner);
    const std::vector<double> reference = CalorOwner::evaluate(*model, p.radians, kSpaceTwoTheta);
    double largest = 0.0;
    for (double v : reference) largest = std::max(largest, std::fabs(v));
    EXPECT_GT(largest, 0.0);
    struct Space {
      const char* name;
      const std::vector<double>* x;
      int code;
    };
    for (const Space& space : {Space{"q in 1/A", &p.qAngstrom, kSpaceQAngstrom},
                               Space{"q in 1/nm", &p.qNm, kSpaceQNm}, Space{"s", &p.s, kSpaceS}}) {
      SCOPED_TRACE(space.name);
      const std::vector<double> y = CalorOwner::evaluate(*model, *space.x, space.code);
      for (std::size_t i = 0; i < y.size(); ++i) {
        // Conversions round in the last digits; the series near the reflection amplify that a
        // little.
        EXPECT_NEAR(y[i], reference[i], 1e-9 * std::fabs(reference[i]) + 1e-12 * largest)
            << degrees[i] << " degrees";
      }
    }
  }
}

TEST(CalorSpaces, UnknownSpaceIsARunError) {
  CalorOwner owner;
  auto model = owner.make<CDebyeCalor>({kBiso, kN, kIe});
  EXPECT_THROW(CalorOwner::evaluate(*model, {1.0}, 4), CException);
}

TEST(CalorSuortti, SidesAreThePointModelAroundTheReflection) {
  // On the grid of distances x from the reflection, the sine output is the high side s_hkl + x
  // and the cosine output the low side s_hkl - x of the same series on points in s.
  CalorOwner owner;
  const std::initializer_list<double> args = {0.4, 1.2, kBeta1, kDmax, kBiso, kN, kIe};
  auto grid = owner.make<CCalorSuortti>(args);
  auto points = owner.make<CUrbanFullCalor>(args);
  const double sHkl = 1.0 / owner.peak.d;
  const std::vector<double> x = {0.0, 0.05, 0.2, 0.5, 1.0, 2.0, 40.0};
  std::vector<double> low, high;
  for (double d : x) {
    low.push_back(sHkl - d);
    high.push_back(sHkl + d);
  }
  const auto [cosines, sines] = CalorOwner::evaluate(*grid, x);
  const std::vector<double> lowSide = CalorOwner::evaluate(*points, low, kSpaceS);
  const std::vector<double> highSide = CalorOwner::evaluate(*points, high, kSpaceS);
  for (std::size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE(x[i]);
    EXPECT_NEAR(cosines[i], lowSide[i], 1e-12 * std::fabs(lowSide[i]));
    EXPECT_NEAR(sines[i], highSide[i], 1e-12 * std::fabs(highSide[i]));
  }
  EXPECT_EQ(cosines[0], sines[0]);
  EXPECT_NE(cosines[1], 0.0);
  EXPECT_EQ(sines.back(), 0.0);  // beyond the cut-off

}

TEST(CalorSuortti, ConvolvedProfileIsFiniteAndAZeroOneIsARunError) {
  // Attached with convolve, the profile is normalised to unit area by the owner: a finite
  // pattern, and a clear error for a profile that is zero everywhere instead of a division by 0.
  struct Row {
    const char* name;
    double biso, natoms;
    bool zero;
  };
  for (const Row& r : {Row{"thermal profile", kBiso, kN, false}, Row{"Biso 0", 0.0, kN, true},
                       Row{"no atoms", kBiso, 0.0, true}}) {
    SCOPED_TRACE(r.name);
    CalorOwner owner;
    CPhase& phase = *owner.builder.model().currentPhase;
    owner.builder.peak(phase, 1, 1, 1, 100.0);
    owner.attach<CCalorSuortti>(phase.convolveList, {0, 1, kBeta1, kDmax, r.biso, r.natoms, kIe});
    const std::vector<double> degrees = {40.0, 43.3, 47.0};
    if (r.zero) {
      try {
        owner.builder.evaluate(degrees, kSpaceTwoTheta);
        ADD_FAILURE() << "the evaluation ended normally";
      } catch (const CException& e) {
        EXPECT_NE(e.getMessage().find("CalorSuortti: the profile of reflection (1 1 1) is zero"),
                  std::string::npos)
            << e.getMessage();
      }
    } else {
      for (double v : owner.builder.evaluate(degrees, kSpaceTwoTheta)) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(CalorUrban, ElasticVariantForms) {
  CalorOwner owner;
  const double sHkl = 1.0 / owner.peak.d;
  const std::vector<double> s = {sHkl - 0.8, sHkl - 0.05, sHkl, sHkl + 0.3};
  // Seven arguments with Biso 0: nothing.
  auto still = owner.make<CUrbanFullCalorNew>({0.0, 2.05, 4760, 20, kDmax, 44300, kIe});
  for (double v : CalorOwner::evaluate(*still, s, kSpaceS)) EXPECT_EQ(v, 0.0);
  // Eight arguments: Biso from the elastic model at the temperature (nm^2 to A^2).
  const double bA2 = 100.0 * urbanDisplacementNm2(44300, kDmax, 20, 4760, 2.05, 293, 63.546);
  auto byTemperature = owner.make<CUrbanFullCalorNew>({293, 2.05, 4760, 20, kDmax, 44300, kIe}, "cu");
  auto byBiso = owner.make<CUrbanFullCalorNew>({bA2, 2.05, 4760, 20, kDmax, 44300, kIe});
  const std::vector<double> y8 = CalorOwner::evaluate(*byTemperature, s, kSpaceS);
  const std::vector<double> y7 = CalorOwner::evaluate(*byBiso, s, kSpaceS);
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(y8[i], y7[i], 1e-12 * std::fabs(y7[i]));
}

TEST(CalorUrban, ElasticVariantMeetsTheDebyeBOfABulkCrystal) {
  // One sound velocity for every branch and a crystal too large for surface terms: the elastic
  // model is a Debye solid, and at high temperature the B it builds the scattering on is the
  // Debye formula's. The scattering grows with B at every point, so that B lies within the
  // bounds when the curve lies between the curves of the bounds given as Biso.
  namespace copper = varn::test::copper;
  const copper::ElasticCrystal c = copper::bulkCrystal();
  CalorOwner owner;
  const double sHkl = 1.0 / owner.peak.d;
  const std::vector<double> s = {sHkl - 1.5, sHkl - 0.2, sHkl + 0.05, sHkl + 0.8, sHkl + 2.0};
  for (double temperatureK : copper::kHighTemperaturesK) {
    SCOPED_TRACE(temperatureK);
    const double debyeA2 = copper::debyeBA2(copper::kDebyeK, temperatureK, copper::kWeight);
    const double lowA2 = (1.0 - copper::kDebyeLimitRelative) * debyeA2;
    const double highA2 = (1.0 + copper::kDebyeLimitRelative) * debyeA2;
    auto byTemperature =
        owner.make<CUrbanFullCalorNew>({temperatureK, c.clOverCt, c.clMps, c.boxNm, c.dNm, c.natoms, kIe}, "cu");
    auto low = owner.make<CUrbanFullCalorNew>({lowA2, c.clOverCt, c.clMps, c.boxNm, c.dNm, c.natoms, kIe});
    auto high = owner.make<CUrbanFullCalorNew>({highA2, c.clOverCt, c.clMps, c.boxNm, c.dNm, c.natoms, kIe});
    const std::vector<double> y = CalorOwner::evaluate(*byTemperature, s, kSpaceS);
    const std::vector<double> yLow = CalorOwner::evaluate(*low, s, kSpaceS);
    const std::vector<double> yHigh = CalorOwner::evaluate(*high, s, kSpaceS);
    for (std::size_t i = 0; i < s.size(); ++i) {
      SCOPED_TRACE(s[i]);
      ASSERT_LT(yLow[i], yHigh[i]);
      EXPECT_GT(y[i], yLow[i]);
      EXPECT_LT(y[i], yHigh[i]);
    }
  }
}

TEST(CalorUrban, ElasticVariantAgainstItsSeries) {
  // y = N Ie (F1 + U (e^t - 1 - t)) at points inside the cut-off, with the lattice sum U built
  // from Si and Ci integrated numerically: Si(z) = int_0^z sin(u)/u du,
  // Ci(z) = gamma + ln z + int_0^z (cos(u) - 1)/u du.
  CalorOwner owner;
  const double natoms = 44300, d = kDmax, box = 20, cl = 4760, r = 2.05, biso = 0.55;
  auto model = owner.make<CUrbanFullCalorNew>({biso, r, cl, box, d, natoms, kIe});
  const UrbanElasticModel m = urbanElasticModel(natoms, d, box, cl, r);
  const double q = m.cutoffPerNm, h = 1.0 / box, sHkl = 1.0 / owner.peak.d;
  const double mult = owner.peak.multiplicity, a = kCopperCellNm, bNm2 = biso / 100.0;
  const double mu2 = 3.0, mu3 = (2 * r * r * r + 1) / std::pow((2 * r * r + 1) / 3, 1.5);
  auto si = [](double z) { return integrate([](double u) { return u == 0.0 ? 1.0 : std::sin(u) / u; }, 0.0, z); };
  auto ci = [](double z) {
    return 0.5772156649015329 + std::log(z) +
           integrate([](double u) { return u == 0.0 ? 0.0 : (std::cos(u) - 1.0) / u; }, 0.0, z);
  };
  auto sinc = [](double z) { return std::sin(z) / z; };
  const int counts[] = {12, 6, 24, 12, 24, 8, 48, 6};
  const std::vector<double> s = {sHkl - 1.3, sHkl - 0.01, sHkl + 0.4, sHkl + 2.0};
  const std::vector<double> y = CalorOwner::evaluate(*model, s, kSpaceS);
  for (std::size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(s[i]);
    const double t = bNm2 * s[i] * s[i] / 2.0;
    const double rho = std::max(std::fabs(s[i] - sHkl), h);
    double lattice = (q * q - rho * rho) / 2.0;
    for (int j = 1; j <= 8; ++j) {
      const double rj = a * std::sqrt(j / 2.0), z1 = 2 * pi * rj * q, z2 = 2 * pi * rj * h;
      const double x = mu2 * (6.0 / d) * (pi / 2) * (ci(z1) - sinc(z1) - ci(z2) + sinc(z2)) +
                       4 * pi * mu3 * (si(z1) - si(z2)) / (2 * pi * rj);
      const double overlap = 1 - 1.5 * rj / d + 0.5 * std::pow(rj / d, 3);
      lattice += counts[j - 1] / (4 * pi * pi) * (std::cos(2 * pi * rj * rho) - std::cos(z1)) *
                 overlap / (rj * rj) * x / m.modeSumPerNm;
    }
    const double u = lattice * mult / (2 * s[i] * sHkl);
    const double f1 = (mu2 * (1 / rho - 1 / q) * (6.0 / d) / 16 + mu3 * std::log(q * q / (rho * rho))) *
                      (m.atomDensityPerNm3 * mult / (4 * m.modeSumPerNm)) / (s[i] * sHkl) * t;
    const double expected = natoms * kIe * (f1 + u * (std::expm1(t) - t));
    EXPECT_NEAR(y[i], expected, 1e-9 * std::fabs(expected));
  }
}

TEST(CalorUrban, SeriesAroundAReflectionAgainstTheirTerms) {
  // y = N Ie (T1 + sum_{n=2..5} E_n t^n/n! + E_5 sum_{n>5} t^n/n! [+ W]) with the lattice sums
  // built from Si integrated numerically; Warren without, Urban with size factors and surface.
  CalorOwner owner;
  const double a = kCopperCellNm, d = kDmax, beta = kBeta1, bNm2 = kBiso / 100.0;
  const double sHkl = 1.0 / owner.peak.d, mult = owner.peak.multiplicity;
  const int counts[] = {12, 6, 24, 12, 24, 8, 48, 6};
  auto si = [](double z) { return integrate([](double u) { return u == 0.0 ? 1.0 : std::sin(u) / u; }, 0.0, z); };
  auto latticeSum = [&](double v, double q, int n, bool sizeFactor) {
    double sum = (q * q - v * v) / 2.0;
    for (int j = 1; j <= 8; ++j) {
      const double rj = a * std::sqrt(j / 2.0), z = 2 * pi * rj * q;
      const double overlap = sizeFactor ? 1 - 1.5 * rj / d + 0.5 * std::pow(rj / d, 3) : 1.0;
      sum += counts[j - 1] / (4 * pi * pi) * (std::cos(2 * pi * rj * v) - std::cos(z)) * overlap *
             std::pow(si(z) / z, n) / (rj * rj);
    }
    return sum;
  };
  auto series = [&](double s, double v, double q, double firstOrderLog, bool sizeFactor) {
    const double t = bNm2 * s * s / 2.0;
    double value = firstOrderLog * (q * q / 12.0) * mult / (s * sHkl) * t;
    double term = t, shown = 1.0 + t;  // t^n/n! and the exponential series up to the last order
    for (int n = 2; n <= 5; ++n) {
      term *= t / n;
      shown += term;
      value += latticeSum(v, q, n, sizeFactor) * mult / (2 * s * sHkl) * term;
    }
    return value + latticeSum(v, q, 5, sizeFactor) * mult / (2 * s * sHkl) * (std::exp(t) - shown);
  };
  const double qD = std::cbrt(3.0 / (pi * a * a * a) + 1.0 / (d * d * d));
  const double reduced = std::cbrt(3.0 / pi) / a - std::cbrt(1.0 / 3.0) * (6.0 / d) * beta / 16.0;
  const double qB = std::cbrt(reduced * reduced * reduced + 1.0 / (d * d * d));

  auto warren = owner.make<CWarrenFullCalor>({d, kBiso, kN, kIe});
  auto urban = owner.make<CUrbanFullCalor>({0.0, 1.0, beta, d, kBiso, kN, kIe});
  const std::vector<double> s = {sHkl - 1.1, sHkl - 0.05, sHkl, sHkl + 0.6};
  const std::vector<double> yWarren = CalorOwner::evaluate(*warren, s, kSpaceS);
  const std::vector<double> yUrban = CalorOwner::evaluate(*urban, s, kSpaceS);
  for (std::size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(s[i]);
    const double v = std::max(std::fabs(s[i] - sHkl), 1.0 / d);
    const double warrenExpected = kN * kIe * series(s[i], v, qD, 2.0 * std::log(qD / v), false);
    EXPECT_NEAR(yWarren[i], warrenExpected, 1e-9 * std::fabs(warrenExpected));
    // Inside the sphere the triangle side is the radius itself: rho(q_b) = q_b, rho(1/D) = v.
    const double t = bNm2 * s[i] * s[i] / 2.0;
    const double surface = t * mult / (s[i] * sHkl) * (beta * qB * qB / (8 * d)) * (1 / v - 1 / qB);
    const double urbanExpected = kN * kIe * (series(s[i], v, qB, 2.0 * std::log(qB / v), true) + surface);
    EXPECT_NEAR(yUrban[i], urbanExpected, 1e-9 * std::fabs(urbanExpected));
  }
}

TEST(CalorSeries, PiecesAgainstTheirDefinitions) {
  gsl_set_error_handler_off();
  // Lattice sums with Si(z) = int_0^z sin(t)/t dt by quadrature.
  const double a = kCopperCellNm, q = 2.7, v = 0.4;
  const int counts[] = {12, 6, 24, 12, 24, 8, 48, 6};
  const auto sums = ShellSeries::warren(a, q).sums(v);
  for (int n = 2; n <= 5; ++n) {
    SCOPED_TRACE(n);
    double expected = (q * q - v * v) / 2.0;
    for (int j = 1; j <= 8; ++j) {
      const double r = a * std::sqrt(j / 2.0), z = 2 * pi * r * q;
      const double si = integrate([](double t) { return t == 0.0 ? 1.0 : std::sin(t) / t; }, 0.0, z);
      expected += counts[j - 1] / (4 * pi * pi) * (std::cos(2 * pi * r * v) - std::cos(z)) *
                  std::pow(si / z, n) / (r * r);
    }
    EXPECT_NEAR(sums[n - 2], expected, 1e-11 * std::fabs(expected));
  }

  // The remainder continues the exponential series: sum over n >= 6 of t^n/n!.
  for (double t : {1e-3, 0.05, 1.0, 10.0}) {
    SCOPED_TRACE(t);
    double term = 1.0, tail = 0.0;
    for (int n = 1; n < 80; ++n) {
      term *= t / n;
      if (n >= 6) tail += term;
    }
    EXPECT_NEAR(higherOrderFactor(t), tail, 1e-13 * tail);
  }

  // The triangle side: r inside the sphere, the distance outside, none where s + r < sHkl.
  struct Row {
    const char* name;
    double s, sHkl, r, expected;
  };
  const Row rows[] = {{"inside", 4.7, 4.8, 0.5, 0.5},
                      {"outside", 4.0, 4.8, 0.5, 0.8},
                      {"no triangle", 0.1, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN()}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double side = triangleSide(r.s, r.sHkl, r.r);
    if (std::isnan(r.expected)) {
      EXPECT_TRUE(std::isnan(side));
    } else {
      EXPECT_NEAR(side, r.expected, 1e-14);
    }
  }
}

TEST(CalorEdges, NonFiniteValuesEndTheRunAtAPoint) {
  // The owner's check names the first point whose value is not a number.
  struct Row {
    const char* name;
    std::function<void(CalorOwner&, CMorlan&)> attach;
    bool withReflection = true;
  };
  const Row rows[] = {
      // Without reflections the owner needs no radiation, so a zero wavelength reaches the model.
      {"zero wavelength",
       [](CalorOwner& o, CMorlan& m) {
         m.wavelengths[0]->value->forceValue(0.0);
         o.attach<CDebyeCalor>(m.addList, {kBiso, kN, kIe});
       },
       false},
      {"Debye temperature 0",
       [](CalorOwner& o, CMorlan& m) { o.attach<CDebyeFullCalor>(m.addList, {293, 0, kN, kIe}, "cu"); }},
      {"atomic weight 0 (NULL)",
       [](CalorOwner& o, CMorlan& m) { o.attach<CDebyeFullCalor>(m.addList, {293, 343, kN, kIe}, "null"); }},
      {"Warren size 0",
       [](CalorOwner& o, CMorlan& m) { o.attach<CWarrenFullCalor>(m.cycleAddList, {0, kBiso, kN, kIe}); }},
      {"Urban size 0",
       [](CalorOwner& o, CMorlan& m) {
         o.attach<CUrbanFullCalor>(m.cycleAddList, {0, 1, kBeta1, 0, kBiso, kN, kIe});
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CalorOwner owner;
    CMorlan& morlan = owner.builder.model();
    if (r.withReflection) owner.builder.peak(*morlan.currentPhase, 1, 1, 1, 100.0);
    r.attach(owner, morlan);
    try {
      owner.builder.evaluate({30.0, 43.3, 50.0}, kSpaceTwoTheta);
      ADD_FAILURE() << "the evaluation ended normally";
    } catch (const CException& e) {
      EXPECT_NE(e.getMessage().find("at point 0"), std::string::npos) << e.getMessage();
    }
  }
}
