// What the built-in function tests share: a probe that keeps its argument, a session folder,
// and running a script in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "CException.h"
#include "IParser.h"
#include "ScratchFolder.h"
#include "myparser/CParser.h"
#include "myparser/ISessionFiles.h"

namespace builtintest {

// What the script handed to keep(): a number or a text.
inline std::vector<std::variant<double, std::string>> kept;

// A probe bound next to the built-ins: records its one argument.
inline int keep(IParser* p) {
  if (p->isString(0)) {
    std::unique_ptr<char[]> text{p->getString(0)};
    kept.emplace_back(std::string(text.get()));
  } else {
    kept.emplace_back(p->getNumber(0));
  }
  return 0;
}

// A session folder with its "out" folder, removed afterwards.
class SessionFolder {
public:
  SessionFolder() {
    std::filesystem::create_directories(path / "out");
    files = std::make_unique<CFolderFiles>(path.string());
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  std::string read(const std::filesystem::path& relative) const {
    std::ifstream in(path / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ScratchFolder scratch{"varn_builtins"};
  const std::filesystem::path path = scratch.path();
  std::unique_ptr<CFolderFiles> files;
};

// Runs script in parser on folder; returns the error text, empty when it ran through.
inline std::string run(const std::string& script, CParser& parser, SessionFolder& folder) {
  kept.clear();
  parser.setSession(folder.files.get());
  parser.registerFunction("keep", keep);
  try {
    parser.parse(script.c_str());
  } catch (const CException& e) {
    return e.getMessage();
  }
  return {};
}

}  // namespace builtintest
