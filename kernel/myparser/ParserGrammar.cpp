// The script grammar, executed in one pass: statements, parameter declarations, defining
// expressions, expressions by precedence climbing, argument lists.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <fparser.hh>

#include "CParameter.h"
#include "myparser/CParser.h"
#include "myparser/CScanner.h"
#include "myparser/ScriptLimits.h"

namespace {

// Binary operators: the priority that lets an operator apply, and the limit its right
// operand is read with ('^' binds to the right).
struct OperatorPriority {
  // An operator applies only when left exceeds the caller's limit. Equal values make it
  // left-associative: in a-b-c, b is read with limit 5, and the second '-' (5, not above 5)
  // returns to the outer loop, giving (a-b)-c.
  int left;
  // For '^', 8 < 9 lets a following '^' bind inside the right operand: 2^3^2 is 2^(3^2).
  int right;
};

bool operatorPriority(int token, OperatorPriority& out) {
  switch (token) {
    case '+': case '-': out = {5, 5}; return true;
    case '*': case '/': out = {6, 6}; return true;
    case '^': out = {9, 8}; return true;
    default: return false;
  }
}

// Unary minus reads its operand with this limit: '-a^b' is -(a^b), '-a*b' is (-a)*b.
constexpr int kNegationLimit = 7;
// Returned when an operand is missing; no operator matches it, so every enclosing loop stops.
constexpr int kNoOperator = 0;

}  // namespace

void CParser::nextToken() { scanner->nextToken(); }

int CParser::token() const { return scanner->getToken(); }

// Resets only the per-run state; variables, registered functions, declarations and the manager are
// kept. Each top-level item is a 'par' list or a statement starting with a name.
int CParser::parse(const char* text) {
  currentObject = nullptr;
  noNameCount = 0;
  refMode = 0;
  callError = 0;
  exprError = 0;
  frames.clear();
  scriptText = text ? text : "";
  // Scanner faults go through error(), so they throw with the script line like grammar errors.
  scanner = std::make_unique<CScanner>(scriptText, [this](const std::string& message) { error(message); });
  nextToken();
  for (;;) {
    const int t = token();
    if (t == kTokenEnd) return 0;
    if (t == kTokenPar) {
      nextToken();
      declarationList();
    } else if (t == kTokenName) {
      statement();
    } else {
      std::printf("%d\n", t);
      error("token not recognised!!");
    }
  }
}

void CParser::statement() {
  const std::string name = scanner->getText();
  nextToken();
  const auto function = functions.find(name);
  if (function != functions.end()) {
    const ParserFunc handler = function->second;  // the call may change the function map
    argumentList();
    callFunction(handler, name);
    pop();  // a call statement discards its value
    return;
  }
  // This lookup inserts a Nil entry for a new name. If the assignment then fails, a later read
  // reports "var not initialized". A name bound to a parameter cannot be reassigned.
  if (variables[name].kind == ValueKind::Parameter) error("par=...");
  if (token() != '=') error("expected '='");
  nextToken();
  if (!expression()) error("assignment: expression error");
  variables[name] = pop();
}

void CParser::declarationList() {
  if (!declaration(false)) error("par expected");
  while (token() == ',') {
    nextToken();
    if (!declaration(false)) error("par expected");
  }
}

// Forms are '!name' (fixed), '@' (anonymous, named ":noname:<count>"), or name, followed by ':='
// expr ';' or a value expression, then optional limits. In argument form an unsuitable token
// returns false so the caller can read a plain expression instead. After '!' that is an error,
// because '!' is already consumed.
bool CParser::declaration(bool argumentForm) {
  bool fixed = false;
  bool anonymous = false;
  if (token() == '!') {
    nextToken();
    fixed = true;
  } else if (token() == '@') {
    anonymous = true;
  }

  std::string name;
  if (anonymous) {
    name = ":noname:" + std::to_string(noNameCount++);
  } else {
    // A name already used by a function or a variable is rejected, so a parameter cannot be
    // declared twice.
    const bool isNewName = token() == kTokenName && !functions.count(scanner->getText()) &&
                           !variables.count(scanner->getText());
    if (!isNewName) {
      if (fixed) error("par expected");
      return false;
    }
    name = scanner->getText();
  }

  auto owned = std::make_unique<CParameter>(name.c_str());
  CParameter* parameter = owned.get();
  // The name is bound before its value is read, so a defining expression that reads it finds this
  // parameter and is refused as self-referring.
  ParserValue& variable = variables[name];
  variable.kind = ValueKind::Parameter;
  variable.pointer = parameter;

  ParamDecl decl;
  decl.parameter = parameter;
  decl.nameEnd = scanner->getTokenEnd();
  try {
    nextToken();  // the name or the at sign
    bool defined = false;
    // ':' not followed by '=' falls through and the next token is read as an ordinary value. A
    // bare '=' is an error.
    if (token() == ':') {
      nextToken();
      if (token() == '=') {
        definingExpression(parameter, name);
        defined = true;
      }
    } else if (token() == '=') {
      nextToken();
      error("expr error: " + name);
    }
    if (!defined) {
      // The value text as written, found exactly, whatever separates it from the name.
      decl.valueStart = scanner->getTokenStart();
      if (!expression()) error("expr error: " + name);
      // mark is where the scanner stood before the blanks and comments preceding the next token,
      // so valueEnd excludes them.
      decl.valueEnd = scanner->getMark() - 1;
      parameter->setValue(numericValue(pop()));
    } else {
      // A defined parameter gets an empty range just after its ';'.
      decl.valueStart = decl.valueEnd = scanner->getMark() - 1;
    }
    if (fixed) parameter->setFixed();
    limits(parameter);
  } catch (...) {
    // Whatever the script made stays with the manager, so no pointer to it dangles.
    adoptParameter(std::move(owned));
    throw;
  }
  // Pushed before the manager adopts it; adopting moves only the owning pointer, so the pushed
  // pointer stays valid.
  if (argumentForm) pushParameter(parameter);
  declarations.push_back(decl);
  adoptParameter(std::move(owned));
  return true;
}

void CParser::definingExpression(CParameter* parameter, const std::string& name) {
  // The text starts right after '=' (also when ':' and '=' are apart).
  const std::size_t textStart = scanner->getTokenEnd();
  nextToken();

  // A nested defining expression (inside an argument list) keeps its own lists.
  auto outerParams = std::move(refParams);
  auto outerVars = std::move(refVars);
  const int outerMode = refMode;
  refParams.clear();
  refVars.clear();
  refMode = 1;
  const bool ok = expression();
  refMode = outerMode;
  // std::exchange hands back this expression's reads and restores the outer lists in one step.
  auto readParams = std::exchange(refParams, std::move(outerParams));
  auto readVars = std::exchange(refVars, std::move(outerVars));
  if (!ok) error("expr error: param :=");
  if (token() != ';') error("expected ';'");
  // The text runs up to the ';' token as written, including blanks and comments inside it.
  const std::string expressionText(scriptText + textStart, scanner->getTokenStart() - textStart);
  nextToken();

  // The value computed now, while parsing, with current variable and parameter values.
  double fallback = numericValue(pop());
  parameter->setValue(fallback);

  for (const auto& [readName, read] : readParams) {
    // A reference to itself would make every evaluation recurse without end.
    if (read == parameter) error("expr error: param := " + name + " refers to itself in '" + expressionText + "'");
  }

  // Script variables first, as constants with their values now, then the parameters.
  std::string names;
  // Layout: number variables first, in the map's name order, then parameters in the order first
  // read. names has a trailing comma, e.g. "x,a,b,", which variableList strips to "x,a,b".
  const int nrVars = static_cast<int>(readVars.size());
  const int nrParams = static_cast<int>(readParams.size());
  auto refValues = std::make_unique<double[]>(static_cast<std::size_t>(nrVars + nrParams));
  auto refParameters = std::make_unique<CParameter*[]>(static_cast<std::size_t>(nrParams));
  int k = 0;
  for (const auto& [varName, value] : readVars) {
    names += varName + ",";
    refValues[k++] = value;
  }
  for (int i = 0; i < nrParams; ++i) {
    names += readParams[i].first + ",";
    refValues[k++] = readParams[i].second->getValue();
    refParameters[i] = readParams[i].second;
  }
  if (nrVars + nrParams == 0) std::printf("%f\n", fallback);

  // The parameter would silently keep the fallback for ever if fparser cannot read the text.
  FunctionParser check;
  const std::string variableList = names.empty() ? names : names.substr(0, names.size() - 1);
  // fparser's Parse returns −1 on success and otherwise the position of the fault.
  if (check.Parse(expressionText, variableList) >= 0) {
    error("expr error: param := cannot read '" + expressionText + "': " + check.ErrorMsg());
  }
  parameter->setRef(expressionText.c_str(), names.c_str(), refValues.release(), nrVars, refParameters.release(),
                    nrParams, &fallback);
}

// Takes any number of min, max and step clauses, each with an expression; a repeated word sets the
// value again. Any other name ends the clauses and is left for the next statement.
void CParser::limits(CParameter* parameter) {
  while (token() == kTokenName) {
    const std::string word = scanner->getText();
    if (word != "min" && word != "max" && word != "step") return;  // the next statement
    nextToken();
    if (!expression()) error("expr error: " + word);
    const double value = numericValue(pop());
    if (word == "min") parameter->setMin(value);
    else if (word == "max") parameter->setMax(value);
    else parameter->setStep(value);
  }
}

bool CParser::expression() {
  // Cleared per expression; a missing operand sets it, while type faults throw instead.
  exprError = 0;
  readExpression(-1);
  return !exprError;
}

// Precedence climbing. It returns the first operator token it did not consume, or kNoOperator. For
// 1+2*3, '+' (5 > −1) reads its right side with limit 5; inside, '*' (6 > 5) applies first, giving
// 6, and the outer step then pushes 7.
int CParser::readExpression(int limit) {
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(nestingDepth);
  // The guard lowers the depth again on a throw as well as on return.
  if (nestingDepth > script::kMaxNestingDepth) error(script::kNestedTooDeeplyText);
  if (token() == '-') {
    nextToken();
    // Limit 7: in -a*b, '*' (6) does not exceed 7, so only a is negated and this same call's loop
    // then applies '*'. In -a^b, '^' (9) is read inside, giving -(a^b).
    readExpression(kNegationLimit);
    if (exprError) return kNoOperator;  // no operand: nothing to negate
    negate();
  } else {
    primary();
    if (exprError) return kNoOperator;
  }
  int op = token();
  OperatorPriority priority;
  while (operatorPriority(op, priority) && priority.left > limit) {
    nextToken();
    const int next = readExpression(priority.right);
    if (exprError) return kNoOperator;  // no right operand: nothing to apply
    applyOperator(op);
    // next is the token where the right operand stopped, which is already the current token.
    op = next;
  }
  return op;
}

void CParser::applyOperator(int op) {
  const std::size_t n = values.size();
  // Both operands must be numbers or parameters. A parameter contributes its current value, so the
  // result is a plain number with no link to it.
  if (n < 2 || !(values[n - 1].kind == ValueKind::Number || values[n - 1].kind == ValueKind::Parameter) ||
      !(values[n - 2].kind == ValueKind::Number || values[n - 2].kind == ValueKind::Parameter)) {
    error("type mismatch");
  }
  const double b = numericValue(pop());
  const double a = numericValue(pop());
  double r = 0.0;
  switch (op) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*': r = a * b; break;
    case '/': r = a / b; break;  // IEEE results, no error
    case '^': r = std::pow(a, b); break;
    default: break;
  }
  pushNumber(r);
}

void CParser::negate() {
  if (values.empty() || !(values.back().kind == ValueKind::Number || values.back().kind == ValueKind::Parameter)) {
    error("type mismatch");
  }
  pushNumber(-numericValue(pop()));
}

// Pushes exactly one value, or sets exprError and pushes nothing. A missing ')' only warns here;
// the caller's error message does the reporting.
void CParser::primary() {
  switch (token()) {
    case '(':
      nextToken();
      readExpression(-1);
      if (exprError) return;
      if (token() == ')') {
        nextToken();
      } else {
        warning("')'expected");
        exprError = 1;
      }
      return;
    case kTokenString: {
      ParserValue value;
      value.kind = ValueKind::String;
      value.text = scanner->takeText();
      push(std::move(value));
      nextToken();
      return;
    }
    case kTokenNumber:
      pushNumber(scanner->getNumber());
      nextToken();
      return;
    case kTokenName: {
      const std::string name = scanner->getText();
      const auto function = functions.find(name);
      if (function != functions.end()) {
        const ParserFunc handler = function->second;
        nextToken();
        argumentList();
        callFunction(handler, name);
        return;
      }
      if (!variables.count(name)) variableError(name + ": var not declared");
      readVariable(name);
      return;
    }
    default:
      exprError = 1;  // the caller reports
      return;
  }
}

void CParser::readVariable(const std::string& name) {
  const ParserValue& variable = variables.at(name);
  // A Nil entry is a name that got a slot without a value, as after a failed assignment.
  if (variable.kind == ValueKind::Nil) variableError(name + ": var not initialized");
  // While reading a defining expression, each parameter is recorded once, in first-read order.
  // Number variables keep the value they had at their first read. Other kinds are not recorded.
  if (refMode) {
    if (variable.kind == ValueKind::Parameter) {
      bool known = false;
      for (const auto& entry : refParams) known = known || entry.first == name;
      if (!known) refParams.emplace_back(name, static_cast<CParameter*>(variable.pointer));
    } else if (variable.kind == ValueKind::Number) {
      refVars.emplace(name, variable.number);
    }
  }
  push(variable);  // a copy: the variable keeps its own value (and text)
  nextToken();
}

// Each argument is tried first as a declaration in argument form (e.g. f(k 2.5) declares k and
// passes it), and only then as an expression. Each argument leaves one value on the stack.
void CParser::argumentList() {
  if (token() != '(') error("args expected");
  nextToken();
  const std::size_t base = values.size();
  int count = 0;
  if (token() != ')') {
    for (;;) {
      if (!declaration(true) && !expression()) error("expr error: args");
      ++count;
      if (token() != ',') break;
      nextToken();
    }
  }
  if (token() != ')') error("')' expected");
  nextToken();
  // Pushed only after ')', so calls nested in the arguments have already pushed and popped their
  // own frames; callFunction uses and removes this one.
  frames.push_back(Frame{base, count});
}
