// File names from scripts mapped into the session folder, and refused when they would leave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CException.h"
#include "myparser/CParser.h"
#include "myparser/ISessionFiles.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Fixture for mapping script file names: a scratch folder with an out subfolder and a data file
// d.xy, bound to the parser as its session through CFolderFiles.
class ParserFiles : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(folder / "out");
    // d.xy has to exist so the "input present" row can map, while e.xy is never created, for the
    // "input missing" row.
    std::ofstream(folder / "d.xy") << "1 2\n";
    files = std::make_unique<CFolderFiles>(folder.string());
    // The parser keeps only the raw pointer; members are destroyed in reverse declaration order,
    // so parser goes before files and never holds a dangling session.
    parser.setSession(files.get());
  }

  // The mapped path, or "throws: <message>".
  static std::string mapped(char* (CParser::*op)(const char*), CParser& parser, const char* name) {
    try {
      // The caller owns the returned char buffer, so it is freed with delete[] whether the row
      // expects a path or not.
      std::unique_ptr<char[]> path{(parser.*op)(name)};
      return path.get();
    } catch (const CException& e) {
      // A refusal becomes a string so each row compares one value, path or error alike.
      return "throws: " + e.getMessage();
    }
  }

  ScratchFolder scratch{"varn_parser_files"};
  // scratch is declared first, so it exists before folder reads its path.
  const fs::path folder = scratch.path();
  std::unique_ptr<CFolderFiles> files;
  CParser parser;
};

}  // namespace

TEST_F(ParserFiles, NamesMapIntoTheSessionFolder) {
  const std::string f = folder.string();
  struct Row { const char* name; char* (CParser::*op)(const char*); const char* file; std::string expected; };
  const Row rows[] = {
      {"input present", &CParser::makeInputName, "d.xy", f + "/d.xy"},
      {"input missing", &CParser::makeInputName, "e.xy", "throws: Cannot open file: e.xy"},
      {"input leaving the folder", &CParser::makeInputName, "../d.xy", "throws: Cannot open file: ../d.xy"},
      {"input by absolute path", &CParser::makeInputName, "/etc/passwd", "throws: Cannot open file: /etc/passwd"},
      {"output", &CParser::makeOutputName, "o.txt", f + "/out/o.txt"},
      {"output leaving the folder", &CParser::makeOutputName, "../o.txt", "throws: Cannot open file: ../o.txt"},
      {"name in out", &CParser::makeName, "size.dat", f + "/out/size.dat"},
      {"name leaving out", &CParser::makeName, "..", "throws: Cannot open file: .."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(mapped(r.op, parser, r.file), r.expected);
  }
}

// With no session set, no folder mapping or containment check applies, so even a name with a slash
// comes back as written.
TEST(ParserFilesWithoutSession, NamesStayAsGiven) {
  CParser parser;
  std::unique_ptr<char[]> in{parser.makeInputName("d.xy")};
  std::unique_ptr<char[]> name{parser.makeName("a/b")};
  EXPECT_STREQ(in.get(), "d.xy");
  EXPECT_STREQ(name.get(), "a/b");
}
