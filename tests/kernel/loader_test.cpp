// The plug-in loader with real modules built for these tests (tests/modules/loader).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "IClassDesc.h"
#include "IFunction.h"
#include "IImporter.h"
#include "IParser.h"
#include "plugins/CPluginRegistry.h"
#include "runtime/CLog.h"
#include "runtime/CSemaphore.h"
#include "runtime/Paths.h"
#include "ModuleLoading.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Each subfolder of this folder is one test layout of built modules.
const std::string kLoaderModules = std::string(VARN_TEST_MODULE_DIR) + "/loader";

// The log's lines with descriptor addresses replaced by 0xID.
std::vector<std::string> logLines(const fs::path& file) {
  // A missing log reads as empty and yields no lines.
  std::vector<std::string> lines;
  std::istringstream in(readFile(file.c_str()).value_or(""));
  // Only an 8-hex-digit address at the end of a line is replaced, so expected lines do not depend
  // on where descriptors were loaded.
  const std::regex address("0x[0-9a-f]{8}$");
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(line, address, "0xID"));
  }
  return lines;
}

class Loader : public testing::Test {
protected:
  // Opens the semaphore that every registry in these tests is built with.
  void SetUp() override {
    lock.open(nullptr, 1);
  }

  // Loads folder into registry, returning the console output; the log is in dir/log.txt.
  std::string load(CPluginRegistry& registry, const std::string& folder) {
    // Loads a single folder and writes the log to a fresh file in the scratch folder.
    return loadModules(registry, {folder}, dir / "log.txt");
  }

  // The tag of the module whose class name made the model, or 0 when none was made.
  static int tagOf(CPluginRegistry& registry, const char* name) {
    // Each test module reports its own data kind, so the tag shows which module supplied a name. A
    // reference is taken for the call and dropped after it.
    IFunction* f = registry.createFunction(name);
    if (!f) {
      return 0;
    }
    f->addRef();
    const int tag = f->getDataKind();
    f->release();
    return tag;
  }

  ScratchFolder scratch{"varn_loader"};
  const fs::path dir = scratch.path();
  CSemaphore lock;
};

}  // namespace

TEST_F(Loader, FlatFolderInByteOrderFirstNameWins) {
  CPluginRegistry registry(lock);
  const std::string console = load(registry, kLoaderModules + "/flat");

  // Modules load in byte order of their file names, so a_lower.so comes after E_broken.so.
  // B_second's Shared is still logged before the registry refuses it. C_kinds has a descriptor of
  // an unsupported kind, D_noexports lacks the entry points, and E_broken fails to open.
  const std::vector<std::string> expected = {
      "---[ Started logging ]--------------------------------------",
      "Loading A_first.so... ",
      "\t(F) Shared                    0xID",
      "\t(I) DatImport                 0xID",
      "Loading B_second.so... ",
      "\t(F) Shared                    0xID",  // logged, then refused as a duplicate
      "Loading C_kinds.so... ",
      "\tStrange: Plug-in type not supported",
      "\t(I) OtherDat                  0xID",
      "\t(F) shared                    0xID",
      "Loading D_noexports.so... ",
      "\tgetClassNumber or getClassDesc not found",
      "Loading E_broken.so... ",
      "error: loading E_broken.so",
      "Loading a_lower.so... ",  // byte order: lower case after upper case
      "\t(F) Lower                     0xID",
      "---[ Ended Logging ]----------------------------------------",
  };
  EXPECT_EQ(logLines(dir / "log.txt"), expected);
  // Duplicate names are reported on the console, not in the log.
  EXPECT_NE(console.find("error: function Shared already registered\n"), std::string::npos) << console;
  EXPECT_NE(console.find("error: ext dat already registered\n"), std::string::npos) << console;

  // Names are listed in the order they were accepted.
  EXPECT_EQ(registry.functionNames(), (std::vector<std::string>{"Shared", "shared", "Lower"}))
      << "the null descriptor of B_second ends its list before NeverSeen";
  // A_first, B_second, C_kinds and a_lower stay open. D_noexports was closed and E_broken never
  // opened.
  EXPECT_EQ(registry.libraryCount(), 4u) << "the library without exports was closed";

  struct Row { const char* name; int tag; };
  // A tag of 0 means createFunction returned nothing for that name.
  const Row rows[] = {
      {"Shared", 1},     // the first module keeps the name
      {"shared", 3},     // names are case-sensitive
      {"SHARED", 0},
      {"Lower", 4},
      {"NeverSeen", 0},  // behind a null descriptor
      {"Strange", 0},    // an unknown kind is not registered
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(tagOf(registry, r.name), r.tag);
  }
  std::unique_ptr<IImporter> importer(registry.createImporter("dat"));
  ASSERT_NE(importer, nullptr);
  // A load result of 1 shows the importer came from the first module that registered "dat".
  EXPECT_EQ(importer->load("x", "tth", nullptr, 0.0, nullptr), 1) << "the first importer of dat";
  // Extension lookup is case-sensitive, like function names.
  EXPECT_EQ(registry.createImporter("DAT"), nullptr);
  // The dat importer serves the tth and q spaces but not s. An unregistered extension serves
  // nothing.
  EXPECT_TRUE(registry.importerServes("dat", "tth"));
  EXPECT_TRUE(registry.importerServes("dat", "q"));
  EXPECT_FALSE(registry.importerServes("dat", "s"));
  EXPECT_FALSE(registry.importerServes("xy", "tth"));
}

TEST_F(Loader, ReleaseFolderHidesModulesBesideIt) {
  CPluginRegistry registry(lock);
  load(registry, kLoaderModules + "/release");
  // Only R_one.so is loaded from this layout; the module giving BesideFn never appears in the log.
  const std::vector<std::string> expected = {
      "---[ Started logging ]--------------------------------------",
      "Loading R_one.so... ",
      "\t(F) ReleaseFn                 0xID",
      "---[ Ended Logging ]----------------------------------------",
  };
  EXPECT_EQ(logLines(dir / "log.txt"), expected);
  EXPECT_EQ(tagOf(registry, "ReleaseFn"), 5);
  EXPECT_EQ(tagOf(registry, "BesideFn"), 0);
}

TEST_F(Loader, EmptyOrMissingFolderLoadsNothing) {
  // An empty folder and one that does not exist must behave alike.
  for (const std::string& folder : {kLoaderModules + "/empty", kLoaderModules + "/missing"}) {
    SCOPED_TRACE(folder);
    CPluginRegistry registry(lock);
    load(registry, folder);
    // The log is still opened and closed, so it holds its start and end lines.
    EXPECT_EQ(logLines(dir / "log.txt").size(), 2u) << "the start and end lines only";
    EXPECT_TRUE(registry.functionNames().empty());
    EXPECT_EQ(registry.createFunction("Shared"), nullptr);
  }
}

TEST(LogFile, UnopenableLogWritesNothing) {
  // The folder does not exist, so the log cannot be opened.
  CLog log("/nonexistent-folder/log.txt");
  EXPECT_FALSE(log.isOpen());
  log.line("%s", "dropped");  // must not fail
}

namespace {

// Records the names bound by bindPluginFunctions; every other operation is unused here.
class RecordingParser : public IParser {
public:
  double getNumber(int) override { return 0; }
  char* getString(int) override { return nullptr; }
  void* getObject(int) override { return nullptr; }
  CParameter* getParameter(int) override { return nullptr; }
  IFunction* getFunction(int) override { return nullptr; }
  bool isNumber(int, bool) override { return false; }
  bool isString(int) override { return false; }
  bool isObject(int) override { return false; }
  bool isParameter(int, bool) override { return false; }
  bool isFunction(int) override { return false; }
  bool isNil(int) override { return false; }
  void pushNumber(double) override {}
  void pushString(const char*) override {}
  void pushObject(void*) override {}
  void pushParameter(CParameter*) override {}
  void pushFunction(IFunction*) override {}
  // A duplicate name returns 1 and keeps the first handler. New names are recorded with the
  // handler and in binding order.
  int registerFunction(const char* name, ParserFunc f) override {
    if (bound.count(name)) {
      return 1;
    }
    bound[name] = f;
    order.emplace_back(name);
    return 0;
  }
  int unregisterFunction(const char*) override { return 1; }
  int clearFunctions() override { return 0; }
  IParser* setError() override { return this; }
  int getNrArgs() override { return 0; }
  IFunction* getCurrentModel() override { return nullptr; }
  IFunction* getNewFunction() override { return nullptr; }

  std::map<std::string, ParserFunc> bound;
  std::vector<std::string> order;
};

}  // namespace

TEST_F(Loader, SessionsBindAndCreateConcurrently) {
  CPluginRegistry registry(lock);
  load(registry, kLoaderModules + "/flat");
  constexpr int kSessions = 6;
  std::vector<std::thread> sessions;
  // Each thread increments only its own element, so no two threads write the same int.
  std::vector<int> failures(kSessions, 0);
  for (int s = 0; s < kSessions; ++s) {
    sessions.emplace_back([&, s] {
      // Each of the 6 threads runs 50 rounds, binding into a fresh parser and creating a model
      // from the shared registry.
      for (int round = 0; round < 50; ++round) {
        RecordingParser parser;
        const int bound = registry.bindPluginFunctions(&parser);
        // All three plug-in names must be bound, and Lower must be bound to the common handler
        // pluginClassHandler().
        const bool allMarked = parser.bound.size() == 3 && parser.bound["Lower"] == pluginClassHandler();
        // The first name bound must be Shared, the first one the registry accepted, and Lower must
        // still come from its own module.
        if (bound != 3 || !allMarked || parser.order.front() != "Shared" || tagOf(registry, "Lower") != 4) {
          ++failures[s];
        }
      }
    });
  }
  for (std::thread& t : sessions) {
    t.join();
  }
  // Any failing round in any thread shows up as a non-zero count in that thread's slot.
  EXPECT_EQ(failures, std::vector<int>(kSessions, 0));
}
