// The command-line job client against the real kernel: the example job as scripts/run runs it.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "CKernelProcess.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Result of one shell command: `status` is the exit code when the command exited normally, and -1
// when popen failed or the child ended by a signal.
struct CommandRun {
  int status = -1;
  // Standard error is not captured; it reaches the test's own stderr unless the command redirects
  // it.
  std::string out;  // standard output only
};

// Runs `command` through the shell and collects its standard output in 4096-byte reads until end
// of file. The output is drained fully before pclose, because pclose waits for the child, and a
// child blocked writing to a full pipe would never exit.
CommandRun runCommand(const std::string& command) {
  CommandRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  // pclose returns a wait status; only a normal exit gives a usable code, so a crash counts as -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class JobClientTool : public ::testing::Test {
protected:
  // Skips the test when the kernel, the client or the text import plugin was not built. Otherwise
  // it builds a plugins folder of two symlinked plugins in the scratch folder and starts a kernel
  // on it, printing the kernel console if the start fails.
  void SetUp() override {
    for (const fs::path& needed : {fs::path(VARN_BIN_DIR) / "Varn2", fs::path(VARN_BIN_DIR) / "job-client",
                                   fs::path(VARN_PLUGIN_DIR) / "TextImport.so"})
      if (!fs::exists(needed)) GTEST_SKIP() << needed << " is not part of this build";
    fs::create_directories(root / "plugins");
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "TextImport.so", root / "plugins" / "TextImport.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so", root / "plugins" / "TestPoly.so");
    KernelOptions o;
    o.pluginDir = (root / "plugins").string();
    kernel = std::make_unique<CKernelProcess>(o);
    ASSERT_TRUE(kernel->start()) << kernel->console();
  }
  void TearDown() override {
    kernel.reset();
  }
  // The command line for the client: the running kernel's port, the fixed user alice and session
  // example, with the test's own arguments last.
  std::string client(const std::string& args) const {
    return std::string(VARN_BIN_DIR) + "/job-client --port " + std::to_string(kernel->port()) +
           " --user alice --session example " + args;
  }

  // Member order matters: `scratch` is declared before `root`, so it is constructed first and
  // `root` can take its path.
  ScratchFolder scratch{"varn-jobclient"};
  fs::path root = scratch.path();
  std::unique_ptr<CKernelProcess> kernel;
};

TEST_F(JobClientTool, RunsTheLineExampleAndSavesEverything) {
  const fs::path example = fs::path(VARN_SOURCE_DIR) / "tests" / "kernel" / "line";
  // The password travels in the environment, not on the command line.
  const CommandRun r = runCommand("VARN_PASSWORD=secret " + client("--script " + (example / "line.inp").string() +
                                                            " --iterations 20 --out " + (root / "out").string()));
  ASSERT_EQ(r.status, 0) << r.out << kernel->console();
  // Standard output is the result text: statistics, then the refined script with esds.
  EXPECT_EQ(r.out.rfind("/+\nConvergence wss = 0.95 ss = 1.9 wsq = 171\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("par a 8.000000e-01/+ esd: 7.745967e-01 +/"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("par b 2.100000e+00/+ esd: 3.162278e-01 +/"), std::string::npos) << r.out;
  std::ifstream saved(root / "out" / "example.refined.inp");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(text.str(), r.out);  // the example ends with a line feed already
  EXPECT_TRUE(fs::exists(root / "out" / "out_line.xye"));
  EXPECT_TRUE(fs::exists(root / "out" / "out_line.xye.fit"));
}

// Rows: with no password at all the client exits with 2; with a wrong one, it exits with 1 after a
// failed login. Neither writes to standard output.
TEST_F(JobClientTool, RefusesWithoutPasswordAndReportsABadLogin) {
  struct Row { const char* name; std::string env; int status; };
  const Row rows[] = {
    {"no password anywhere", "env -u VARN_PASSWORD ", 2},
    {"wrong password", "VARN_PASSWORD=wrong ", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // "env -u" removes the variable, so the client cannot inherit a password from the environment
    // the test runs in. Standard error is discarded, so only standard output is compared.
    const CommandRun run = runCommand(r.env + client("--script /dev/null") + " 2>/dev/null");
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
