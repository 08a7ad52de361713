// Whole fitting jobs against the real Varn2 with real modules over TCP: the exchange, a real
// fit, statistics and output files, parallel data requests, stops, lost clients, the
// constant file and the failures that must not lose a job.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kUnsetLimit = 3.4028234663852886e38;

// x = 0..4, y = 1 3 4 8 9, sigma 1: least squares a + b x gives a = 0.8, b = 2.1 with
// N = [[5,10],[10,30]], so esd(a) = sqrt(0.6) = 0.774597 and esd(b) = sqrt(0.1) = 0.316228.
const char* const kLineData = "0 1 1\n1 3 1\n2 4 1\n3 8 1\n4 9 1\n";

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A plug-in folder with the product's text importer and the test models, plus a folder with
// the client's data files; both removed at the end.
class ModuleFolders {
public:
  ModuleFolders() {
    fs::create_directories(root / "plugins");
    fs::create_directories(root / "data");
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "TextImport.so", root / "plugins" / "TextImport.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so", root / "plugins" / "TestPoly.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestSlowPoly.so", root / "plugins" / "TestSlowPoly.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestFailAfter.so", root / "plugins" / "TestFailAfter.so");
    writeText(data() / "line.xye", kLineData);
  }
  std::string plugins() const { return (root / "plugins").string(); }
  fs::path data() const { return root / "data"; }

private:
  ScratchFolder scratch{"varn-session"};
  fs::path root = scratch.path();
};

KernelOptions optionsWith(const std::string& pluginDir, const std::string& constFile = "") {
  KernelOptions o;
  o.pluginDir = pluginDir;
  o.constFile = constFile;
  return o;
}

std::vector<std::string> statuses(const std::vector<JobEvent>& events) {
  std::vector<std::string> out;
  for (const JobEvent& e : events)
    if (auto s = e.value("<STATUS>")) out.push_back(*s);
  return out;
}

bool sawMessage(const std::vector<JobEvent>& events, const std::string& tag, const std::string& value) {
  for (const JobEvent& e : events)
    for (size_t i = 0; i + 1 < e.lines.size(); ++i)
      if (e.lines[i] == tag && e.lines[i + 1] == value) return true;
  return false;
}

// Reads exactly the expected lines from a raw connection.
void expectLines(CClientConnection& c, const std::vector<std::string>& expected) {
  for (const std::string& want : expected) {
    std::optional<std::string> got = c.readLine();
    ASSERT_TRUE(got) << "connection ended before " << want;
    EXPECT_EQ(*got, want);
  }
}

// Jobs that need only the kernel.
class SessionExchange : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2")) GTEST_SKIP() << "Varn2 is not part of this build";
  }
};
using SessionConstantFile = SessionExchange;

// Jobs that fit real data through the product's importer and the test models.
class SessionEndToEnd : public SessionExchange {
protected:
  void SetUp() override {
    SessionExchange::SetUp();
    if (!IsSkipped() && !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so"))
      GTEST_SKIP() << "TextImport.so is not part of this build";
  }
};

TEST_F(SessionExchange, PluginFreeJobFollowsTheProtocolLineByLine) {
  CKernelProcess k(optionsWith(""));
  ASSERT_TRUE(k.start()) << k.console();
  auto c = k.request('0');
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->writeLine("job"));
  expectLines(*c, {"OK"});
  std::optional<std::string> keywords = c->readLine();
  ASSERT_TRUE(keywords);
  EXPECT_NE(keywords->find("loadData "), std::string::npos);
  expectLines(*c, {"RIF"});
  ASSERT_TRUE(c->writeBlock("par a 1.5"));
  expectLines(*c, {"OK", "<Varn>", "<TOTITER>", "-1", "</TOTITER>", "</Varn>", "<Varn>", "<WSS>", "0.000000", "</WSS>",
                   "</Varn>", "<PARAMS>"});
  auto params = c->readParameterList();
  ASSERT_TRUE(params);
  ASSERT_EQ(params->size(), 1u);
  EXPECT_EQ((*params)[0].name, "a");
  EXPECT_EQ((*params)[0].value, 1.5);
  EXPECT_EQ((*params)[0].lowerLimit, -kUnsetLimit);
  EXPECT_EQ((*params)[0].upperLimit, kUnsetLimit);
  EXPECT_EQ((*params)[0].deviation, 0.0);
  EXPECT_FALSE((*params)[0].flagged);
  expectLines(*c, {"</PARAMS>"});

  ASSERT_TRUE(c->writeLine("3"));
  expectLines(*c, {"<Varn>", "<STATUS>", "STARTMIN", "</STATUS>", "</Varn>", "<Varn>", "<NFIT>", "1", "</NFIT>",
                   "</Varn>", "<Varn>", "<ERR>", "\"Number of observations < number of parameters: indeterminate\"",
                   "</ERR>", "</Varn>", "<Varn>", "<WSS>", "0.000000", "</WSS>", "</Varn>"});

  ASSERT_TRUE(c->writeLine("-1"));
  expectLines(*c, {"<Varn>", "<WSS>", "0.000000", "</WSS>", "</Varn>", "<PARAMS>"});
  ASSERT_TRUE(c->readParameterList());
  expectLines(*c, {"</PARAMS>", "<SESSION>", "<OUTPUT>"});
  std::optional<std::string> block = c->readBlock();
  ASSERT_TRUE(block);
  // No statistics with dof < 1; the value keeps its declaration with the esd comment.
  EXPECT_EQ(*block, std::string("/+\n+/\n\npar a 1.500000e+00/+ esd: 0.000000e+00 +/") + '\0');
  expectLines(*c, {"</OUTPUT>", "</SESSION>", "<SESSION>", "<STATUS>", "END", "</STATUS>", "</SESSION>"});
  EXPECT_TRUE(c->closedByPeer());

  const fs::path folder = k.folder() / "sessions" / "alice" / "job";
  EXPECT_EQ(readText(folder / "input.inp"), "par a 1.500000e+00");
  EXPECT_EQ(readText(folder / "init" / "input.inp"), "par a 1.5");

  // A second job of the same session: "IFP", and "NOUPD" sends the stored input back.
  CJobClient again(loginFor(k, "job"));
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(again.sendScript(std::nullopt, "."));
  EXPECT_EQ(again.storedScript(), "par a 1.500000e+00");
  ASSERT_TRUE(again.command(-1));
  EXPECT_TRUE(again.ended());
}

TEST_F(SessionEndToEnd, CommandsAndScriptErrors) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  struct Row { const char* name; const char* script; const char* error; };
  const Row rows[] = {
    {"scanner error on line 1", "par a 1.5\n;", "(2) error"},
    {"unknown data file is asked for and refused", "par a 1\nloadData(\"nothere.xye\", TestPoly(a))",
     "Cannot open file: nothere.xye"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(loginFor(k, std::string("err") + std::to_string(&r - rows)));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(std::string(r.script), modules.data()));
    EXPECT_NE(job.errorLine().find(r.error), std::string::npos) << job.errorLine();
    EXPECT_TRUE(job.ended());
  }
  CJobClient job(loginFor(k, "cmds"));
  ASSERT_TRUE(job.open());
  // A free, a fixed and a reference parameter: the record flag follows flags bit 0.
  ASSERT_TRUE(job.sendScript(std::string("par a 1.5\npar !f 2\npar r := 2*a;"), "."));
  ASSERT_TRUE(job.command(-2));  // resends the parameters, and nothing else
  ASSERT_EQ(job.lastEvents().size(), 1u);
  EXPECT_EQ(job.lastEvents()[0].kind, JobEvent::parameters);
  ASSERT_EQ(job.parameters().size(), 3u);
  EXPECT_FALSE(job.parameters()[0].flagged);
  EXPECT_TRUE(job.parameters()[1].flagged);
  EXPECT_TRUE(job.parameters()[2].flagged);
  EXPECT_EQ(job.parameters()[2].value, 3.0);  // 2 * 1.5
  ASSERT_TRUE(job.command(-7));  // does nothing: the next command's reply comes first
  ASSERT_TRUE(job.command(-2));
  ASSERT_EQ(job.lastEvents().size(), 1u);
  EXPECT_EQ(job.lastEvents()[0].kind, JobEvent::parameters);
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
}

TEST_F(SessionEndToEnd, RealFitGivesValuesEsdsStatisticsAndFitFile) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "line"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"), modules.data()))
      << job.errorLine();
  ASSERT_TRUE(job.command(20));
  EXPECT_EQ(statuses(job.lastEvents()).back(), "ENDMIN");
  // Final statistics with Mighell weighting (sigma^2 + 1 = 2): wss = 1.9 / 2, ss = 1.9,
  // wsq = 171, dof 3.
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<DOF>", "3"));
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<SS>", "1.900000"));
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<WSS>", "0.950000"));
  ASSERT_EQ(job.parameters().size(), 2u);
  // Converged steps are below 2.5e-6 of the values; the esds come from the normal matrix.
  EXPECT_NEAR(job.parameters()[0].value, 0.8, 1e-5);
  EXPECT_NEAR(job.parameters()[1].value, 2.1, 1e-5);
  // The run's own ParameterBlock comes before the covariance; "-2" sends the esds it stored.
  ASSERT_TRUE(job.command(-2));
  EXPECT_NEAR(job.parameters()[0].deviation, 0.774597, 1e-6);
  EXPECT_NEAR(job.parameters()[1].deviation, 0.316228, 1e-6);
  ASSERT_TRUE(job.command(-1));
  // rwp = sqrt(0.95/171), rexp = sqrt(3/171), gof = rwp/rexp, six significant digits.
  EXPECT_EQ(job.result().substr(0, job.result().find("+/")),
            "/+\nConvergence wss = 0.95 ss = 1.9 wsq = 171\nrwp: 7.45356%\trexp: 13.2453%\ngof: 0.562731\n"
            "dof: 3 nobs: 5\nnprm: 2 nfit: 2\n");
  EXPECT_NE(job.result().find("par a 8.0000"), std::string::npos) << job.result();
  EXPECT_NE(job.result().find("/+ esd: 7.745967e-01 +/"), std::string::npos) << job.result();
  EXPECT_NE(job.result().find("/+ esd: 3.162278e-01 +/"), std::string::npos) << job.result();

  const fs::path folder = k.folder() / "sessions" / "alice" / "line";
  EXPECT_EQ(readText(folder / "init" / "line.xye"), kLineData);
  const std::string stored = readText(folder / "input.inp");
  EXPECT_EQ(stored.find("esd"), std::string::npos);

  const fs::path out = modules.data() / "fetched";
  auto files = job.fetchOutputFiles(out);
  ASSERT_TRUE(files);
  // Both written beside their targets and renamed: nothing else is left in the out folder.
  std::vector<std::string> names = *files;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out_line.xye", "out_line.xye.fit"}));
  ASSERT_TRUE(fs::exists(out / "out_line.xye.fit"));
  // One line per point: x, y, yfit, y - yfit, running sum of squares, in %e.
  std::istringstream fit(readText(out / "out_line.xye.fit"));
  const double y[] = {1, 3, 4, 8, 9};
  double running = 0;
  for (int i = 0; i < 5; ++i) {
    double cx, cy, cf, cd, cs;
    ASSERT_TRUE(fit >> cx >> cy >> cf >> cd >> cs);
    const double f = 0.8 + 2.1 * i;
    running += (y[i] - f) * (y[i] - f);
    EXPECT_EQ(cx, i);
    EXPECT_EQ(cy, y[i]);
    EXPECT_NEAR(cf, f, 1e-4);  // the refined values within the convergence tolerance
    EXPECT_NEAR(cd, y[i] - f, 1e-4);
    EXPECT_NEAR(cs, running, 1e-4);
  }
}

TEST_F(SessionEndToEnd, RefinedScriptOfNestedAndAdjacentDeclarationsRunsAsTheNextJob) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  struct Row { const char* name; const char* script; int iterations; };
  const Row rows[] = {
      {"declaration inside a value", "par a sqrt(b 4)\npar c 2", -1},
      {"two levels and an at sign", "par a sqrt(b sqrt(@16)), !f 3\npar c 2", -1},
      {"adjacent, fitted", "par a 0,b 1\nloadData(\"line.xye\", TestPoly(a, b))\n", 20},
      {"inline in the model call, fitted", "loadData(\"line.xye\", TestPoly(a 0, b 1))\n", 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string session = "nest" + std::to_string(&r - rows);
    std::vector<ClientParameter> refined;
    {
      CJobClient job(loginFor(k, session));
      ASSERT_TRUE(job.open());
      ASSERT_TRUE(job.sendScript(std::string(r.script), modules.data())) << job.errorLine();
      if (r.iterations >= 0) {
        ASSERT_TRUE(job.command(r.iterations));
      }
      ASSERT_TRUE(job.command(-1));
      ASSERT_TRUE(job.ended());
      refined = job.parameters();
    }
    // The next job of the session runs the stored input.inp.
    CJobClient next(loginFor(k, session));
    ASSERT_TRUE(next.open());
    ASSERT_TRUE(next.sendScript(std::nullopt, modules.data())) << next.errorLine() << "\n" << next.storedScript();
    ASSERT_EQ(next.parameters().size(), refined.size()) << next.storedScript();
    for (size_t i = 0; i < refined.size(); ++i) {
      SCOPED_TRACE(refined[i].name);
      EXPECT_EQ(next.parameters()[i].name, refined[i].name);
      // The script holds "%e" texts: seven significant digits.
      EXPECT_NEAR(next.parameters()[i].value, refined[i].value, 5e-7 * std::fabs(refined[i].value));
      EXPECT_EQ(next.parameters()[i].flagged, refined[i].flagged);
    }
    ASSERT_TRUE(next.command(-1));
  }
}

TEST_F(SessionEndToEnd, EndOfRunMessageSaysWhetherTheFitConverged) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "conv"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"), modules.data()))
      << job.errorLine();
  ASSERT_TRUE(job.command(1));  // one step from far is no converged fit
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<MESG>", "\"Not converged: iteration count reached\""));
  EXPECT_FALSE(sawMessage(job.lastEvents(), "<MESG>", "\"Convergence reached\""));
  EXPECT_TRUE(k.waitConsole("Not converged: iteration count reached\n"));
  ASSERT_TRUE(job.command(20));
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<MESG>", "\"Convergence reached\""));
  ASSERT_TRUE(job.command(-1));
}

TEST_F(SessionEndToEnd, DuplicatedColumnReportsIllConditioning) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "dup"));
  ASSERT_TRUE(job.open());
  // c depends on a and b alike, so both columns of the derivatives are the same.
  ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\npar c := a + b;\nloadData(\"line.xye\", TestPoly(c))\n"),
                             modules.data()))
      << job.errorLine();
  ASSERT_TRUE(job.command(5));
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<MESG>", "Ill conditioned problem"));
  EXPECT_TRUE(sawMessage(job.lastEvents(), "<MESG>", "Rank of var/covar matrix is 1 instead than 2"));
  ASSERT_TRUE(job.command(-1));
}

TEST_F(SessionEndToEnd, RankIsJudgedIndependentlyOfTheWeights) {
  ModuleFolders modules;
  // The line's points with sigma 1e4: with plain weights 1/sigma^2 the normal matrix is 1e-8
  // of the sigma-1 one, as for absolute intensities.
  writeText(modules.data() / "tiny.xye", "0 1 1e4\n1 3 1e4\n2 4 1e4\n3 8 1e4\n4 9 1e4\n");
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  struct Row {
    const char* name;
    const char* file;
    const char* model;
    double sigma;
    const char* rankMessage;  // null: none
  };
  const Row rows[] = {
      {"line", "line.xye", "TestPoly(a, b)", 1, nullptr},
      {"line, weights x 1e-8", "tiny.xye", "TestPoly(a, b)", 1e4, nullptr},
      {"sum only", "line.xye", "TestPoly(c)", 1, "Rank of var/covar matrix is 1 instead than 2"},
      {"sum only, weights x 1e-8", "tiny.xye", "TestPoly(c)", 1e4, "Rank of var/covar matrix is 1 instead than 2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(loginFor(k, "rank" + std::to_string(&r - rows)));
    ASSERT_TRUE(job.open());
    const std::string script = std::string("par a 0\npar b 1\npar c := a + b;\nloadData(\"") + r.file + "\", " +
                               r.model + ")\ndisableMighell()\n";
    ASSERT_TRUE(job.sendScript(script, modules.data())) << job.errorLine();
    ASSERT_TRUE(job.command(0));  // the esds of the start point: a linear model's do not depend on it
    EXPECT_EQ(sawMessage(job.lastEvents(), "<MESG>", "Ill conditioned problem"), r.rankMessage != nullptr);
    if (r.rankMessage) {
      EXPECT_TRUE(sawMessage(job.lastEvents(), "<MESG>", r.rankMessage));
    } else {
      ASSERT_TRUE(job.command(-2));
      // sqrt(diag N^-1) = sqrt(0.6) and sqrt(0.1) for sigma 1 (see kLineData), times sigma; to
      // the six digits the fit above checks, as the derivatives are numerical.
      EXPECT_NEAR(job.parameters()[0].deviation, std::sqrt(0.6) * r.sigma, 1e-6 * r.sigma);
      EXPECT_NEAR(job.parameters()[1].deviation, std::sqrt(0.1) * r.sigma, 1e-6 * r.sigma);
    }
    ASSERT_TRUE(job.command(-1));
  }
}

// A fit that lasts: TestSlowPoly sleeps 40 ms per evaluation.
const char* const kSlowScript = "par !delay 40\npar a 0\npar b 1\nloadData(\"line.xye\", TestSlowPoly(delay, a, b))\n";

TEST_F(SessionEndToEnd, ParallelDataRequestsGetWholeSnapshots) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "slow"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string(kSlowScript), modules.data())) << job.errorLine();
  ASSERT_TRUE(job.connection()->writeLine("50"));

  std::atomic<int> good{0};
  std::vector<std::string> problems(20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 20; ++t) {
    threads.emplace_back([&, t] {
      // A connect that runs out of time under heavy load is tried again.
      std::unique_ptr<CClientConnection> c;
      std::string reply = "(closed)";
      for (int attempt = 0; attempt < 3 && reply == "(closed)"; ++attempt) {
        c = k.request('1');
        if (c && c->writeLine("slow")) reply = c->readLine().value_or("(closed)");
      }
      if (reply != "OK") {
        problems[t] = "reply: " + reply;
        return;
      }
      auto s = c->readDataSnapshot();
      // m = 1, n = 5, x, y, then a straight line a + b x for some a and b.
      if (!s || s->size() != 17) {
        problems[t] = "size";
        return;
      }
      const std::vector<double>& v = *s;
      bool ok = v[0] == 1 && v[1] == 5;
      const double y[] = {1, 3, 4, 8, 9};
      for (int i = 0; i < 5; ++i) ok = ok && v[2 + i] == i && v[7 + i] == y[i];
      const double slope = v[13] - v[12];
      for (int i = 2; i < 5; ++i) ok = ok && std::fabs(v[12 + i] - (v[12] + slope * i)) < 1e-9;
      if (ok) good += 1; else problems[t] = "values";
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
  for (const std::string& p : problems) EXPECT_EQ(p, "");
  // The job is unharmed: the run ends and the job finishes.
  for (;;) {
    auto e = job.next();
    ASSERT_TRUE(e);
    if (e->isRunReport()) break;
  }
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
}

TEST_F(SessionEndToEnd, DataRequestDuringInitFindsNoMinimiser) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "init"));
  ASSERT_TRUE(job.open());
  // 0.8 s per evaluation: init (the initial wss and the first snapshot) lasts about 1.6 s.
  std::thread parse([&] {
    EXPECT_TRUE(job.sendScript(std::string("par !delay 800\npar a 0\nloadData(\"line.xye\", TestSlowPoly(delay, a))\n"),
                               modules.data()));
  });
  ASSERT_TRUE(k.waitConsole("Done ____"));  // the parse is over, init has begun
  auto c = k.request('1');
  ASSERT_TRUE(c && c->writeLine("init"));
  EXPECT_EQ(c->readLine().value_or(""), "OK");
  EXPECT_TRUE(c->closedByPeer());  // the minimiser is published only after init: no snapshot yet
  parse.join();
  ASSERT_TRUE(job.command(-1));
}

TEST_F(SessionEndToEnd, StopSessionStopsARun) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "stopme"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string(kSlowScript), modules.data())) << job.errorLine();
  ASSERT_TRUE(job.connection()->writeLine("50"));
  std::vector<JobEvent> events;
  for (;;) {  // wait for the first iteration to start
    auto e = job.next();
    ASSERT_TRUE(e);
    events.push_back(*e);
    if (e->value("<STATUS>").value_or("") == "ITERATION") break;
  }
  auto stop = k.request('4');
  ASSERT_TRUE(stop && stop->writeLine("stopme"));
  EXPECT_EQ(stop->readLine().value_or(""), "OK");
  for (;;) {
    auto e = job.next();
    ASSERT_TRUE(e);
    events.push_back(*e);
    if (e->isRunReport()) break;
  }
  const std::vector<std::string> s = statuses(events);
  EXPECT_EQ(std::count(s.begin(), s.end(), "ENDMIN"), 0);  // a stop skips the end of the run
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
}

// Many free coefficients of the slow polynomial: one derivative pass makes 400 evaluations of
// 250 ms, over a minute and a half.
constexpr int kManyCoefficients = 400;
constexpr int kManyDelayMs = 250;
// From the Stop's "OK" to the run's report: about one evaluation, with room for a loaded
// sanitizer build.
constexpr int kStopAnsweredMs = 10000;

// Coefficient k starts at k / 64, exact in binary and in the script's six decimals.
double manyStart(int k) { return k / 64.0; }

std::string manyCoefficientScript() {
  std::ostringstream script;
  script << "par !delay " << kManyDelayMs << '\n';
  for (int k = 0; k < kManyCoefficients; ++k) script << "par p" << k << ' ' << std::to_string(manyStart(k)) << '\n';
  script << "loadData(\"many.xye\", TestSlowPoly(delay";
  for (int k = 0; k < kManyCoefficients; ++k) script << ", p" << k;
  script << "))\n";
  return script.str();
}

// More points than coefficients, x in [0, 1) so that no power grows.
std::string manyCoefficientData() {
  std::ostringstream data;
  const int n = kManyCoefficients + 20;
  for (int i = 0; i < n; ++i) data << static_cast<double>(i) / n << " 1 1\n";
  return data.str();
}

// Stops the job's run from a second connection once the run is inside the derivative pass of its
// first iteration: the run's events up to its report, or none when that report did not follow
// the Stop's "OK" within kStopAnsweredMs.
std::optional<std::vector<JobEvent>> stopInsideTheDerivativePass(CKernelProcess& k, CJobClient& job,
                                                                 const std::string& session) {
  std::vector<JobEvent> events;
  bool iterating = false;
  for (int i = 0; i < 100 && !iterating; ++i) {
    std::optional<JobEvent> e = job.next();
    if (!e) return std::nullopt;
    events.push_back(*e);
    iterating = e->value("<STATUS>").value_or("") == "ITERATION";
  }
  if (!iterating) return std::nullopt;
  // The snapshot of the iteration's start takes one evaluation: four later, the pass has begun.
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kManyDelayMs));
  auto stop = k.request('4');
  if (!stop || !stop->writeLine(session) || stop->readLine().value_or("") != "OK") return std::nullopt;
  const auto answered = std::chrono::steady_clock::now();
  job.connection()->setTimeoutMs(kStopAnsweredMs);
  bool reported = false;
  for (int i = 0; i < 100 && !reported; ++i) {
    std::optional<JobEvent> e = job.next();
    if (!e) break;
    events.push_back(*e);
    reported = e->isRunReport();
  }
  job.connection()->setTimeoutMs(CClientConnection::kDefaultTimeoutMs);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered).count();
  if (!reported || tookMs > kStopAnsweredMs) return std::nullopt;
  return events;
}

TEST_F(SessionEndToEnd, StopDuringALongDerivativePassEndsTheRunWithinSeconds) {
  ModuleFolders modules;
  writeText(modules.data() / "many.xye", manyCoefficientData());
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "many"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(manyCoefficientScript(), modules.data())) << job.errorLine();
  ASSERT_EQ(job.parameters().size(), kManyCoefficients + 1u);  // the delay, then p0 ...

  ASSERT_TRUE(job.connection()->writeLine("50"));
  const std::optional<std::vector<JobEvent>> events = stopInsideTheDerivativePass(k, job, "many");
  ASSERT_TRUE(events) << "the stopped run did not report within " << kStopAnsweredMs << " ms";
  const std::vector<std::string> s = statuses(*events);
  EXPECT_EQ(std::count(s.begin(), s.end(), "ENDITER"), 0);  // a stop skips the end of the run
  EXPECT_EQ(std::count(s.begin(), s.end(), "ENDMIN"), 0);
  for (const JobEvent& e : *events) EXPECT_NE(e.kind, JobEvent::parameters);  // no trial was made

  // No iteration completed: every coefficient is still at its start value.
  ASSERT_TRUE(job.command(-2));
  ASSERT_EQ(job.parameters().size(), kManyCoefficients + 1u);
  for (int c = 0; c < kManyCoefficients; ++c)
    EXPECT_EQ(job.parameters()[static_cast<size_t>(c) + 1].value, manyStart(c)) << "p" << c;

  // The next command runs from there; stopped the same way, it keeps the test short.
  ASSERT_TRUE(job.connection()->writeLine("1"));
  const std::optional<std::vector<JobEvent>> again = stopInsideTheDerivativePass(k, job, "many");
  ASSERT_TRUE(again) << "the second run did not report within " << kStopAnsweredMs << " ms";
  const std::vector<std::string> second = statuses(*again);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), "STARTMIN");

  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
  // The refined script holds the start values: 3/64 and 399/64 in its %e form.
  EXPECT_NE(job.result().find("par p3 4.687500e-02/"), std::string::npos) << job.result();
  EXPECT_NE(job.result().find("par p399 6.234375e+00/"), std::string::npos) << job.result();
}

TEST_F(SessionEndToEnd, LostClientReattachesAndFinishes) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "lost"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string(kSlowScript), modules.data())) << job.errorLine();
  ASSERT_TRUE(job.connection()->writeLine("50"));
  for (;;) {
    auto e = job.next();
    ASSERT_TRUE(e);
    if (e->value("<STATUS>").value_or("") == "ITERATION") break;
  }
  job.dropConnection();  // mid-run

  // ContinueSession until the session, having noticed the loss, takes the connection.
  bool attached = false;
  for (int attempt = 0; attempt < 200 && !attached; ++attempt) {
    attached = job.reattach();
    if (!attached) {
      // Refused while the session still has (or has not yet missed) its client.
      EXPECT_EQ(job.reply().rfind("Session alice\\lost ", 0), 0u) << job.reply();
      EXPECT_EQ(job.reply().find("not found"), std::string::npos) << job.reply();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(attached);
  EXPECT_TRUE(k.waitConsole("NewSocket opened"));
  for (;;) {  // the run finishes without a client, then the WSS block comes on the new connection
    auto e = job.next();
    ASSERT_TRUE(e);
    if (e->isRunReport()) break;
  }
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
  EXPECT_NE(job.result().find("par a 8.0000"), std::string::npos) << job.result();
  EXPECT_NE(readText(k.folder() / "sessions" / "alice" / "lost" / "input.inp").find("par a 8.0000"), std::string::npos);
}

TEST_F(SessionEndToEnd, StopEndsASessionWaitingForItsClient) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  {
    CJobClient job(loginFor(k, "waiting"));
    ASSERT_TRUE(job.open());
    ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"), modules.data()));
    ASSERT_TRUE(job.command(10));
  }  // the client goes away; the session waits
  ASSERT_TRUE(k.waitConsole("Socket disconnected !!"));
  auto stop = k.request('4');
  ASSERT_TRUE(stop && stop->writeLine("waiting"));
  EXPECT_EQ(stop->readLine().value_or(""), "OK");
  ASSERT_TRUE(k.waitConsole("SESSION ENDED!"));
  // Nothing lost: the refined script is stored, and the key is free for a new job.
  EXPECT_NE(readText(k.folder() / "sessions" / "alice" / "waiting" / "input.inp").find("par a 8.0000"),
            std::string::npos);
  CJobClient next(loginFor(k, "waiting"));
  ASSERT_TRUE(next.open()) << next.reply();
  ASSERT_TRUE(next.sendScript(std::nullopt, modules.data()));
  ASSERT_TRUE(next.command(-1));
}

TEST_F(SessionConstantFile, PrefixIsRemovedExactlyAndLinesCountFromTheUserScript) {
  CKernelProcess probe;  // only for a scratch folder beside the kernel's
  const fs::path constFile = probe.folder() / "const.inp";
  // A free parameter in the constant file: its refined text is longer than written.
  writeText(constFile, "par c 1\npar d 2");
  CKernelProcess k(optionsWith("", constFile.string()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "pref"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string("par a 1.5"), "."));
  ASSERT_TRUE(job.command(-1));
  EXPECT_EQ(job.result(), "/+\n+/\n\npar a 1.500000e+00/+ esd: 0.000000e+00 +/");
  EXPECT_EQ(readText(k.folder() / "sessions" / "alice" / "pref" / "input.inp"), "par a 1.500000e+00");

  CJobClient bad(loginFor(k, "prefbad"));
  ASSERT_TRUE(bad.open());
  EXPECT_FALSE(bad.sendScript(std::string("par a 1.5\n;"), "."));
  EXPECT_NE(bad.errorLine().find("(2) error"), std::string::npos) << bad.errorLine();
}

TEST_F(SessionEndToEnd, FailedOutputSaveKeepsTheJob) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "nosave"));
  ASSERT_TRUE(job.open());
  ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"), modules.data()));
  ASSERT_TRUE(job.command(10));
  // The out folder becomes a file: the importer cannot save there.
  const fs::path out = k.folder() / "sessions" / "alice" / "nosave" / "out";
  fs::remove_all(out);
  writeText(out, "in the way");
  ASSERT_TRUE(job.command(-1));
  EXPECT_TRUE(job.ended());
  bool reported = false;
  for (const JobEvent& e : job.lastEvents())
    if (auto err = e.value("<ERR>")) reported = reported || err->find("Error while saving") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_NE(job.result().find("par a 8.0000"), std::string::npos);
  EXPECT_NE(readText(k.folder() / "sessions" / "alice" / "nosave" / "input.inp").find("par a 8.0000"),
            std::string::npos);
}

TEST_F(SessionEndToEnd, AModelFailingAfterIterationsKeepsTheRefinedScript) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "late"));
  ASSERT_TRUE(job.open());
  // The model works for its first 12 evaluations: enough for the first iteration, which reaches
  // the least-squares line (a linear problem: one Gauss-Newton step, damped by ~3e-4), and then
  // fails in a later iteration or at the end of the job, wherever its 13th evaluation falls.
  ASSERT_TRUE(job.sendScript(std::string("par !n 12\npar a 0\npar b 1\nloadData(\"line.xye\", TestFailAfter(n, a, b))\n"),
                             modules.data()))
      << job.errorLine();
  if (job.command(5) && !job.ended()) job.command(-1);
  while (!job.ended() && job.next()) {
  }
  EXPECT_TRUE(job.ended());
  // The first failing evaluation may be a trial, which is rejected; a later one ends the job.
  EXPECT_NE(job.errorLine().find("TestFailAfter: evaluation "), std::string::npos) << job.errorLine();
  EXPECT_NE(job.errorLine().find(" fails"), std::string::npos) << job.errorLine();
  EXPECT_NE(job.result().find("par a 8.0"), std::string::npos) << job.result();
  EXPECT_NE(readText(k.folder() / "sessions" / "alice" / "late" / "input.inp").find("par a 8.0"), std::string::npos);
}

TEST_F(SessionEndToEnd, DataNamedLikeTheSessionsOwnFilesIsRefused) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  const fs::path folder = k.folder() / "sessions" / "alice" / "clash";
  {
    CJobClient first(loginFor(k, "clash"));
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(first.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"), modules.data()));
    ASSERT_TRUE(first.command(-1));
  }
  const std::string stored = readText(folder / "input.inp");
  ASSERT_NE(stored.find("par a"), std::string::npos);
  writeText(modules.data() / "input.inp", kLineData);  // the client would even have one
  for (const char* name : {"input.inp", "init", "out"}) {
    SCOPED_TRACE(name);
    CJobClient job(loginFor(k, "clash"));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript("par a 0\nloadData(\"" + std::string(name) + "\", TestPoly(a))\n", modules.data()));
    EXPECT_NE(job.errorLine().find(std::string("Cannot open file: ") + name), std::string::npos) << job.errorLine();
    EXPECT_EQ(readText(folder / "input.inp"), stored);
    EXPECT_TRUE(fs::is_directory(folder / "init"));
  }
}

TEST_F(SessionEndToEnd, LeftoversOfTheAtomicWriterGoWhenTheSessionIsOpenedAgain) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  const fs::path folder = k.folder() / "sessions" / "alice" / "killed";
  const std::string script = "par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n";
  {
    CJobClient first(loginFor(k, "killed"));
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(first.sendScript(script, modules.data()));
    ASSERT_TRUE(first.command(-1));
  }
  // What a kernel killed while replacing files leaves: the writer's temporary siblings.
  const std::string marker(kAtomicTempMarker);
  const std::vector<fs::path> leftovers{folder / ("line.xye" + marker + "Q7xk2P"),
                                        folder / "init" / ("input.inp" + marker + "a1B2c3"),
                                        folder / "out" / ("out_line.xye.fit" + marker + "000000")};
  for (const fs::path& p : leftovers) writeText(p, "half a file");
  // Files of the user's with names close to those.
  const std::vector<fs::path> kept{folder / "line.xye.Q7xk2P", folder / ("line.xye" + marker + "Q7xk2"),
                                   folder / "backup.varn-tmp-notes.txt"};
  for (const fs::path& p : kept) writeText(p, "the user's");

  CJobClient again(loginFor(k, "killed"));
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(again.sendScript(std::nullopt, modules.data())) << again.errorLine();
  for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_EQ(readText(p), "the user's") << p;
  ASSERT_TRUE(again.command(-1));

  // Nor can a script give a file a leftover's name.
  CJobClient named(loginFor(k, "killed"));
  ASSERT_TRUE(named.open());
  writeText(modules.data() / ("line.xye" + marker + "Q7xk2P"), kLineData);
  EXPECT_FALSE(named.sendScript("par a 0\nloadData(\"line.xye" + marker + "Q7xk2P\", TestPoly(a))\n", modules.data()));
  EXPECT_NE(named.errorLine().find("'line.xye" + marker + "Q7xk2P' is not a plain file name"), std::string::npos)
      << named.errorLine();
}

TEST_F(SessionEndToEnd, LinksInsideASessionFolderAreNotFollowed) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  // A place outside the user's folder, with a file a job must neither read, list nor replace.
  const fs::path outside = k.folder() / "outside";
  fs::create_directories(outside);
  writeText(outside / "secret.xye", kLineData);
  writeText(outside / "input.inp", "keep me");
  const fs::path alice = k.folder() / "sessions" / "alice";
  const std::string script = "par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n";

  {
    SCOPED_TRACE("init/input.inp is a link: the received script does not go through it");
    fs::create_directories(alice / "s1" / "init");
    fs::create_symlink(outside / "input.inp", alice / "s1" / "init" / "input.inp");
    CJobClient job(loginFor(k, "s1"));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(script, modules.data()));
    EXPECT_EQ(readText(outside / "input.inp"), "keep me");
  }
  {
    SCOPED_TRACE("a data file is a link: the load fails instead of reading outside");
    fs::create_directories(alice / "s2");
    fs::create_symlink(outside / "secret.xye", alice / "s2" / "secret.xye");
    CJobClient job(loginFor(k, "s2"));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(std::string("par a 0\nloadData(\"secret.xye\", TestPoly(a))\n"), modules.data()));
    EXPECT_NE(job.errorLine().find("Cannot open file: secret.xye"), std::string::npos) << job.errorLine();
  }
  {
    SCOPED_TRACE("init/ is a link: the job writes nothing there and GetInitFiles lists nothing");
    fs::create_directories(alice / "s3");
    fs::create_directory_symlink(outside, alice / "s3" / "init");
    CJobClient job(loginFor(k, "s3"));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(script, modules.data()));
    EXPECT_EQ(readText(outside / "input.inp"), "keep me");
    auto c = k.request('7');
    ASSERT_TRUE(c && c->writeLine("s3"));
    EXPECT_EQ(c->readLine().value_or(""), "OK");
    EXPECT_EQ(c->readLine().value_or(""), "###END");
  }
  {
    SCOPED_TRACE("the session folder is a link: no job, and GetInitFiles lists nothing");
    fs::create_directory_symlink(outside, alice / "s4");
    fs::create_directories(outside / "init");
    writeText(outside / "init" / "input.inp", "keep me too");
    CJobClient job(loginFor(k, "s4"));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(script, modules.data()));
    EXPECT_EQ(readText(outside / "input.inp"), "keep me");
    EXPECT_EQ(readText(outside / "init" / "input.inp"), "keep me too");
    auto c = k.request('7');
    ASSERT_TRUE(c && c->writeLine("s4"));
    EXPECT_EQ(c->readLine().value_or(""), "OK");
    EXPECT_EQ(c->readLine().value_or(""), "###END");
  }
  EXPECT_FALSE(fs::exists(outside / "out"));
}

TEST_F(SessionEndToEnd, ErrorLinesNameShortSourcesAndTheImportersReason) {
  ModuleFolders modules;
  writeText(modules.data() / "bad.xye", "# x y sigma\n0 1 1\n1 3\n");
  writeText(modules.data() / "none.xye", "# only a header\n");
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  struct Row { const char* name; const char* script; const char* source; const char* reason; };
  const Row rows[] = {
      {"a line the importer cannot read", "par a 0\nloadData(\"bad.xye\", TestPoly(a))\n", "minObj (",
       "Error while loading file ./sessions/alice/imp0/bad.xye: line 3: expected three numbers x, y, sigma"},
      {"no data points", "par a 0\nloadData(\"none.xye\", TestPoly(a))\n", "minObj (",
       "Error while loading file ./sessions/alice/imp1/none.xye: no data points"},
      {"a module's exception", "par !n 0\npar a 0\npar b 1\nloadData(\"line.xye\", TestFailAfter(n, a, b))\n",
       "TestFailAfter.cpp (", "TestFailAfter: evaluation 1 fails"},
      {"the library's exception", "par a 0\nloadData(\"line.xye\", TestFailAfter(a))\n", "IFunction.cpp (",
       "TestFailAfter takes 3 parameters, got 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CJobClient job(loginFor(k, "imp" + std::to_string(&r - rows)));
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(job.sendScript(std::string(r.script), modules.data()));
    EXPECT_TRUE(job.ended());
    const std::string& line = job.errorLine();
    EXPECT_EQ(line.rfind(r.source, 0), 0u) << line;
    EXPECT_NE(line.find(r.reason), std::string::npos) << line;
    // Nothing of the machine that built the kernel.
    EXPECT_EQ(line.find(VARN_SOURCE_DIR), std::string::npos) << line;
    EXPECT_EQ(line.find(VARN_BIN_DIR), std::string::npos) << line;
    EXPECT_EQ(line.find(".cpp/"), std::string::npos) << line;
    EXPECT_EQ(line.substr(0, line.find(" (")).find('/'), std::string::npos) << line;
  }
}

TEST_F(SessionEndToEnd, ModelExceptionEndsTheJobNotTheKernel) {
  ModuleFolders modules;
  CKernelProcess k(optionsWith(modules.plugins()));
  ASSERT_TRUE(k.start()) << k.console();
  CJobClient job(loginFor(k, "throws"));
  ASSERT_TRUE(job.open());
  // A negative delay makes the test model throw a std::runtime_error.
  EXPECT_FALSE(job.sendScript(std::string("par !delay -1\npar a 0\nloadData(\"line.xye\", TestSlowPoly(delay, a))\n"),
                              modules.data()));
  EXPECT_NE(job.errorLine().find("internal error"), std::string::npos) << job.errorLine();
  EXPECT_TRUE(job.ended());
  EXPECT_TRUE(k.running());
  CJobClient after(loginFor(k, "after"));
  ASSERT_TRUE(after.open());
  ASSERT_TRUE(after.sendScript(std::string("par a 1"), "."));
  ASSERT_TRUE(after.command(-1));
}

}  // namespace
