// The minimiser's run against small least-squares problems written out by hand: results,
// esds, the report sequence a client sees, turbo, stops and the failure returns.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include "CException.h"
#include "minimiser/CMinimiser.h"

namespace {

// y(x) = model(p, x) with sigma 1 at every point; plain chi-square sums, analytic derivatives.
struct FakeProblem : IFitProblem {
  using Model = std::function<double(const std::vector<double>&, double)>;
  using Gradient = std::function<std::vector<double>(const std::vector<double>&, double)>;
  std::vector<double> x, y, p, esd;
  std::vector<bool> fixed;
  Model model;
  Gradient derivative;
  double normalScale = 1.0;  // > 1 makes every step too short (turbo test)
  std::vector<int> freeIndex;
  int wssCalls = 0;

  void prepare() override {
    freeIndex.clear();
    for (size_t j = 0; j < p.size(); ++j)
      if (fixed.empty() || !fixed[j]) freeIndex.push_back(static_cast<int>(j));
    esd.assign(p.size(), 0.0);
  }
  int parameterCount() override { return static_cast<int>(p.size()); }
  int freeCount() override { return static_cast<int>(freeIndex.size()); }
  int observationCount() override { return static_cast<int>(x.size()); }
  double getFree(int k) override { return p[static_cast<size_t>(freeIndex[k])]; }
  void setFree(int k, double v) override { p[static_cast<size_t>(freeIndex[k])] = v; }
  void setFreeError(int k, double e) override { esd[static_cast<size_t>(freeIndex[k])] = e; }
  std::string freeName(int k) override { return std::string("p").append(std::to_string(freeIndex[k])); }
  void updateReferenceErrors() override {}
  double chi2() {
    double s = 0;
    for (size_t i = 0; i < x.size(); ++i) s += std::pow(model(p, x[i]) - y[i], 2);
    return s;
  }
  // Every model evaluation in order, as the kernel's problem makes them: "wss", "curves", and in
  // accumulate (pass n) one at the values plus one per free parameter, abandon asked before each.
  struct Evaluation {
    std::string kind;
    int pass;
  };
  std::vector<Evaluation> evaluations;
  int passes = 0;
  std::function<void()> onEvaluation;  // runs after every evaluation is recorded
  void evaluated(const char* kind) {
    evaluations.push_back({kind, passes});
    if (onEvaluation) onEvaluation();
  }
  double evalWss() override {
    ++wssCalls;
    evaluated("wss");
    return chi2();
  }
  std::function<void()> onEvalAll;  // runs inside every evaluation of the curves
  void evalAll() override {
    if (onEvalAll) onEvalAll();
    evaluated("curves");
  }
  double getWss() override { return chi2(); }
  double getSs() override { return chi2(); }
  double getWsq() override {
    double s = 0;
    for (double v : y) s += v * v;
    return s;
  }
  bool accumulate(double* normal, double* gradient, const AbandonCheck& abandon) override {
    const int n = freeCount();
    ++passes;
    for (int e = 0; e <= n; ++e) {
      if (abandoned(abandon)) return false;
      evaluated("derivative");
    }
    for (size_t i = 0; i < x.size(); ++i) {
      const std::vector<double> d = derivative(p, x[i]);
      const double r = model(p, x[i]) - y[i];
      for (int j = 0; j < n; ++j) {
        const double dj = d[static_cast<size_t>(freeIndex[j])];
        gradient[j] += dj * r;
        for (int k = 0; k <= j; ++k)
          normal[j * (j + 1) / 2 + k] += normalScale * d[static_cast<size_t>(freeIndex[k])] * dj;
      }
    }
    return true;
  }
  int snapshotLength() override { return 1 + 3 * static_cast<int>(x.size()) + 1; }
  void writeSnapshot(double* out, bool withData) override {
    const size_t n = x.size();
    out[0] = 1;
    out[1] = static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) {
      if (withData) {
        out[2 + i] = x[i];
        out[2 + n + i] = y[i];
      }
      out[2 + 2 * n + i] = model(p, x[i]);
    }
  }
};

// a + b x fitted to x = 0..4, y = 1 3 4 8 9.
FakeProblem straightLine(double a0 = 0, double b0 = 1) {
  FakeProblem f;
  f.x = {0, 1, 2, 3, 4};
  f.y = {1, 3, 4, 8, 9};
  f.p = {a0, b0};
  f.model = [](const std::vector<double>& p, double x) { return p[0] + p[1] * x; };
  f.derivative = [](const std::vector<double>&, double x) { return std::vector<double>{1.0, x}; };
  return f;
}

// y = p_(x mod 30) at x = 0..39: thirty free levels, a linear problem whose solution is the mean
// of each level's points; enough parameters that a derivative pass is long.
FakeProblem manyLevels() {
  constexpr size_t kLevels = 30;
  FakeProblem f;
  for (int i = 0; i < 40; ++i) {
    f.x.push_back(i);
    f.y.push_back(1 + i % 7);
  }
  for (size_t j = 0; j < kLevels; ++j) f.p.push_back(0.25 * static_cast<double>(j));
  f.model = [](const std::vector<double>& p, double x) { return p[static_cast<size_t>(x) % p.size()]; };
  f.derivative = [](const std::vector<double>& p, double x) {
    std::vector<double> d(p.size(), 0.0);
    d[static_cast<size_t>(x) % p.size()] = 1.0;
    return d;
  };
  return f;
}

// Records what a client would see; posts a stop after a chosen parameter block.
struct RecordingHost : IMinimiserHost {
  std::vector<std::string> texts;
  std::vector<std::vector<double>> blocks;  // parameter values at every ParameterBlock
  std::deque<std::unique_ptr<SessionMessage>> queue;
  FakeProblem* problem = nullptr;
  int stopAfterBlock = -1;
  int answered = 0;

  int sendText(const char* format, ...) override {
    char buf[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    texts.emplace_back(buf);
    return 1;
  }
  void sendParameters() override {
    blocks.push_back(problem->p);
    if (static_cast<int>(blocks.size()) == stopAfterBlock) queue.push_back(std::make_unique<SessionMessage>());
  }
  std::unique_ptr<SessionMessage> popMessage() override {
    if (queue.empty()) return nullptr;
    auto m = std::move(queue.front());
    queue.pop_front();
    return m;
  }
  void answerMessage(SessionMessage&) override { ++answered; }
  bool saw(const std::string& text) const {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const std::string& t : texts)
      if (t.rfind("<STATUS>\n", 0) == 0) out.push_back(t.substr(9, t.find('\n', 9) - 9));
    return out;
  }
};

class MinimiserRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { gsl_set_error_handler_off(); }
};

TEST_F(MinimiserRun, StraightLineGivesTheLeastSquaresSolutionAndUndampedEsds) {
  FakeProblem f = straightLine();
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  const int counted = m.run(20, &host);
  EXPECT_GT(counted, 0);
  // Normal equations [[5,10],[10,30]] (a,b) = (25,72) give a = 0.8, b = 2.1; the esds are the
  // square roots of diag(N^-1) = (0.6, 0.1). The fit stops when steps are below 2.5e-6 of the
  // values, so the values agree to about that relative size.
  EXPECT_NEAR(f.p[0], 0.8, 1e-5);
  EXPECT_NEAR(f.p[1], 2.1, 1e-5);
  EXPECT_NEAR(f.esd[0], std::sqrt(0.6), 1e-9);
  EXPECT_NEAR(f.esd[1], std::sqrt(0.1), 1e-9);
  const std::vector<std::string> s = host.statuses();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(s.front(), "STARTMIN");
  EXPECT_EQ(s[1], "STARTITER");
  EXPECT_EQ(s[2], "ITERATION");
  EXPECT_EQ(s[3], "ENDPUP");
  EXPECT_EQ(s[s.size() - 2], "ENDITER");
  EXPECT_EQ(s.back(), "ENDMIN");
  EXPECT_TRUE(host.saw("<NFIT>\n2\n</NFIT>"));
  EXPECT_TRUE(host.saw("<MESG>\n\"Convergence reached\"\n</MESG>"));
  // chi2 at the solution: residuals 0.2,0.1,-1,0.9,-0.2 -> 1.9; wsq = 1+9+16+64+81 = 171;
  // dof 3, so rwp = sqrt(1.9/171), rexp = sqrt(3/171).
  std::ostringstream stats;
  m.writeStatistics(stats);
  EXPECT_EQ(stats.str(),
            "Convergence wss = 1.9 ss = 1.9 wsq = 171\nrwp: 10.5409%\trexp: 13.2453%\ngof: 0.795822\n"
            "dof: 3 nobs: 5\nnprm: 2 nfit: 2\n");
}

TEST_F(MinimiserRun, EndOfRunMessageSaysHowTheRunEnded) {
  const std::string reached = "<MESG>\n\"Convergence reached\"\n</MESG>";
  const std::string countUsed = "<MESG>\n\"Not converged: iteration count reached\"\n</MESG>";
  // A NaN derivative: no damped matrix factorises, so no trial ever improves.
  const auto nanColumn = [](const std::vector<double>&, double) { return std::vector<double>{std::nan(""), 1.0}; };
  struct Row {
    const char* name;
    double a0, b0;
    bool nanDerivative;
    int count;
    std::string message;
    const char* console;
  };
  const Row rows[] = {
      {"every step within 2.5e-6 of its value", 0, 1, false, 20, reached, "Convergence reached\n"},
      {"one iteration from far", 0, 1, false, 1, countUsed, "Not converged: iteration count reached\n"},
      {"no iteration asked for", 0.8, 2.1, false, 0, countUsed, "Not converged: iteration count reached\n"},
      // No damped step improves: the fit cannot be improved, so it ends as converged.
      {"damping beyond its limit", 0.5, 1.5, true, 5, reached, "Convergence reached\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeProblem f = straightLine(r.a0, r.b0);
    if (r.nanDerivative) f.derivative = nanColumn;
    RecordingHost host;
    host.problem = &f;
    CMinimiser m(&f);
    m.init();
    testing::internal::CaptureStdout();
    m.run(r.count, &host);
    const std::string console = testing::internal::GetCapturedStdout();
    int messages = 0;
    for (const std::string& t : host.texts) messages += t.rfind("<MESG>\n\"", 0) == 0;
    EXPECT_EQ(messages, 1);
    // Right after the end-of-run report's parameter block, as before.
    const auto at = std::find(host.texts.begin(), host.texts.end(), r.message);
    ASSERT_NE(at, host.texts.end());
    ASSERT_GE(at - host.texts.begin(), 4);
    EXPECT_EQ(*(at - 1), "<Varn>");
    EXPECT_EQ(*(at - 2), "</Varn>");
    EXPECT_EQ((at - 3)->rfind("<ITER>\n", 0), 0u);
    EXPECT_EQ(*(at + 1), "</Varn>");
    EXPECT_NE(console.find(r.console), std::string::npos) << console;
    for (const std::string* other : {&reached, &countUsed}) {
      if (*other != r.message) {
        EXPECT_FALSE(host.saw(*other)) << *other;
      }
    }
  }
}

TEST_F(MinimiserRun, FirstTrialUsesTheShrunkLambdaInTheStepReport) {
  FakeProblem f = straightLine();
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  m.run(1, &host);
  char expected[512];
  // 0.001 x 0.31622777 in %15f: six decimals, right-aligned in 15.
  std::snprintf(expected, sizeof expected,
                "<TOTITER>\n1\n</TOTITER>\n<WSS>\n%15f\n</WSS>\n<CONVERGED>\n0\n</CONVERGED>\n<LAMBDA>\n%15f\n</LAMBDA>\n",
                f.chi2(), 0.001 * 0.31622777);
  EXPECT_TRUE(host.saw(expected));
  EXPECT_TRUE(host.saw("<ITER>\n1\n</ITER>"));
}

TEST_F(MinimiserRun, CountZeroStillSendsEsdsAndStatistics) {
  FakeProblem f = straightLine();
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  EXPECT_EQ(m.run(0, &host), 0);
  EXPECT_EQ(f.p[0], 0.0);  // untouched
  EXPECT_NEAR(f.esd[0], std::sqrt(0.6), 1e-9);
  EXPECT_TRUE(host.saw("<ITER>\n0\n</ITER>"));
  EXPECT_TRUE(host.saw("<DOF>\n3\n</DOF>\n<NOBS>\n5\n</NOBS>"));
  EXPECT_EQ(host.statuses(), (std::vector<std::string>{"STARTMIN", "STARTITER", "ENDITER", "ENDMIN"}));
}

TEST_F(MinimiserRun, RefusesProblemsWithNothingToSolve) {
  struct Row { const char* name; int count; std::vector<bool> fixed; size_t points; int result; const char* error; };
  const Row rows[] = {
    {"negative count", -3, {}, 5, 0, "<ERR>\n\"Number of iterations must be positive\"\n</ERR>"},
    {"everything fixed", 5, {true, true}, 5, CMinimiser::kNothingToRefine,
     "<ERR>\n\"No free parameter: every parameter is fixed or defined by an expression\"\n</ERR>"},
    {"one observation, two parameters", 5, {}, 1, CMinimiser::kIndeterminate,
     "<ERR>\n\"Number of observations < number of parameters: indeterminate\"\n</ERR>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeProblem f = straightLine(0.5, 1.5);
    f.fixed = r.fixed;
    f.x.resize(r.points);
    f.y.resize(r.points);
    RecordingHost host;
    host.problem = &f;
    CMinimiser m(&f);
    m.init();
    EXPECT_EQ(m.run(r.count, &host), r.result);
    EXPECT_TRUE(host.saw(r.error));
    EXPECT_EQ(f.p, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(host.statuses(), std::vector<std::string>{"STARTMIN"});
  }
}

TEST_F(MinimiserRun, TurboAppliesTheLastImprovingMultiple) {
  // y = a, five points at 5, a from 0; the normal matrix is scaled by 20, so the step is a
  // twentieth of the way and every multiple up to the cap of 10 improves: t = 9 is applied.
  FakeProblem f;
  f.x = {0, 1, 2, 3, 4};
  f.y = {5, 5, 5, 5, 5};
  f.p = {0};
  f.model = [](const std::vector<double>& p, double) { return p[0]; };
  f.derivative = [](const std::vector<double>&, double) { return std::vector<double>{1.0}; };
  f.normalScale = 20;
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  m.run(1, &host);
  // gradient -25, damped normal (1 + lambda) 100 + 1.2 lambda with lambda = 0.001 x 0.31622777.
  const double lambda = 0.001 * 0.31622777;
  const double step = 25.0 / ((1 + lambda) * 100.0 + 1.2 * lambda);
  ASSERT_FALSE(host.blocks.empty());
  EXPECT_DOUBLE_EQ(host.blocks.front()[0], 9 * step);
}

TEST_F(MinimiserRun, StopLeavesTheBestPointNotTheRejectedTrial) {
  // y = exp(b x) from b = -3 towards b = 0.5: the first Gauss-Newton step overshoots by far
  // and is rejected; the stop posted right after that trial must find b back at -3.
  FakeProblem f;
  f.x = {0, 1, 2, 3, 4};
  for (double x : f.x) f.y.push_back(std::exp(0.5 * x));
  f.p = {-3};
  f.model = [](const std::vector<double>& p, double x) { return std::exp(p[0] * x); };
  f.derivative = [](const std::vector<double>& p, double x) { return std::vector<double>{x * std::exp(p[0] * x)}; };
  RecordingHost host;
  host.problem = &f;
  host.stopAfterBlock = 1;
  CMinimiser m(&f);
  m.init();
  const double startWss = f.chi2();
  EXPECT_EQ(m.run(10, &host), 0);
  ASSERT_EQ(host.blocks.size(), 1u);
  ASSERT_GT(f.chi2(), 0);
  EXPECT_NE(host.blocks[0][0], -3.0);  // the trial moved b ...
  EXPECT_EQ(f.p[0], -3.0);             // ... and the stop put it back
  EXPECT_EQ(f.chi2(), startWss);
  EXPECT_EQ(host.answered, 1);
  const std::vector<std::string> s = host.statuses();
  EXPECT_EQ(s.back(), "ENDPUP");  // no ENDITER, no ENDMIN after a stop
}

TEST_F(MinimiserRun, StopDuringAPassOfEvaluationsEndsTheRunAtOnceAtTheBestPoint) {
  struct Row {
    const char* name;
    double normalScale;  // 20: every turbo multiple up to the cap improves
    int count;
    // The stop (with another message before it) arrives inside the nth evaluation of this kind
    // counted from the start of derivative pass number pass (the esd pass counts too).
    const char* kind;
    int pass, nth;
    bool keepsStart;  // the best point is the start, else the values of the last ParameterBlock
    int counted, iterations;
    const char* lastStatus;
  };
  const Row rows[] = {
      {"derivative pass of the first iteration", 1, 10, "derivative", 1, 5, true, 0, 0, "ITERATION"},
      {"derivative pass of the second iteration", 1, 10, "derivative", 2, 5, false, 1, 1, "ITERATION"},
      {"derivative pass of the esds", 1, 1, "derivative", 2, 5, false, 1, 1, "ENDITER"},
      {"turbo search after its second multiple", 20, 10, "wss", 1, 2, true, 0, 1, "ITERATION"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeProblem f = manyLevels();
    f.normalScale = r.normalScale;
    const std::vector<double> start = f.p;
    RecordingHost host;
    host.problem = &f;
    size_t stopAt = 0;  // evaluations made when the stop arrived
    size_t blocksAtStop = 0;
    int seen = 0;
    f.onEvaluation = [&] {
      const FakeProblem::Evaluation& e = f.evaluations.back();
      if (stopAt != 0 || e.kind != r.kind || e.pass != r.pass || ++seen < r.nth) return;
      auto other = std::make_unique<SessionMessage>();
      other->type = 0;  // not a stop: answered and otherwise ignored
      host.queue.push_back(std::move(other));
      host.queue.push_back(std::make_unique<SessionMessage>());
      stopAt = f.evaluations.size();
      blocksAtStop = host.blocks.size();
    };
    CMinimiser m(&f);
    m.init();
    testing::internal::CaptureStdout();
    const int counted = m.run(r.count, &host);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(stopAt, 0u) << "the stop never arrived";

    // At most the snapshot of the values kept follows the stop, of 31 evaluations in a pass.
    EXPECT_LE(f.evaluations.size() - stopAt, 1u);
    EXPECT_EQ(host.answered, 2);
    EXPECT_EQ(host.blocks.size(), blocksAtStop);  // no trial after the stop
    EXPECT_EQ(counted, r.counted);
    ASSERT_FALSE(r.keepsStart && !host.blocks.empty());
    ASSERT_FALSE(!r.keepsStart && host.blocks.empty());
    EXPECT_EQ(f.p, r.keepsStart ? start : host.blocks.back());
    EXPECT_DOUBLE_EQ(m.getWss(), f.chi2());  // the run's WSS report is of the values kept
    EXPECT_EQ(f.esd, std::vector<double>(f.p.size(), 0.0));  // no esd pass was completed
    // The counter and the damping as after the iterations begun before the stop, rejecting none.
    DampingSchedule damping;
    for (int i = 0; i < r.iterations; ++i) damping.beginIteration(i);
    EXPECT_EQ(m.getIterations(), r.iterations);
    EXPECT_DOUBLE_EQ(m.getLambda(), damping.lambda);
    const std::vector<std::string> s = host.statuses();
    EXPECT_EQ(s.back(), r.lastStatus);
    EXPECT_EQ(std::count(s.begin(), s.end(), "ENDMIN"), 0);
    double* raw = nullptr;
    const int length = m.copySnapshot(&raw);
    std::unique_ptr<double[]> snapshot{raw};
    ASSERT_EQ(length, f.snapshotLength());
    for (size_t i = 0; i < f.x.size(); ++i) EXPECT_EQ(snapshot[2 + 2 * f.x.size() + i], f.model(f.p, f.x[i])) << i;

    // The next run starts from there and finishes.
    const double keptWss = f.chi2();
    f.onEvaluation = nullptr;
    host.texts.clear();
    testing::internal::CaptureStdout();
    EXPECT_GT(m.run(100, &host), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(host.statuses().back(), "ENDMIN");
    EXPECT_LT(f.chi2(), keptWss);
    EXPECT_GT(f.esd[0], 0.0);
  }
}

TEST_F(MinimiserRun, StopAfterARejectedTrialReportsTheWssOfTheValuesKept) {
  // Steps ten times too long overshoot: the first trial is worse than the start and rejected,
  // and the stop arrives with its report.
  FakeProblem f = straightLine();
  f.normalScale = 0.1;
  const std::vector<double> start = f.p;
  const double startWss = f.chi2();
  RecordingHost host;
  host.problem = &f;
  host.stopAfterBlock = 1;
  CMinimiser m(&f);
  m.init();
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.run(10, &host), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(host.blocks.size(), 1u);
  FakeProblem trial = f;
  trial.p = host.blocks[0];
  ASSERT_GT(trial.chi2(), startWss) << "the trial was not rejected";
  EXPECT_EQ(f.p, start);
  EXPECT_DOUBLE_EQ(m.getWss(), startWss);  // the run's WSS report is of the values kept

  // The next run starts from there and finishes.
  testing::internal::CaptureStdout();
  EXPECT_GT(m.run(10, &host), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(host.statuses().back(), "ENDMIN");
  EXPECT_LT(f.chi2(), startWss);
  EXPECT_DOUBLE_EQ(m.getWss(), f.chi2());
}

TEST_F(MinimiserRun, ConvergingIterationIsNotCounted) {
  // From 1e-3 beside the solution the first step lands within lambda x 1e-3 of it; the second
  // step is then below 2.5e-6 of the values: it converges, improves, and is not counted.
  FakeProblem f = straightLine(0.801, 2.1);
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  EXPECT_EQ(m.run(3, &host), 1);
  EXPECT_TRUE(host.saw("<ITER>\n1\n</ITER>"));
  EXPECT_EQ(m.getIterations(), 2);
}

TEST_F(MinimiserRun, CholeskyFailuresRaiseLambdaUntilTheFitGivesUp) {
  // A NaN derivative makes every damped matrix fail to factorise: each failure is reported and
  // raises lambda tenfold, until it passes 1e5 x lambdaMin (1e20 in the first iterations).
  FakeProblem f = straightLine(0.5, 1.5);
  f.derivative = [](const std::vector<double>&, double) { return std::vector<double>{std::nan(""), 1.0}; };
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  EXPECT_EQ(m.run(1, &host), 0);
  DampingSchedule expected;
  expected.beginIteration(0);
  int failures = 1;
  while (!expected.reject()) ++failures;
  int reported = 0;
  for (const std::string& t : host.texts) reported += t == "<ERR>\n\"Cholesky decomposition failed\"\n</ERR>";
  EXPECT_EQ(reported, failures);
  EXPECT_DOUBLE_EQ(m.getLambda(), expected.lambda);
  EXPECT_EQ(f.p, (std::vector<double>{0.5, 1.5}));  // no trial was ever applied
  EXPECT_EQ(host.statuses().back(), "ENDMIN");
}

TEST_F(MinimiserRun, StopPostedBetweenRunsIsDiscarded) {
  FakeProblem f = straightLine();
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  host.queue.push_back(std::make_unique<SessionMessage>());
  EXPECT_EQ(m.run(1, &host), 1);
  EXPECT_EQ(host.statuses().back(), "ENDMIN");
}

TEST_F(MinimiserRun, DuplicatedColumnReportsTheRank) {
  // a + b with both columns 1: the normal matrix has rank 1.
  FakeProblem f = straightLine();
  f.model = [](const std::vector<double>& p, double) { return p[0] + p[1]; };
  f.derivative = [](const std::vector<double>&, double) { return std::vector<double>{1.0, 1.0}; };
  RecordingHost host;
  host.problem = &f;
  CMinimiser m(&f);
  m.init();
  m.run(3, &host);
  EXPECT_TRUE(host.saw("<MESG>\nIll conditioned problem\n</MESG>"));
  EXPECT_TRUE(host.saw("<MESG>\nRank of var/covar matrix is 1 instead than 2\n</MESG>"));
}

TEST_F(MinimiserRun, SnapshotCopiesAreIndependent) {
  FakeProblem f = straightLine();
  CMinimiser m(&f);
  double* none = nullptr;
  EXPECT_EQ(m.copySnapshot(&none), 0);  // before init
  m.init();
  double* copy = nullptr;
  ASSERT_EQ(m.copySnapshot(&copy), 17);  // 1 + (3 x 5 + 1)
  std::unique_ptr<double[]> owned{copy};
  EXPECT_EQ(owned[0], 1.0);
  EXPECT_EQ(owned[1], 5.0);
  EXPECT_EQ(owned[2 + 5 + 4], 9.0);   // last observed value
  EXPECT_EQ(owned[2 + 10 + 4], 4.0);  // calculated 0 + 1 x 4
}

TEST_F(MinimiserRun, ACopyDuringAnEvaluationGetsThePreviousSnapshot) {
  // A data request that arrives while the models are evaluated for a new snapshot is served
  // from the old one at once: the evaluation does not hold the snapshot's lock.
  FakeProblem f = straightLine();
  CMinimiser m(&f);
  m.init();  // snapshot of the curve 0 + 1 x
  f.p = {5, 0};
  std::vector<double> seen;
  f.onEvalAll = [&] {
    double* copy = nullptr;
    const int n = m.copySnapshot(&copy);
    std::unique_ptr<double[]> owned{copy};
    if (n > 0) seen.assign(owned.get(), owned.get() + n);
  };
  m.storeSnapshot();
  ASSERT_EQ(seen.size(), 17u);
  EXPECT_EQ(seen[2 + 10 + 4], 4.0);  // the old curve at x = 4
  f.onEvalAll = nullptr;
  double* copy = nullptr;
  ASSERT_EQ(m.copySnapshot(&copy), 17);
  std::unique_ptr<double[]> owned{copy};
  EXPECT_EQ(owned[2 + 10 + 4], 5.0);  // and the new one once stored
}

TEST_F(MinimiserRun, TrialPointsThatAreNotFiniteAreRejectedAndTheFitGoesOn) {
  // y = exp(b x) from b = -3 towards b = 0.5; beyond b = 1 the model gives NaN or throws. The
  // first Gauss-Newton steps land there: each such trial is rejected, the damping rises, and
  // the shorter steps reach the solution.
  struct Row { const char* name; bool throws; };
  const Row rows[] = {{"NaN", false}, {"CException", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeProblem f;
    f.x = {0, 1, 2, 3, 4};
    for (double x : f.x) f.y.push_back(std::exp(0.5 * x));
    f.p = {-3};
    const bool throws = r.throws;
    f.model = [throws](const std::vector<double>& p, double x) {
      if (p[0] > 1 && throws) throw CException("model.cpp", 1, "b = %g is out of reach", p[0]);
      return p[0] > 1 ? std::nan("") : std::exp(p[0] * x);
    };
    f.derivative = [](const std::vector<double>& p, double x) { return std::vector<double>{x * std::exp(p[0] * x)}; };
    RecordingHost host;
    host.problem = &f;
    CMinimiser m(&f);
    m.init();
    m.run(100, &host);
    int rejected = 0;
    for (const std::string& t : host.texts) rejected += t.rfind("<ERR>\n\"Trial rejected, not finite: ", 0) == 0;
    EXPECT_GT(rejected, 0);
    // The data are exact, so the fit ends at b = 0.5 within the convergence test's 2.5e-6.
    EXPECT_NEAR(f.p[0], 0.5, 1e-5);
    EXPECT_EQ(host.statuses().back(), "ENDMIN");
  }
}

TEST_F(MinimiserRun, StartValuesThatAreNotFiniteAreRefused) {
  FakeProblem f = straightLine(std::nan(""), 1);
  CMinimiser m(&f);
  EXPECT_THROW(m.init(), CException);
}

}  // namespace
