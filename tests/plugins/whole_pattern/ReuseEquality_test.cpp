// Reuse of earlier results changes no result: for the typical pattern and for patterns with
// each kind of component attached, the calculated curve, the derivatives and the refined values
// with reuse on equal those with reuse off. The scripts run through the real interpreter with
// the product's modules and the test stand-ins; the fit objects and the minimiser are the
// kernel's own, in this process.
#include "CData.h"
#include "CException.h"
#include "CParameter.h"
#include "InProcessFit.h"
#include "ParserModules.h"
#include "ScratchFolder.h"
#include "myparser/CParser.h"
#include "myparser/ISessionFiles.h"
#include "myparser/ParserPlugins.h"
#include "plugins/CPluginRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace varn {
namespace {

namespace fs = std::filesystem;

// The bound for "the same result"; reuse is exact, so the results agree to the bit.
constexpr double kRelative = 1e-12;
constexpr int kIterations = 2;

// The product's modules and the test stand-ins, in the registry every parser binds from.
const auto* const modules = ::testing::AddGlobalTestEnvironment(
    new ParserModules("reuseEqualityTestMutex", "varn_reuse_log",
                      {VARN_PLUGIN_DIR, VARN_TEST_MODULE_DIR}));

// Silicon's first reflections as Lorentzians on a background, in 2theta degrees or in q (1/A).
std::string patternText(bool q) {
  const double lambdaNm = 0.15405929, aNm = 0.5431;
  const int hkl[][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}};
  std::string text;
  char line[96];
  for (int i = 0; i <= 2250; ++i) {
    const double twoThetaDeg = 25.0 + 0.02 * i;
    const double sPerNm = 2 * std::sin(twoThetaDeg * M_PI / 360) / lambdaNm;
    double y = 20.0;
    for (const auto& r : hkl) {
      const double s0 = std::sqrt(double(r[0] * r[0] + r[1] * r[1] + r[2] * r[2])) / aNm;
      const double u = (sPerNm - s0) / 0.02;
      y += 900.0 / (1.0 + u * u);
    }
    const double x = q ? 2 * M_PI * sPerNm / 10 : twoThetaDeg;
    std::snprintf(line, sizeof line, "%.8f %.6f %.6f\n", x, y, std::sqrt(y));
    text += line;
  }
  return text;
}

// A parsed script as a session holds it: the interpreter, its fit-object list, the minimiser.
class ParsedFit {
 public:
  ParsedFit(const fs::path& folder, const std::string& script, bool reuse) : files(folder.string()) {
    parser.setSession(&files);
    parser.parse(script.c_str());
    list = parser.takeManager();
    list->countFree();
    list->setReuse(reuse);
    problem = std::make_unique<MinObjListProblem>(list.get());
    minimiser = std::make_unique<CMinimiser>(problem.get());
    minimiser->init();
  }
  ~ParsedFit() {
    minimiser.reset();
    problem.reset();
    parser.releaseModels();
    list.reset();
  }

  CMinObj& object() { return *list->getObject(0); }
  std::vector<double> curve() {
    object().updateFit();
    const CData* fit = object().getFit();
    std::vector<double> y(object().getNrPoints());
    for (size_t i = 0; i < y.size(); ++i) y[i] = fit->getValue(static_cast<int>(i));
    return y;
  }
  // The derivatives of the weighted residuals at the current values, one row per free parameter.
  std::vector<std::vector<double>> derivatives() {
    const int n = object().getNrPoints();
    std::vector<double> ycalc(n), residuals(n);
    DerivativeMatrix matrix;
    matrix.resize(list->getNfit(), n);
    object().residuals(ycalc.data(), residuals.data());
    object().jacobian(matrix, ycalc.data());
    std::vector<std::vector<double>> rows;
    for (int j = 0; j < matrix.getRows(); ++j) rows.emplace_back(matrix.row(j), matrix.row(j) + n);
    return rows;
  }
  std::vector<double> freeValues() {
    std::vector<double> values;
    for (int k = 0; k < problem->freeCount(); ++k) values.push_back(problem->getFree(k));
    return values;
  }
  int run(int count) { return minimiser->run(count, &host); }

 private:
  CFolderFiles files;
  CParser parser;
  std::unique_ptr<CMinObjList> list;
  std::unique_ptr<MinObjListProblem> problem;
  std::unique_ptr<CMinimiser> minimiser;
  testing::SilentHost host;
};

// |a_i - b_i| <= kRelative max |b| for every i.
void expectSame(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  double scale = 0.0;
  for (double v : b) scale = std::max(scale, std::fabs(v));
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_LE(std::fabs(a[i] - b[i]), kRelative * scale) << what << " differs at " << i << ": " << a[i] << " and "
                                                         << b[i];
  }
}

const char* const kSilicon =
    "par a 0.5431\npar I1 1000\npar I2 600\npar I3 350\npar I4 100\n"
    "addPhase(a, a, a, 90, 90, 90, \"fm-3m\")\n"
    "addPeak(1, 1, 1, I1)\naddPeak(2, 2, 0, I2)\naddPeak(3, 1, 1, I3)\naddPeak(4, 0, 0, I4)\n";

TEST(ReuseEquality, CurveDerivativesAndRefinedValuesAreThoseWithoutReuse) {
  struct Row {
    const char* name;
    bool q;
    const char* components;
  };
  const Row rows[] = {
      {"typical: isotropic size, shift, background (stand-ins)", false,
       "par D 30\npar z 0.01\npar b0 20\npar b1 1\n"
       "convolveFourier(TestSpheres(D))\nshift(TestShift(z))\nadd(TestBackground(b0, b1))\n"},
      {"aberrations: peak shifts and an intensity factor", false,
       "par d 0.05\npar z 0.01\npar M 1000\n"
       "shift(SpecimenDisplacement(240, d))\nshift(ZeroError(z))\nmul(IPowder(M, 1e5, 8))\n"},
      {"thermal diffuse scattering (Calor) per reflection", false,
       "par Ie 0.2\npar B 0.5\ncycleadd(DebyeCalor(Ie, 8, B))\n"},
      {"size distribution by points (Meshgrain)", false, "convolveFourier(Meshgrain(\"sphere\", \"w\", \"d.txt\"))\n"},
      {"size distribution in bins (Bingrain)", false, "convolveFourier(Bingrain(\"sphere\", \"d.txt\"))\n"},
      {"an intensity factor on each reflection (aberrations)", false, "par M 1000\nmulPeak(IPowder(M, 1e5, 8))\n"},
      {"small-angle scattering (Nivo) on q data", true,
       "par scale 1000\npar m 1.95\npar w 0.35\nadd(Nivo(scale, \"Sphere\", \"LOGNORMAL\", m, w, 0.1, 40))\n"},
      {"size depending on the reflection (stand-in for the other size libraries)", false,
       "par D 30\npar e 0.5\nconvolveFourier(TestPrisms(D, e))\n"},
      {"convolve and pattern-wide terms (stand-ins)", false,
       "par A 1\npar W 0.01\npar b0 20\nconvolve(TestBoxProfile(A, W))\nmulAll(TestBackground(1))\n"
       "addAll(TestBackground(b0))\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScratchFolder scratch("varn_reuse");
    fs::create_directories(scratch.path() / "out");  // where the size models write their distribution back
    std::ofstream(scratch.path() / "p.xye") << patternText(row.q);
    // The size distribution of Meshgrain and Bingrain: six sizes, the middle four refined.
    std::ofstream(scratch.path() / "d.txt") << "6\n5 0.1 0\n15 0.6 1\n25 1 1\n35 0.7 1\n45 0.3 1\n55 0.1 0\n";
    const std::string script = std::string("model = Morlan()\nloadData(\"p.xye\", \"xye\", \"") + (row.q ? "q" : "tth") +
                               "\", model)\naddWavelength(0.15405929, 1, 0.4)\naddWavelength(0.15444274, 0.5, 0.4)\n" +
                               kSilicon + row.components;
    try {
      ParsedFit reused(scratch.path(), script, true);
      ParsedFit recomputed(scratch.path(), script, false);
      expectSame(reused.curve(), recomputed.curve(), "the curve at the start");
      const auto jReused = reused.derivatives();
      const auto jRecomputed = recomputed.derivatives();
      ASSERT_EQ(jReused.size(), jRecomputed.size());
      for (size_t j = 0; j < jReused.size(); ++j) expectSame(jReused[j], jRecomputed[j], "a row of derivatives");
      EXPECT_EQ(reused.run(kIterations), recomputed.run(kIterations));
      expectSame(reused.freeValues(), recomputed.freeValues(), "the refined values");
      expectSame(reused.curve(), recomputed.curve(), "the refined curve");
    } catch (const CException& e) {
      ADD_FAILURE() << e.getMessage();
    }
  }
}

}  // namespace
}  // namespace varn
