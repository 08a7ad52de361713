// Start-up of the real kernel: console lines, failures, log.txt and the settings saved back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKernelProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitWaitMs = 20000;

// Reads the whole file in binary mode, so line endings are compared exactly as written. A file
// that cannot be opened gives an empty string.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits only on '\n'. A last line without a line feed still counts, and a '\r' would stay part of
// its line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KernelStartup, PrintsTheBannerAndTheStartupLinesInOrder) {
  CKernelProcess kernel;
  ASSERT_TRUE(kernel.start()) << kernel.console();
  const std::string console = kernel.console();
  const std::vector<std::string> expected{
      "Torv Kernel v. 1.68 new IF (06/08/2012)",
      "Loading plugins from  : ./plugins",
      "Loading sessions from : ./sessions",
      "Opening socket (ver. 2.2)",
      "Socket open and listening on port : " + std::to_string(kernel.port()),
  };
  // Each search starts where the previous line matched, so the lines must come in this order,
  // though other output may lie between them. Appending "\n" to the searched text means each
  // expected text must end a console line. 'at' lands on that line feed.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    SCOPED_TRACE(line);
    const std::size_t found = console.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << console;
    at = found + line.size();
  }
}

TEST(KernelStartup, WithoutTheUserFileStopsAtOnce) {
  KernelOptions options;
  // Leaves the kernel without its account file before it is launched.
  options.passwd.reset();
  CKernelProcess kernel(options);
  // launch does not wait for a listening line, because this kernel must end before it ever opens
  // its socket.
  kernel.launch();
  // Standard input is not a terminal, so there is no key to wait for.
  const auto status = kernel.waitExit(kExitWaitMs);
  // An empty result means the process was still running after kExitWaitMs.
  ASSERT_TRUE(status.has_value()) << "the kernel waited";
  // The refused start still ends with exit status 0.
  EXPECT_EQ(*status, 0);
  EXPECT_NE(kernel.console().find("Cannot start kernel. Critical ini files missing. Please run "
                                  "the interface first\n"),
            std::string::npos)
      << kernel.console();
  // No socket was opened, so the start stopped before the listening step.
  EXPECT_EQ(kernel.console().find("Socket open"), std::string::npos);
}

TEST(KernelStartup, ASecondKernelOnTheSamePortReportsTheBindFailure) {
  CKernelProcess first;
  ASSERT_TRUE(first.start()) << first.console();
  KernelOptions options;
  // The second kernel reuses the port the first one is already listening on.
  options.port = first.port();
  CKernelProcess second(options);
  second.launch();
  const auto status = second.waitExit(kExitWaitMs);
  ASSERT_TRUE(status.has_value()) << "the second kernel did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_NE(second.console().find(
                "Error: bind failed. Check that another kernel instance is not running!\n"),
            std::string::npos)
      << second.console();
  // The first one still serves.
  auto c = first.request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
}

TEST(KernelStartup, PriorityOutsideTheTableIsSavedBackAsNormal) {
  struct Row {
    const char* name;
    int priority;
    std::string saved;
  };
  // Each row starts a fresh kernel with the given code and then reads the settings it wrote. Here
  // 9 and -1 are both written back as 2, while 1 is kept as it is.
  const Row rows[] = {
      {"9 is no priority class", 9, "priority=2"},
      {"negative codes too", -1, "priority=2"},
      {"a valid code stays", 1, "priority=1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelOptions options;
    options.priority = r.priority;
    CKernelProcess kernel(options);
    ASSERT_TRUE(kernel.start()) << kernel.console();
    // The "\n" in the searched text keeps "priority=2" from matching a longer value such as
    // "priority=20".
    EXPECT_NE(readText(kernel.folder() / "varn2.ini").find(r.saved + "\n"), std::string::npos)
        << readText(kernel.folder() / "varn2.ini");
  }
}

TEST(KernelStartup, LogHasStartEndAndOneLinePerPluginFileAndDescriptor) {
  CKernelProcess kernel;
  // The test modules as the kernel's plug-ins, copied into its own plug-in folder.
  std::vector<std::string> modules;
  // Only regular files with the ".so" extension are copied. copy_file throws if a file of that
  // name is already in the plug-in folder.
  for (const auto& e : fs::directory_iterator(VARN_TEST_MODULE_DIR)) {
    if (e.is_regular_file() && e.path().extension() == ".so") {
      fs::copy_file(e.path(), kernel.folder() / "plugins" / e.path().filename());
      modules.push_back(e.path().filename().string());
    }
  }
  // The sort is needed because the check below pairs the i-th "Loading" line with the i-th file
  // name, so the log must list them in name order.
  std::sort(modules.begin(), modules.end());
  // With no modules, the per-module checks below would pass without testing anything.
  ASSERT_FALSE(modules.empty());
  ASSERT_TRUE(kernel.start()) << kernel.console();
  // Asked to stop, the kernel ends normally (and, in a sanitizer build, without a report).
  const auto status = kernel.stop();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << kernel.console();
  const auto log = linesOf(readText(kernel.folder() / "log.txt"));
  // At least the start and end banner lines must be present.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "---[ Started logging ]--------------------------------------");
  EXPECT_EQ(log.back(), "---[ Ended Logging ]----------------------------------------");
  // One "Loading" line per module file, each followed by its descriptors' lines.
  std::vector<std::string> loaded;
  std::vector<int> descriptors;
  for (const std::string& line : log) {
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix.
    if (line.rfind("Loading ", 0) == 0) {
      loaded.push_back(line);
      // Each "Loading" line opens a new counter, which the tab-led lines after it increase.
      descriptors.push_back(0);
    } else if (!descriptors.empty() && line.rfind("\t", 0) == 0) {
      ++descriptors.back();  // a descriptor, or why the file offers none
    }
  }
  ASSERT_EQ(loaded.size(), modules.size());
  for (std::size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(modules[i]);
    // The expected text includes the trailing "... " with its final blank.
    EXPECT_EQ(loaded[i], "Loading " + modules[i] + "... ");
    EXPECT_GE(descriptors[i], 1);
  }
  // TestPoly offers one model function class.
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.rfind("\t(F) TestPoly ", 0) == 0; }),
            log.end());
}

}  // namespace

TEST(KernelStartup, RemovesTheWriterLeftoversOfItsOwnFilesOnly) {
  CKernelProcess kernel;
  const fs::path folder = kernel.folder();
  struct Row {
    const char* name;
    const char* file;
    bool removed;
  };
  // Only "passwd.ini" or "varn2.ini", followed by ".varn-tmp-" and exactly six letters or digits,
  // counts as a leftover. Five or seven characters, a '_', another base name, or an extra part in
  // the name all keep the file.
  const Row rows[] = {
      {"the account file's copy, killed mid-write", "passwd.ini.varn-tmp-Q7xk2P", true},
      {"the settings file's copy", "varn2.ini.varn-tmp-0a1B2c", true},
      {"five characters", "passwd.ini.varn-tmp-Q7xk2", false},
      {"seven characters", "passwd.ini.varn-tmp-Q7xk2Pz", false},
      {"a character the writer never picks", "passwd.ini.varn-tmp-Q7xk2_", false},
      {"another file's copy", "notes.ini.varn-tmp-Q7xk2P", false},
      {"a name that only starts like the account file", "passwd.ini.old.varn-tmp-Q7xk2P", false},
      {"a backup", "passwd.ini.bak", false},
  };
  // Every file gets the same content, so only its name decides whether it is removed.
  for (const Row& r : rows) std::ofstream(folder / r.file) << "alice,$6$salt$hash\n";
  // A link of the leftover form is not the writer's: it is left alone, and so is its target.
  std::ofstream(folder / "target.txt") << "kept\n";
  // The link has a name of the leftover form but points at a regular file, which must survive.
  fs::create_symlink(folder / "target.txt", folder / "passwd.ini.varn-tmp-Link01");

  ASSERT_TRUE(kernel.start()) << kernel.console();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each file must be gone exactly when its row marks it as removed.
    EXPECT_EQ(fs::exists(folder / r.file), !r.removed);
  }
  // is_symlink looks at the link itself rather than its target, so this proves the link was not
  // deleted.
  EXPECT_TRUE(fs::is_symlink(folder / "passwd.ini.varn-tmp-Link01"));
  EXPECT_EQ(readText(folder / "target.txt"), "kept\n");
  // The console names each removed file with a "./" prefix.
  EXPECT_NE(kernel.console().find("Removed the leftover temporary file ./passwd.ini.varn-tmp-Q7xk2P\n"),
            std::string::npos)
      << kernel.console();
}
