// The interpreter's value stack as handlers see it (the IParser operations), function
// registration, calls of handlers and model classes, and the error reporter.
#include "myparser/CParser.h"

#include <cstdio>
#include <utility>

#include "CException.h"
#include "CParameter.h"
#include "IFunction.h"
#include "IJobEndListener.h"
#include "minObj/CMinObj.h"
#include "minObj/CMinObjList.h"
#include "myparser/CScanner.h"
#include "myparser/NewText.h"
#include "myparser/ParserPlugins.h"
#include "plugins/CPluginRegistry.h"
#include "myparser/builtins/Builtins.h"

namespace {

bool isNumeric(const ParserValue& v) { return v.kind == ValueKind::Number || v.kind == ValueKind::Parameter; }

// Whether an argument (null when absent) is of kind; loosely, a number and a parameter stand in
// for each other.
bool argumentFits(const ParserValue* v, ValueKind kind, bool strict = true) {
  if (!v) return false;
  return strict ? v->kind == kind : isNumeric(*v);
}

// A value that only points at what it stands for.
ParserValue pointerValue(ValueKind kind, void* pointer) {
  ParserValue value;
  value.kind = kind;
  value.pointer = pointer;
  return value;
}

}  // namespace

// One reference on a model object the parse made, given up when the parser goes, so that
// models nobody else took (or whose callback failed) are not lost.
class CParser::ModelHold {
public:
  explicit ModelHold(IFunction* model) : model(model) { model->addRef(); }
  ~ModelHold() { model->release(); }
  IFunction* get() const { return model; }
  ModelHold(const ModelHold&) = delete;
  ModelHold& operator=(const ModelHold&) = delete;

private:
  IFunction* model;
};

CParser::CParser() : CParser(getParserPluginRegistry()) {}

CParser::CParser(CPluginRegistry* registry) : registry(registry) {
  // Plug-in classes first: a class of the same name as a built-in keeps its binding.
  if (registry) registry->bindPluginFunctions(this);
  registerBuiltins(*this);
}

CParser::~CParser() {
  releaseModels();
  manager.reset();
}

void CParser::releaseModels() {
  // Values and variables first: they only point at models and parameters.
  values.clear();
  variables.clear();
  models.clear();
}

void CParser::announceJobEnd(const std::vector<std::string>& dataFiles) {
  for (const std::unique_ptr<ModelHold>& hold : models) {
    if (auto* listener = dynamic_cast<IJobEndListener*>(hold->get())) listener->onJobEnded(dataFiles);
  }
}

// --- value stack ---

ParserValue* CParser::argument(int i) {
  if (frames.empty()) return nullptr;
  const Frame& frame = frames.back();
  if (i < 0 || i >= frame.remaining) return nullptr;
  return &values[frame.base + static_cast<std::size_t>(i)];
}

ParserValue CParser::takeArgument(int i) {
  ParserValue* slot = argument(i);
  if (!slot) return ParserValue{};  // out of range: nothing is taken
  ParserValue taken = std::move(*slot);
  values.erase(values.begin() + (slot - values.data()));
  --frames.back().remaining;
  return taken;
}

ParserValue CParser::pop() {
  // An empty stack is a broken invariant of the grammar, never of the script; the operand
  // faults that once reached here stop at the expression error instead.
  if (values.empty()) throw CException("myparser", __LINE__, "interpreter value stack is empty");
  ParserValue top = std::move(values.back());
  values.pop_back();
  return top;
}

void CParser::push(ParserValue value) { values.push_back(std::move(value)); }

double CParser::numericValue(const ParserValue& value) {
  if (value.kind == ValueKind::Number) return value.number;
  if (value.kind == ValueKind::Parameter) return static_cast<CParameter*>(value.pointer)->getValue();
  return 0.0;
}

// --- IParser: taking arguments ---

double CParser::getNumber(int i) {
  if (!argument(i)) return 0.0;
  return numericValue(takeArgument(i));
}

char* CParser::getString(int i) {
  if (!argument(i)) return nullptr;
  ParserValue v = takeArgument(i);
  // Always a copy of its own: the caller releases it, whatever else holds the same text.
  return v.kind == ValueKind::String ? newText(v.text) : nullptr;
}

void* CParser::getObject(int i) {
  if (!argument(i)) return nullptr;
  ParserValue v = takeArgument(i);
  return v.kind == ValueKind::Object ? v.pointer : nullptr;
}

CParameter* CParser::getParameter(int i) {
  if (!argument(i)) return nullptr;
  ParserValue v = takeArgument(i);
  if (v.kind == ValueKind::Parameter) return static_cast<CParameter*>(v.pointer);
  if (v.kind != ValueKind::Number) return nullptr;
  CParameter* p = newAnonymousParameter();
  p->setValue(v.number);
  p->setFixed();
  return p;
}

IFunction* CParser::getFunction(int i) {
  if (!argument(i)) return nullptr;
  ParserValue v = takeArgument(i);
  return v.kind == ValueKind::Function ? static_cast<IFunction*>(v.pointer) : nullptr;
}

// --- IParser: testing arguments ---

bool CParser::isNumber(int i, bool strict) { return argumentFits(argument(i), ValueKind::Number, strict); }

bool CParser::isString(int i) { return argumentFits(argument(i), ValueKind::String); }

bool CParser::isObject(int i) { return argumentFits(argument(i), ValueKind::Object); }

bool CParser::isParameter(int i, bool strict) { return argumentFits(argument(i), ValueKind::Parameter, strict); }

bool CParser::isFunction(int i) { return argumentFits(argument(i), ValueKind::Function); }

bool CParser::isNil(int i) { return argumentFits(argument(i), ValueKind::Nil); }

// --- IParser: pushing ---

void CParser::pushNumber(double v) {
  ParserValue value;
  value.kind = ValueKind::Number;
  value.number = v;
  push(std::move(value));
}

void CParser::pushString(const char* s) {
  ParserValue value;
  value.kind = ValueKind::String;
  value.text = s ? s : "";
  // A result text is the handler's new[] block handed over; an error message after setError
  // may be a literal or the handler's own buffer, so it is only copied.
  if (s && !callError) delete[] s;
  push(std::move(value));
}

void CParser::pushObject(void* p) { push(pointerValue(ValueKind::Object, p)); }

void CParser::pushParameter(CParameter* p) { push(pointerValue(ValueKind::Parameter, p)); }

void CParser::pushFunction(IFunction* f) { push(pointerValue(ValueKind::Function, f)); }

// --- IParser: names, errors, call state ---

int CParser::registerFunction(const char* name, ParserFunc f) {
  if (!name) return 1;
  return functions.emplace(name, f).second ? 0 : 1;
}

int CParser::unregisterFunction(const char* name) {
  if (!name) return 1;
  return functions.erase(name) == 1 ? 0 : 1;
}

int CParser::clearFunctions() {
  functions.clear();
  return 0;
}

IParser* CParser::setError() {
  callError = 1;
  return this;
}

int CParser::getNrArgs() { return frames.empty() ? 0 : frames.back().remaining; }

IFunction* CParser::getCurrentModel() { return currentObject ? currentObject->getModel() : nullptr; }

IFunction* CParser::getNewFunction() { return newFunction; }

// --- manager ---

CMinObjList* CParser::getManager() {
  if (!manager) manager = std::make_unique<CMinObjList>();
  return manager.get();
}

std::unique_ptr<CMinObjList> CParser::takeManager() {
  getManager();
  return std::move(manager);
}

CParameter* CParser::adoptParameter(std::unique_ptr<CParameter> parameter) {
  CParameter* p = parameter.get();
  getManager()->parameters.push_back(std::move(parameter));
  return p;
}

CParameter* CParser::newAnonymousParameter() {
  const std::string name = ":noname:" + std::to_string(noNameCount++);
  CParameter* p = adoptParameter(std::make_unique<CParameter>(name.c_str()));
  variables[name] = pointerValue(ValueKind::Parameter, p);
  return p;
}

// --- calls ---

void CParser::holdModel(IFunction* model) { models.push_back(std::make_unique<ModelHold>(model)); }

void CParser::callFunction(ParserFunc handler, const std::string& name) {
  callError = 0;
  const std::size_t frameIndex = frames.size() - 1;
  const int pushed = handler == pluginClassHandler() ? callPluginFunction(name.c_str()) : handler(this);
  const Frame frame = frames[frameIndex];
  // A handler that says it pushed but did not leaves no value above its arguments.
  const bool hasValue = pushed != 0 && values.size() > frame.base + static_cast<std::size_t>(frame.remaining);
  if (callError) {
    if (!hasValue) error("calling " + name);
    const ParserValue message = pop();
    error("calling " + name + ": " + (message.kind == ValueKind::String ? message.text : std::string()));
  }
  ParserValue result = hasValue ? pop() : ParserValue{};
  // Arguments the handler did not take go, and anything else it left above them.
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(frame.base), values.end());
  frames.pop_back();
  push(std::move(result));
}

int CParser::callPluginFunction(const char* name) {
  IFunction* fn = registry ? registry->createFunction(name) : nullptr;
  if (!fn) {
    setError()->pushString((std::string(name) + " not found").c_str());
    return 1;
  }
  fn->setParameterMgr(getManager());
  if (ParserFunc callback = fn->getFunc()) {
    newFunction = fn;
    try {
      callback(this);
    } catch (...) {
      newFunction = nullptr;
      holdModel(fn);
      throw;
    }
    newFunction = nullptr;
    if (callError) {
      holdModel(fn);  // neither initialised nor pushed; released with the parser
      return 1;
    }
  } else {
    while (getNrArgs() > 0) {
      if (!isParameter(0, false)) {
        holdModel(fn);
        setError()->pushString("arg is not a parameter!");
        return 1;
      }
      fn->addParam(getParameter(0));
    }
  }
  try {
    fn->init();
  } catch (...) {
    holdModel(fn);
    throw;
  }
  holdModel(fn);
  pushFunction(fn);
  return 1;
}

// --- messages ---

namespace {

int scriptLine(const CScanner* scanner, int lineOffset) { return scanner ? scanner->getLine() - lineOffset : 0; }

// Prints the script error on the console and throws it; the thrown text differs between the
// grammar's errors and the variables' only in what follows "error".
[[noreturn]] void throwScriptError(int line, const std::string& message, const char* afterError) {
  std::printf("(%d) error: %s\n", line, message.c_str());
  std::fflush(stdout);
  // Built as a string: a message holding a long name is never cut.
  throw CException("myparser", line, "(" + std::to_string(line) + ") error" + afterError + message);
}

}  // namespace

void CParser::error(const std::string& message) {
  throwScriptError(scriptLine(scanner.get(), lineOffset), message, " ");
}

void CParser::variableError(const std::string& message) {
  throwScriptError(scriptLine(scanner.get(), lineOffset), message, ": ");
}

void CParser::warning(const std::string& message) {
  std::printf("(%d) warning: %s\n", scriptLine(scanner.get(), lineOffset), message.c_str());
}
