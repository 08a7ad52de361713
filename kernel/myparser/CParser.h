// The script interpreter: executes a script in one pass against one value stack, and is the
// IParser through which built-ins, model callbacks and model commands read their arguments.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IParser.h"
#include "myparser/ParserValue.h"

class CMinObj;
class CMinObjList;
class CPluginRegistry;
class CScanner;
class ISessionFiles;

// One parameter declaration of the parse and where its text lies in the script.
struct ParamDecl {
  CParameter* parameter = nullptr;
  std::size_t nameEnd = 0;     // index right after the name or the at sign
  std::size_t valueStart = 0;  // index of the value's first character
  std::size_t valueEnd = 0;    // index right after the value's last character
};

class CParser : public IParser {
public:
  // Binds the model classes of the kernel's registry (setParserPluginRegistry), then the
  // built-ins.
  CParser();
  // The same with the model classes of registry (null: none).
  explicit CParser(CPluginRegistry* registry);
  // Releases the variables, the value stack and the models the parse made; the parameter
  // manager (when not taken) goes with it, deleting the parameters.
  ~CParser() override;
  CParser(const CParser&) = delete;
  CParser& operator=(const CParser&) = delete;

  // Gives up the parse's references on models (and the values and variables that point at
  // them) while their parameters still exist: whoever takes the parameter manager calls this
  // before deleting it, since models may read their parameters as they go.
  void releaseModels();
  // Tells every model of the parse that listens (IJobEndListener) that the job ended normally;
  // dataFiles are the files it loaded as data. Only the end of a job that was not cut short by
  // an error calls this, so that models keep the user's files as they are on every other path.
  void announceJobEnd(const std::vector<std::string>& dataFiles);

  // --- IParser ---
  double getNumber(int i) override;
  char* getString(int i) override;
  void* getObject(int i) override;
  CParameter* getParameter(int i) override;
  IFunction* getFunction(int i) override;
  bool isNumber(int i, bool strict) override;
  bool isString(int i) override;
  bool isObject(int i) override;
  bool isParameter(int i, bool strict) override;
  bool isFunction(int i) override;
  bool isNil(int i) override;
  void pushNumber(double v) override;
  void pushString(const char* s) override;
  void pushObject(void* p) override;
  void pushParameter(CParameter* p) override;
  void pushFunction(IFunction* f) override;
  int registerFunction(const char* name, ParserFunc f) override;
  int unregisterFunction(const char* name) override;
  int clearFunctions() override;
  IParser* setError() override;
  int getNrArgs() override;
  IFunction* getCurrentModel() override;
  IFunction* getNewFunction() override;
  char* makeInputName(const char* name) override;
  char* makeOutputName(const char* name) override;
  char* makeName(const char* name) override;

  // --- the job's use ---
  // Where the file-name operations map names; null maps nothing (names stay as given).
  void setSession(ISessionFiles* files) { session = files; }
  // Lines that were put in front of the user's script; subtracted in every message.
  void setLineOffset(int offset) { lineOffset = offset; }

  // Executes the script; 0 at its end. A script error throws CException (source "myparser")
  // after printing "(line) error: message" on the console.
  int parse(const char* text);
  // The KeywordLine: every callable name in byte order, each followed by a blank, as a new[]
  // text for *out.
  void getFunctionNames(char** out);
  // The same text as a string.
  std::string getKeywordLine() const;
  // text (the text this parser parsed) with the value of every free declared parameter
  // replaced by its current value; withEsd adds the esds in "/+ ... +/" comments.
  void writeRefined(std::ostream& out, const char* text, bool withEsd) const;
  std::string refinedScript(const char* text, bool withEsd) const;

  // The parse's parameter manager and fit-object list, made on first use.
  CMinObjList* getManager();
  // Hands the list over (made now when there is none); the parser keeps no link to it.
  std::unique_ptr<CMinObjList> takeManager();
  // The fit object of the last successful loadData (it belongs to the manager), or null.
  CMinObj* getCurrentObject() const { return currentObject; }
  void setCurrentObject(CMinObj* object) { currentObject = object; }
  const std::vector<ParamDecl>& getDeclarations() const { return declarations; }
  // The registry this parser's model classes (and loadData's importers) come from, or null.
  CPluginRegistry* getPluginRegistry() const { return registry; }

  // --- the interpreter's own steps ---
  // One call of handler (pluginClassHandler() for a model class) on the arguments of the
  // current frame; pushes the call's value.
  void callFunction(ParserFunc handler, const std::string& name);
  // The handler of plug-in model classes: a new model object from the registry.
  int callPluginFunction(const char* name);
  [[noreturn]] void error(const std::string& message);
  void warning(const std::string& message);

private:
  struct Frame {
    std::size_t base;  // stack index of the first remaining argument
    int remaining;     // arguments still on the stack
  };
  class ModelHold;

  // Grammar (ParserGrammar.cpp).
  void nextToken();
  int token() const;
  void statement();
  void declarationList();
  bool declaration(bool argumentForm);
  void definingExpression(CParameter* parameter, const std::string& name);
  void limits(CParameter* parameter);
  bool expression();
  int readExpression(int limit);
  void primary();
  void readVariable(const std::string& name);
  void applyOperator(int op);
  void negate();
  void argumentList();
  CParameter* newAnonymousParameter();
  CParameter* adoptParameter(std::unique_ptr<CParameter> parameter);
  [[noreturn]] void variableError(const std::string& message);

  // Value stack.
  ParserValue* argument(int i);
  ParserValue takeArgument(int i);
  ParserValue pop();
  void push(ParserValue value);
  static double numericValue(const ParserValue& value);

  void holdModel(IFunction* model);
  // Another declaration lies inside the value text of outer (RefinedScript.cpp).
  bool holdsDeclaration(const ParamDecl& outer) const;
  char* sessionPath(const char* name, bool output);

  CPluginRegistry* registry = nullptr;
  std::unique_ptr<CScanner> scanner;
  const char* scriptText = nullptr;
  std::map<std::string, ParserValue> variables;
  std::map<std::string, ParserFunc> functions;
  std::vector<Frame> frames;
  std::vector<ParserValue> values;
  std::unique_ptr<CMinObjList> manager;
  CMinObj* currentObject = nullptr;
  IFunction* newFunction = nullptr;
  int noNameCount = 0;
  // Read while a defining expression is evaluated: parameters by the variable name that
  // read them, number variables with their values at that moment.
  std::vector<std::pair<std::string, CParameter*>> refParams;
  std::map<std::string, double> refVars;
  int refMode = 0;
  int callError = 0;
  int exprError = 0;
  int nestingDepth = 0;  // expressions being read, one inside the other
  std::vector<ParamDecl> declarations;  // in the order of their completion
  ISessionFiles* session = nullptr;
  int lineOffset = 0;
  std::vector<std::unique_ptr<ModelHold>> models;  // every model object the parse made
};
