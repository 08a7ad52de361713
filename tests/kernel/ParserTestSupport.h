// What the interpreter tests share: running a script, reading its values back through a
// handler, and finding its parameters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CException.h"
#include "CParameter.h"
#include "minObj/CMinObjList.h"
#include "myparser/CParser.h"

namespace parsertest {

// One argument as the probe handler saw it.
struct Seen {
  int kind = -1;  // 0 object, 1 nil, 2 number, 3 string, 5 function, 6 parameter
  double number = 0.0;
  std::string text;
  void* pointer = nullptr;
};

inline std::vector<Seen>& probed() {
  static std::vector<Seen> seen;
  return seen;
}

// probe(...): records every argument, takes them all, pushes nothing.
inline int probe(IParser* p) {
  while (p->getNrArgs() > 0) {
    Seen s;
    if (p->isString(0)) {
      s.kind = 3;
      std::unique_ptr<char[]> text{p->getString(0)};
      s.text = text.get();
    } else if (p->isParameter(0, true)) {
      s.kind = 6;
      CParameter* param = p->getParameter(0);
      s.pointer = param;
      s.number = param->getValue();
    } else if (p->isNumber(0, true)) {
      s.kind = 2;
      s.number = p->getNumber(0);
    } else if (p->isFunction(0)) {
      s.kind = 5;
      s.pointer = p->getFunction(0);
    } else if (p->isNil(0)) {
      s.kind = 1;
      p->getNumber(0);
    } else {
      s.kind = 0;
      s.pointer = p->getObject(0);
    }
    probed().push_back(s);
  }
  return 0;
}

// two(): the number 2, a function fparser does not know.
inline int two(IParser* p) {
  p->pushNumber(2.0);
  return 1;
}

// Parses script, keeping what it prints in console; the CException text, "" when the parse ran
// to the end.
inline std::string parseCapturing(CParser& parser, const std::string& script, std::string& console) {
  std::string error;
  testing::internal::CaptureStdout();
  try {
    parser.parse(script.c_str());
  } catch (const CException& e) {
    error = e.getMessage();
  }
  console = testing::internal::GetCapturedStdout();
  return error;
}

// A parser with the test handlers bound, and the script's outcome.
struct ScriptRun {
  std::unique_ptr<CParser> parser = std::make_unique<CParser>();
  std::string error;    // the CException text, empty when the parse ran to the end
  std::string console;  // what the parse printed

  explicit ScriptRun(const std::string& script, int lineOffset = 0) {
    probed().clear();
    parser->registerFunction("probe", probe);
    parser->registerFunction("two", two);
    parser->setLineOffset(lineOffset);
    error = parseCapturing(*parser, script, console);
  }

  CParameter* param(const std::string& name) const {
    CMinObjList* list = parser->getManager();
    for (const auto& p : list->parameters) {
      if (name == p->getName()) return p.get();
    }
    return nullptr;
  }
};

}  // namespace parsertest
