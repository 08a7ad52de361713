// An interpreter for handler tests: an argument stack with the IParser rules (index 0 is the
// leftmost remaining argument, a get removes, an is-test does not), a function table and the
// error idiom. End-to-end tests use the real kernel; this one isolates a handler.
#pragma once

#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "IParser.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace varn::test {

struct Object {
  void* pointer;
};
using Value = std::variant<double, std::string, CParameter*, IFunction*, Object>;

struct CallResult {
  int returned = 0;
  bool failed = false;
  std::string message;   // "calling <name>: <text>" when failed, as the interpreter reports
  std::vector<Value> pushed;
};

class ArgumentStackParser : public IParser {
 public:
  std::string outFolder = "/session/out";  // what makeName joins names to
  // What makeInputName joins names to; a missing file throws, as the kernel's session does.
  // Empty: IParser's default, the name as given.
  std::string inFolder;
  IFunction* currentModel = nullptr;
  IFunction* newFunction = nullptr;  // the model whose argument callback runs
  std::map<std::string, ParserFunc> functions;
  std::vector<std::unique_ptr<CParameter>> anonymous;  // numbers taken as parameters

  CallResult call(const std::string& name, std::vector<Value> arguments) {
    auto found = functions.find(name);
    if (found == functions.end()) {
      CallResult result;
      result.failed = true;
      result.message = "not found: " + name;
      return result;
    }
    return run(name, found->second, std::move(arguments));
  }

  // Runs model's own argument callback as the call name, model being the new object the
  // callback fills, as the kernel does when a script calls the model.
  CallResult runModel(const std::string& name, IFunction* model, std::vector<Value> arguments) {
    newFunction = model;
    CallResult result = run(name, model->getFunc(), std::move(arguments));
    newFunction = nullptr;
    return result;
  }

  // Runs handler as the call name with these arguments (an argument callback, for instance).
  CallResult run(const std::string& name, ParserFunc handler, std::vector<Value> arguments) {
    CallResult result;
    args_ = std::move(arguments);
    pushed_.clear();
    error_ = false;
    result.returned = handler(this);
    result.pushed = pushed_;
    if (error_) {
      result.failed = true;
      result.message = "calling " + name;
      if (!pushed_.empty() && std::holds_alternative<std::string>(pushed_.back())) {
        result.message += ": " + std::get<std::string>(pushed_.back());
      }
    }
    return result;
  }

  int remaining() const { return static_cast<int>(args_.size()); }

  double getNumber(int i) override {
    Value v = take(i);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto p = std::get_if<CParameter*>(&v)) return (*p)->getValue();
    return 0.0;
  }
  char* getString(int i) override {
    Value v = take(i);
    auto s = std::get_if<std::string>(&v);
    if (s == nullptr) return nullptr;
    char* text = new char[s->size() + 1];
    std::memcpy(text, s->c_str(), s->size() + 1);
    return text;
  }
  void* getObject(int i) override {
    Value v = take(i);
    auto o = std::get_if<Object>(&v);
    return o ? o->pointer : nullptr;
  }
  CParameter* getParameter(int i) override {
    Value v = take(i);
    if (auto p = std::get_if<CParameter*>(&v)) return *p;
    if (auto d = std::get_if<double>(&v)) {
      auto p = std::make_unique<CParameter>((":noname:" + std::to_string(anonymous.size())).c_str());
      p->forceValue(*d);
      p->setFixed();
      anonymous.push_back(std::move(p));
      return anonymous.back().get();
    }
    return nullptr;
  }
  IFunction* getFunction(int i) override {
    Value v = take(i);
    auto f = std::get_if<IFunction*>(&v);
    return f ? *f : nullptr;
  }
  bool isNumber(int i, bool strict) override {
    return holds<double>(i) || (!strict && holds<CParameter*>(i));
  }
  bool isString(int i) override { return holds<std::string>(i); }
  bool isObject(int i) override { return holds<Object>(i); }
  bool isParameter(int i, bool strict) override {
    return holds<CParameter*>(i) || (!strict && holds<double>(i));
  }
  bool isFunction(int i) override { return holds<IFunction*>(i); }
  bool isNil(int) override { return false; }
  void pushNumber(double v) override { pushed_.emplace_back(v); }
  void pushString(const char* s) override {
    pushed_.emplace_back(std::string(s));
    if (!error_) delete[] s;  // a result string is adopted; an error message is copied
  }
  void pushObject(void* p) override { pushed_.emplace_back(Object{p}); }
  void pushParameter(CParameter* p) override { pushed_.emplace_back(p); }
  void pushFunction(IFunction* f) override { pushed_.emplace_back(f); }
  int registerFunction(const char* name, ParserFunc f) override {
    return functions.emplace(name, f).second ? 0 : 1;
  }
  int unregisterFunction(const char* name) override { return functions.erase(name) == 1 ? 0 : 1; }
  int clearFunctions() override {
    functions.clear();
    return 0;
  }
  IParser* setError() override {
    error_ = true;
    return this;
  }
  int getNrArgs() override { return remaining(); }
  IFunction* getCurrentModel() override { return currentModel; }
  IFunction* getNewFunction() override { return newFunction; }
  char* makeInputName(const char* name) override {
    if (inFolder.empty()) return IParser::makeInputName(name);
    const std::string path = inFolder + "/" + name;
    if (!std::filesystem::is_regular_file(path)) THROW_CEXCEPTION("Cannot open file: %s", name);
    char* text = new char[path.size() + 1];
    std::memcpy(text, path.c_str(), path.size() + 1);
    return text;
  }
  char* makeName(const char* name) override {
    const std::string path = outFolder + "/" + name;
    char* text = new char[path.size() + 1];
    std::memcpy(text, path.c_str(), path.size() + 1);
    return text;
  }

 private:
  template <class T>
  bool holds(int i) const {
    return i >= 0 && i < remaining() && std::holds_alternative<T>(args_[i]);
  }
  Value take(int i) {
    if (i < 0 || i >= remaining()) return Value{Object{nullptr}};
    Value v = std::move(args_[i]);
    args_.erase(args_.begin() + i);
    return v;
  }

  std::vector<Value> args_;
  std::vector<Value> pushed_;
  bool error_ = false;
};

}  // namespace varn::test
