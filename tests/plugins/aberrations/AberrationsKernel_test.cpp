// The aberrations models in the real kernel: scripts sent over TCP make them, their calculated
// values come back in the data snapshot, their argument errors fail the script, their cache
// shows in the trace line, numerical edges stop the run at a named point, and a silicon
// pattern with a specimen displacement and a zero error is refined back to both.
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelPluginFolder.h"
#include "KernelJobLogin.h"
#include "MorlanModelBuilder.h"
#include "ScratchFolder.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace varn {
namespace {

// kDeg turns degrees into radians by multiplication; for example, 90 * kDeg is pi / 2. The tests
// write 2theta in degrees and the expected formulas take radians.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// A kernel whose plug-in folder holds the importer, the whole-pattern model and the module.
class AberrationsKernel : public ::testing::Test {
 protected:
  // GTEST_SKIP inside SetUp stops the test body as well, so a build without the kernel binary
  // skips every test instead of failing it. The plug-in folder is linked under the scratch folder
  // before the kernel starts. If the start fails, the message carries the kernel console.
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
    kernel = std::make_unique<CKernelProcess>(
        test::linkPluginFolder(scratch.path(), {"TextImport.so", "Morlan.so", "aberrations.so"}));
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }

  // Scripts are sent together with this folder, so a name given to loadData is read from here, and
  // writeData puts files in the same place.
  fs::path data() const { return scratch.path() / "data"; }
  // trunc replaces any earlier file of the same name. binary keeps each "\n" exactly as written.
  void writeData(const std::string& name, const std::string& text) const {
    std::ofstream out(data() / name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Each call gives a login for a named session on this fixture's kernel. Different names keep
  // sessions apart.
  JobLogin login(const std::string& session) const { return loginFor(*kernel, session); }

  // The snapshot of a running session: the kept abscissae and the calculated values.
  bool calculated(const std::string& session, std::vector<double>& x, std::vector<double>& y) const {
    // The exchange follows a fixed order: connect with request '1', send the session name, get the
    // reply "OK", then read the snapshot. Any failure returns false, and x and y are left
    // untouched.
    std::unique_ptr<CClientConnection> c = kernel->request('1');
    if (!c || !c->writeLine(session) || c->readLine().value_or("") != "OK") return false;
    const auto snapshot = c->readDataSnapshot();
    // The snapshot layout is a leading 1, then n, then three blocks of n values. The first block
    // is the abscissae and the last is the calculated values. For n = 8 the size is 26, x is taken
    // from indices 2..9 and y from indices 18..25. The middle block is skipped.
    if (!snapshot || snapshot->size() < 2 || (*snapshot)[0] != 1) return false;
    const std::size_t n = static_cast<std::size_t>((*snapshot)[1]);
    if (snapshot->size() != 2 + 3 * n) return false;
    x.assign(snapshot->begin() + 2, snapshot->begin() + 2 + n);
    y.assign(snapshot->begin() + 2 + 2 * n, snapshot->end());
    return true;
  }

  // Members are destroyed in reverse order, so kernel goes before scratch, whose folder it uses.
  ScratchFolder scratch{"varn_aberrations_kernel"};
  std::unique_ptr<CKernelProcess> kernel;
};

// Points of 2theta in degrees with a flat observed pattern.
std::string flatPattern(std::initializer_list<double> twoThetaDeg) {
  std::ostringstream text;
  // Each line is "x 1 1": the abscissa, an observed value of 1 and an error of 1.
  for (double x : twoThetaDeg) text << x << " 1 1\n";
  return text.str();
}

constexpr double kLatticeNm = 0.5431;
// This is the same cubic cell as kLatticeNm written as script text. The two must stay equal,
// because the IPowder row computes its volume from kLatticeNm.
const char* const kPhaseLine = "addPhase(0.5431, 0.5431, 0.5431, 90, 90, 90, \"fm-3m\")\n";

TEST_F(AberrationsKernel, ModelsGiveTheirClosedFormsAtEveryPoint) {
  writeData("points.xye", flatPattern({5, 8, 20, 35, 60, 90, 120, 150}));
  // 0.5431^3 is about 0.1602 nm^3.
  const double volumeNm3 = kLatticeNm * kLatticeNm * kLatticeNm;
  struct Row {
    const char* name;
    const char* call;                          // added to a whole-pattern model without reflections
    std::function<double(double x)> expected;  // x: 2theta in radians
  };
  // Worked values: with a cell volume of 0.1602, the IPowder row gives 1e8 / (16 pi * 0.1602 * 8),
  // about 1.55e6. Toraya1 at 2theta 5 degrees lies below alpha = 10 degrees, so it gives exactly
  // 0. The tangent correction at 2theta 90 degrees is 0.05 * kDeg / tan(45 degrees), about 8.7e-4.
  const Row rows[] = {
      {"zero error of 0.1 degrees", "ZeroError(0.1)", [](double) { return 0.0017453292519943295; }},
      {"displacement at incidence 0", "SpecimenDisplacementFIB(240, 0.3, 0)", [](double) { return 0.0; }},
      {"tangent correction with c0 alone", "LaB6tancorrection(0.05)",
       [](double x) { return 0.05 * kDeg / std::tan(x / 2); }},
      {"correction without coefficients", "LaB6correction()", [](double) { return 0.0; }},
      {"asymmetric incidence at 10 degrees", "Toraya1(10)",
       [](double x) {
         const double a = 10 * kDeg;
         if (x < a) return 0.0;
         // 2theta = 2 alpha gives 1 exactly: 2 sin(a) / (2 sin(a)).
         return 2 * std::sin(x - a) / (std::sin(a) + std::sin(x - a));
       }},
      {"detector slit of height 0", "Toraya2(10, 0, 1)", [](double) { return 1.0; }},
      {"transmission beyond the exponent cut-off", "Transmission(5000, 1000)", [](double) { return 0.0; }},
      {"powder scale of the current phase", "IPowder(1000, 1e5, 8)",
       [&](double) { return 1000 * 1e5 / (16 * kPi * volumeNm3 * 8); }},
      {"thermal factor of Biso 0", "ThermalParameter(0)", [](double) { return 1.0; }},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets its own session name, so no model from an earlier row stays in the pattern.
    const std::string session = "closed" + std::to_string(n++);
    CJobClient job(login(session));
    ASSERT_TRUE(job.open()) << job.reply();
    // No addPeak line appears, so the calculated value at each point is the added model alone.
    const std::string script = std::string("loadData(\"points.xye\", Morlan())\naddWavelength(0.15406, 1)\n") +
                               kPhaseLine + "add(" + r.call + ")\n";
    ASSERT_TRUE(job.sendScript(script, data())) << job.errorLine();
    ASSERT_TRUE(job.command(1)) << kernel->console();
    std::vector<double> x, y;
    ASSERT_TRUE(calculated(session, x, y));
    ASSERT_EQ(x.size(), 8u);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // x comes back in degrees and is converted so the expected formula receives radians.
      const double expected = r.expected(x[i] * kDeg);
      // The values 0 and 1 are compared exactly, because these rows produce them as constants or
      // through a cut-off, not through rounding. Every other value gets a relative tolerance.
      if (expected == 0.0 || expected == 1.0) {
        EXPECT_EQ(y[i], expected) << "at 2theta " << x[i];
      } else {
        // A few units in the last place: the same formula in another order of operations.
        EXPECT_NEAR(y[i], expected, 1e-13 * std::fabs(expected)) << "at 2theta " << x[i];
      }
    }
    // The session is closed before the next row opens a new one.
    ASSERT_TRUE(job.command(-1));
  }
}

// Each bad call is sent as the single script line "m = call", so the failure comes while the
// script is read, before any run.
TEST_F(AberrationsKernel, ArgumentErrorsFailTheScriptWithTheirMessage) {
  struct Row {
    const char* call;
    const char* message;  // after "calling <name>: "
  };
  const Row rows[] = {
      {"SpecimenDisplacement(240)", "SpecimenDisplacement: expected 2 parameters (Rg,d)"},
      {"SpecimenDisplacement(\"r\", 1)", "SpecimenDisplacement arg 1: parameter (Goniometer radius Rg)"},
      {"SpecimenDisplacement(240, \"d\")", "SpecimenDisplacement arg 2: parameter (displacement d in mm)"},
      {"ZeroError()", "ZeroError: expected 1 parameter (shift)"},
      {"ZeroError(\"z\")", "ZeroError arg 1: parameter (shift in units of x axis)"},
      {"Dispersion(1, 2)", "Dispersion: expected 1 parameter (W)"},
      {"Dispersion(\"w\")", "Dispersion arg 1: parameter (W in nm^2)"},
      {"Transparency(1)", "Transparency: expected 2 parameters (Rg, mu)"},
      {"Transparency(\"r\", 1)", "Transparency arg 1: parameter (goniometer radius Rg in mm)"},
      {"Transparency(1, \"mu\")", "Transparency arg 2: parameter (mass absorption coefficient mu in cm^-1)"},
      {"FlatSpecimen()", "FlatSpecimen: expected 1 parameter (alpha)"},
      {"FlatSpecimen(\"a\")", "FlatSpecimen arg 1: parameter (DS opening in deg)"},
      {"TwoSollers(1, 1)", "TwoSollers: expected 1 parameter (delta)"},
      {"TwoSollers(\"d\")", "TwoSollers arg 1: parameter (half opening of the Ssollers in deg)"},
      {"Refraction()", "Refraction: expected 1 parameter (r)"},
      {"Refraction(\"r\")", "Refraction arg 1: parameter (refraction coefficient r)"},
      {"Sin(1, 2)", "Sin: expected 3 parameters (A,B,n), A sin^n(B x)"},
      {"Sin(\"a\", 1, 1)", "Sin arg 1: parameter (multiplicative term)"},
      {"Sin(1, \"b\", 1)", "Sin arg 2: parameter (x coordinate multiplicative term)"},
      {"Sin(1, 1, \"n\")", "Sin arg 3: parameter (exponent)"},
      {"Cos(1, 2, 3, 4)", "Cos: expected 3 parameters (A,B,n), A cos^n(B x)"},
      {"Cos(\"a\", 1, 1)", "Cos arg 1: parameter (multiplicative term)"},
      {"Cos(1, \"b\", 1)", "Cos arg 2: parameter (x coordinate multiplicative term)"},
      {"Cos(1, 1, \"n\")", "Cos arg 3: parameter (exponent)"},
      {"DebyeScherrerEccentricityV(1)", "DebyeScherrerEccentricityV: expected 2 parameters (Rg, e)"},
      {"DebyeScherrerEccentricityV(\"r\", 1)", "DebyeScherrerEccentricityV arg 1: parameter (goniometer radius)"},
      {"DebyeScherrerEccentricityV(1, \"e\")", "DebyeScherrerEccentricityV arg 2: parameter (shift)"},
      {"SpecimenDisplacementFIB(1, 2)", "SpecimenDisplacementFIB: expected 3 parameters (Rg, delta ,alpha)"},
      {"SpecimenDisplacementFIB(\"r\", 1, 1)", "SpecimenDisplacementFIB arg 1: parameter (Goniometer radius Rg)"},
      {"SpecimenDisplacementFIB(1, \"d\", 1)",
       "SpecimenDisplacementFIB arg 2: parameter (displacement delta in mm)"},
      {"SpecimenDisplacementFIB(1, 1, \"a\")",
       "SpecimenDisplacementFIB arg 3: parameter (incidence angle >0 in deg)"},
      {"Toraya1()", "Toraya1: expected 1 parameter (alpha)"},
      {"Toraya1(\"a\")", "Toraya1 arg 1: parameter (fixed incidence angle alpha)"},
      {"Toraya2(1, 2)", "Toraya2: expected 3 parameters (alpha, Hca, Hib)"},
      {"Toraya2(\"a\", 1, 1)", "Toraya2 arg 1: parameter (fixed incidence angle alpha)"},
      {"Toraya2(1, \"h\", 1)", "Toraya2 arg 2: parameter (Hca height of detector slit)"},
      {"Toraya2(1, 1, \"h\")", "Toraya2 arg 3: parameter (Hib height of incident beam)"},
      {"ThermalParameter()", "ThermalParameter: wrong number of parameters (1 expected)"},
      {"ThermalParameter(\"b\")", "ThermalParameter: wrong parameter 1 (Biso in A^2)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, 5, 6)",
       "ThermalParameterUrbanfcc: expected 7 parameters (Natoms, Daverage, box size, cl, cl/ct, Tcurr, atom)"},
      {"ThermalParameterUrbanfcc(\"n\", 2, 3, 4, 5, 6, \"cu\")", "ThermalParameterUrbanfcc arg 1: parameter (N atoms)"},
      {"ThermalParameterUrbanfcc(1, \"d\", 3, 4, 5, 6, \"cu\")", "ThermalParameterUrbanfcc arg 2: parameter (Daverage)"},
      {"ThermalParameterUrbanfcc(1, 2, \"b\", 4, 5, 6, \"cu\")", "ThermalParameterUrbanfcc arg 3: parameter (box size)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, \"c\", 5, 6, \"cu\")", "ThermalParameterUrbanfcc arg 4: parameter (cl)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, \"r\", 6, \"cu\")", "ThermalParameterUrbanfcc arg 5: parameter (cl/ct)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, 5, \"t\", \"cu\")", "ThermalParameterUrbanfcc arg 6: parameter (Tcurr)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, 5, 6, 29)", "ThermalParameterUrbanfcc arg 7: parameter (atom specie)"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, 5, 6, \"Xx\")", "ThermalParameterUrbanfcc: atomic type not recognised"},
      {"ThermalParameterUrbanfcc(1, 2, 3, 4, 5, 6, \"copper\")",
       "ThermalParameterUrbanfcc: atomic type not recognised"},
      {"IPowder(1, 2)", "IPowder: expected 3 parameters (M,N,Z)"},
      {"IPowder(\"m\", 1, 1)", "IPowder: wrong parameter 1 (M) nr of grains"},
      {"IPowder(1, \"n\", 1)", "IPowder: wrong parameter 2 (N) nr of atoms)"},
      {"IPowder(1, 1, \"z\")", "IPowder: wrong parameter 3 (Z) atoms/cell"},
      {"IPowderWarren(1, 2, 3)", "IPowderWarren: expected 4 parameters (M,N,Z,Dave)"},
      {"IPowderWarren(\"m\", 1, 1, 1)", "IPowderWarren: wrong parameter 1 (M) nr of grains"},
      {"IPowderWarren(1, \"n\", 1, 1)", "IPowderWarren: wrong parameter 2 (N) nr of atoms)"},
      {"IPowderWarren(1, 1, \"z\", 1)", "IPowderWarren: wrong parameter 3 (Z) atoms/cell"},
      {"IPowderWarren(1, 1, 1, \"d\")", "IPowderWarren: wrong parameter 4 (D average in nm) "},
      // Classes whose arguments come in script order: a count they cannot use is refused.
      {"LaB6fullcorrection(240)", "LaB6fullcorrection: expected at least 2 parameters (Rg, d, c0, c1, ...)"},
      {"DebyeScherrerEccentricityH(240)", "DebyeScherrerEccentricityH: expected at least 2 parameters (Rg, e)"},
      {"ThinFilm(1)", "ThinFilm: expected at least 2 parameters (a1, a2)"},
      {"Transmission(1)", "Transmission: expected 2 or 3 parameters (b, t, psi)"},
      {"Transmission(1, 2, 3, 4)", "Transmission: expected 2 or 3 parameters (b, t, psi)"},
      {"FrameTransmission(1, 2)", "FrameTransmission: expected 3 or 4 parameters (b, t, f, psi)"},
      {"FrameTransmission(1, 2, 3, 4, 5)", "FrameTransmission: expected 3 or 4 parameters (b, t, f, psi)"},
      {"BathedTransmission()", "BathedTransmission: expected 2 or 3 parameters (b, t, psi)"},
      {"Transmission(1, \"t\")", "arg is not a parameter!"},
      {"LaB6correction(1, \"c\")", "arg is not a parameter!"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    CJobClient job(login("args" + std::to_string(n++)));
    ASSERT_TRUE(job.open()) << job.reply();
    // The script must be refused.
    EXPECT_FALSE(job.sendScript(std::string("m = ") + r.call + "\n", data()));
    // The class name is the text before the first parenthesis. For example, "Sin(1, 2)" gives
    // "Sin", and the expected text is then "error calling Sin: Sin: expected 3 parameters ...".
    const std::string name(r.call, std::string(r.call).find('('));
    EXPECT_NE(job.errorLine().find("error calling " + name + ": " + r.message), std::string::npos)
        << job.errorLine();
    // A refused script also ends the job.
    EXPECT_TRUE(job.ended());
  }
}

// 2theta 26..31 degrees around silicon 111: a Gaussian on a flat background.
std::string silicon111() {
  std::ostringstream text;
  // There are 251 points from 26 to 31 degrees in steps of 0.02.
  for (int i = 0; i <= 250; ++i) {
    const double x = 26.0 + 0.02 * i;
    // The peak value is 105 at 28.44. One width away, at 28.54, the value is 5 + 100 * e^-1, about
    // 41.8, and its error is sqrt(41.8), about 6.5.
    const double y = 5.0 + 100.0 * std::exp(-std::pow((x - 28.44) / 0.1, 2));
    text << x << ' ' << y << ' ' << std::sqrt(y) << '\n';
  }
  return text.str();
}

// The trace counters "<trace> Called computed/evals" of a model the session has ended.
bool traceCounts(const CKernelProcess& kernel, const std::string& trace, int& computed, int& evals) {
  // This waits until the console holds the counter line before searching it. Otherwise the search
  // could run before the line is written and fail for no real reason.
  if (!kernel.waitConsole(trace + " Called ")) return false;
  std::smatch m;
  const std::string console = kernel.console();
  // Dots in the trace name are escaped so that "CSD v.1" matches literally. No other regex
  // character is escaped, so trace names passed here must contain none.
  const std::string pattern = std::regex_replace(trace, std::regex("\\."), "\\.") + " Called (\\d+)/(\\d+)";
  // regex_search takes the first match in the console, so each trace name should print its
  // counters once per kernel.
  if (!std::regex_search(console, m, std::regex(pattern))) return false;
  computed = std::stoi(m[1]);
  evals = std::stoi(m[2]);
  return true;
}

TEST_F(AberrationsKernel, ShiftModelsComputeOnlyWhenTheirKeyMoves) {
  // The peak file and the script both use a single 111 reflection.
  writeData("si111.xye", silicon111());
  // The wavelength is refined: every derivative step moves it, and Dispersion alone depends on it.
  const std::string script =
      "par lam 0.15406\n"
      "par I 100\n"
      "loadData(\"si111.xye\", Morlan())\n"
      "addWavelength(lam, 1, 0, 0.5)\n" + std::string(kPhaseLine) +
      "addPeak(1, 1, 1, I)\n"
      "shift(SpecimenDisplacement(240, 0.1))\n"
      "shift(Dispersion(0.0001))\n";
  CJobClient job(login("cache"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script, data())) << job.errorLine();
  // If the run fails, the message carries the console.
  ASSERT_TRUE(job.command(2)) << kernel->console();
  // Ending the session is what makes the counter lines appear, and traceCounts waits for them.
  ASSERT_TRUE(job.command(-1));
  int computed = 0, evals = 0;
  ASSERT_TRUE(traceCounts(*kernel, "CSD v.1", computed, evals)) << kernel->console();
  EXPECT_EQ(computed, 1);  // its parameters never move
  // More than four evaluations shows the refinement really ran several steps, which is what makes
  // the cache counts meaningful.
  EXPECT_GT(evals, 4);
  const int patternEvals = evals;
  ASSERT_TRUE(traceCounts(*kernel, "CDispersion v.1", computed, evals)) << kernel->console();
  // Both shift models are asked the same number of times as each other.
  EXPECT_EQ(evals, patternEvals);
  // Recomputed for each new wavelength. While only the intensity moves, the whole-pattern model
  // keeps the shifted points and asks neither shift model at all.
  EXPECT_GT(computed, 1);
  // A model cannot compute more often than it is asked.
  EXPECT_LE(computed, evals);
}

TEST_F(AberrationsKernel, NumericalEdgesStopTheRunAtTheirPoint) {
  // The first point is at x = 0. There the displacement divides by a zero radius, and the tangent
  // of theta and of 2theta are both 0.
  writeData("edge.xye", flatPattern({0, 10, 20, 30}));
  struct Row {
    const char* name;
    const char* attach;
    const char* message;
  };
  const Row rows[] = {
      {"goniometer radius 0", "shift(SpecimenDisplacement(0, 0.1))",
       "Morlan: a shift model gives -inf at point 0 (x = 0)"},
      {"tan(theta) = 0", "shift(FlatSpecimen(1))", "Morlan: a shift model gives -inf at point 0 (x = 0)"},
      {"tan(2theta) = 0", "shift(TwoSollers(1))", "Morlan: a shift model gives -inf at point 0 (x = 0)"},
      {"Z = 0", "mul(IPowder(1000, 1e5, 0))", "Morlan: the calculated pattern is "},
      {"asin of more than 1", "mul(Toraya2(10, 20, 1))", "Morlan: the calculated pattern is nan at point 0 (x = 0)"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(login("edge" + std::to_string(n++)));
    ASSERT_TRUE(job.open()) << job.reply();
    const std::string script = std::string("loadData(\"edge.xye\", Morlan())\naddWavelength(0.15406, 1)\n") +
                               kPhaseLine + "addPeak(1, 1, 1, 100)\n" + r.attach + "\n";
    EXPECT_FALSE(job.sendScript(script, data()));
    // For the Z = 0 row only the start of the message is fixed. The next check still requires the
    // point to be named.
    EXPECT_NE(job.errorLine().find(r.message), std::string::npos) << job.errorLine();
    EXPECT_NE(job.errorLine().find("at point 0 (x = 0)"), std::string::npos) << job.errorLine();
    // The session must also be closed after the failed run.
    EXPECT_TRUE(job.ended());
  }
}

// This deleter lets unique_ptr release the generator with gsl_rng_free on every return path.
struct RngFree {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

constexpr double kSiliconNm = 0.543102;
constexpr double kGoniometerMm = 240.0;
constexpr double kDisplacementMm = 0.15;
constexpr double kZeroDeg = 0.03;
// Nine reflections are used, each with either all-odd or all-even indices, in the order of the
// intensities in the next array.
const int kSiIndices[9][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
                              {4, 2, 2}, {5, 1, 1}, {4, 4, 0}, {5, 3, 1}};
const double kSiIntensities[9] = {3000, 1800, 1050, 270, 390, 510, 300, 180, 270};

// Silicon with a specimen displacement and a zero error, with counting noise of a fixed seed.
// The whole-pattern model moves each point by the displacements before it reads the profiles,
// so the pattern is the unshifted model read at x - delta(x), with delta written out here:
// -2 d cos(theta) / Rg for the displacement, the zero error in radians.
std::string displacedSilicon() {
  testing::MorlanModelBuilder b;
  b.radiation(kWavelengthNm, 0.15405929, 1.0, 0.2, 0.4);
  CPhase& si = b.phase(kSiliconNm, "fm-3m");
  for (int i = 0; i < 9; ++i) b.peak(si, kSiIndices[i][0], kSiIndices[i][1], kSiIndices[i][2], kSiIntensities[i]);
  std::vector<double> x, moved;
  for (int i = 0; i <= 5000; ++i) {
    const double twoThetaDeg = 20.0 + 0.02 * i;
    // Worked example at 2theta 28.44: theta is 14.22 degrees and cos(theta) is about 0.9694. The
    // displacement term is -2 * 0.15 * 0.9694 / 240, about -0.001212 rad. The zero error is 0.03 *
    // kDeg, about 0.000524 rad. The sum is about -0.000688 rad, or -0.0394 degrees, so the model
    // is read at about 28.479.
    const double deltaRad = -2 * kDisplacementMm * std::cos(twoThetaDeg * kDeg / 2) / kGoniometerMm + kZeroDeg * kDeg;
    x.push_back(twoThetaDeg);
    moved.push_back(twoThetaDeg - deltaRad / kDeg);
  }
  // The model is evaluated at the moved abscissae, while the file still lists the unmoved grid x.
  const std::vector<double> y = b.evaluate(moved, 0);
  std::unique_ptr<gsl_rng, RngFree> rng{gsl_rng_alloc(gsl_rng_mt19937)};
  // The fixed seed 11 makes the noise the same on every run, so the three-esd check below gives a
  // repeatable answer.
  gsl_rng_set(rng.get(), 11);
  std::string text;
  char line[128];
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The error is at least 1, so points near zero still get noise and a non-zero weight.
    const double sigma = std::sqrt(std::max(y[i], 1.0));
    // Two decimals are enough for x, since the grid step is 0.02.
    std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", x[i], y[i] + gsl_ran_gaussian(rng.get(), sigma), sigma);
    text += line;
  }
  return text;
}

TEST_F(AberrationsKernel, RefinesTheSpecimenDisplacementAndZeroErrorOfASiliconPattern) {
  writeData("si.xye", displacedSilicon());
  std::ostringstream script;
  // d and z start at 0, so the refinement has to find both shifts from nothing.
  script << "par d 0\npar z 0\n";
  // Each intensity starts 15% above the value used to make the pattern.
  for (int i = 0; i < 9; ++i) script << "par I" << i + 1 << " " << 1.15 * kSiIntensities[i] << "\n";
  script << "loadData(\"si.xye\", Morlan())\n"
            "addWavelength(0.15405929, 1, 0.2, 0.4)\n"
            "addPhase(" << kSiliconNm << ", " << kSiliconNm << ", " << kSiliconNm << ", 90, 90, 90, \"fm-3m\")\n";
  for (int i = 0; i < 9; ++i) {
    script << "addPeak(" << kSiIndices[i][0] << ", " << kSiIndices[i][1] << ", " << kSiIndices[i][2] << ", I"
           << i + 1 << ")\n";
  }
  // The refined parameters d and z are passed to the two shift models by name.
  script << "shift(SpecimenDisplacement(" << kGoniometerMm << ", d))\n"
            "shift(ZeroError(z))\n";
  CJobClient job(login("displaced"));
  ASSERT_TRUE(job.open()) << job.reply();
  ASSERT_TRUE(job.sendScript(script.str(), data())) << job.errorLine();
  ASSERT_TRUE(job.command(30)) << kernel->console();
  ASSERT_TRUE(job.command(-2));  // the parameters with the esds of the final covariance
  std::map<std::string, ClientParameter> refined;
  // Keying by name lets each expected parameter be looked up. The count check below fails if a
  // name is missing.
  for (const ClientParameter& p : job.parameters()) refined[p.name] = p;
  const struct {
    const char* name;
    double truth;
  } truths[] = {{"d", kDisplacementMm}, {"z", kZeroDeg}};
  for (const auto& t : truths) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(refined.count(t.name), 1u);
    const ClientParameter& p = refined[t.name];
    // A positive esd shows that a covariance was actually computed for the parameter.
    EXPECT_GT(p.deviation, 0.0);
    // Three esds: the fixed noise draw lands inside 3 sigma.
    EXPECT_NEAR(p.value, t.truth, 3 * p.deviation) << "esd " << p.deviation;
    // And the esd is small enough for the recovery to mean something.
    EXPECT_LT(p.deviation, 0.1 * t.truth);
  }
  // The session is closed at the end.
  ASSERT_TRUE(job.command(-1));
}

}  // namespace
}  // namespace varn
