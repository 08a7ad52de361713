// Built-ins for the console and for texts: print, string conversions, process priority.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CParameter.h"
#include "IFunction.h"
#include "myparser/NewText.h"
#include "myparser/builtins/BuiltinSupport.h"
#include "runtime/Priority.h"

namespace builtins {
namespace {

// Pushes text as a string value that owns a new[] copy.
void pushText(IParser* p, const std::string& text) { p->pushString(newText(text)); }

// The value of a number or parameter argument taken as a parameter (a number becomes a fixed
// anonymous parameter of the session); any other kind counts as 0.0.
double takeAsParameterValue(IParser* p) {
  if (p->isNumber(0, false)) {
    CParameter* param = p->getParameter(0);
    return param ? param->getValue() : 0.0;
  }
  return 0.0;
}

void printParameter(CParameter* param) {
  std::printf("parameter %s: %lf min %lf max %lf err %lf", param->getName(), param->getValue(), param->getMin(),
              param->getMax(), param->getErr());
  if (param->isReference())
    std::printf(" exp: %s", param->getRef());
  else if (param->isFixed())
    std::printf(" fixed");
}

}  // namespace

int print(IParser* p) {
  while (p->getNrArgs() > 0) {
    if (p->isParameter(0, true)) {
      printParameter(p->getParameter(0));
    } else if (p->isNumber(0, true)) {
      std::printf("%lf", p->getNumber(0));
    } else if (p->isString(0)) {
      std::printf("%s", takeString(p, 0).c_str());
    } else if (p->isNil(0)) {
      p->getObject(0);  // takes the nil away
      std::printf("nil");
    } else if (p->isFunction(0)) {
      IFunction* f = p->getFunction(0);
      if (f && f->getReturnType() == ReturnCS) f->setOutResult(true);
    } else {
      // An object (a whole-pattern record): nothing to print, but it must be taken.
      p->getObject(0);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

int setPriority(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  double x;
  if (!takeNumber(p, x)) return 1;
  double code = std::trunc(x);
  if (code >= 0 && code <= 5) setProcessPriority(static_cast<int>(code));
  return 0;
}

int strcatFn(IParser* p) {
  if (!expectArgs(p, 2)) return 1;
  if (!p->isString(0) || !p->isString(1)) return fail(p, "args should be strings!");
  std::string a = takeString(p, 0);
  std::string b = takeString(p, 0);
  pushText(p, a + b);
  return 1;
}

int itoaFn(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  double x = std::trunc(takeAsParameterValue(p));
  char text[400];  // enough for "%.0f" of the largest double
  if (x >= static_cast<double>(LLONG_MIN) && x < static_cast<double>(LLONG_MAX))
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(x));
  else
    std::snprintf(text, sizeof text, "%.0f", x);
  pushText(p, text);
  return 1;
}

int ftoaFn(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", takeAsParameterValue(p));
  pushText(p, text);
  return 1;
}

int atoiFn(IParser* p) {
  if (!expectArgs(p, 1)) return 1;
  if (!p->isString(0)) return fail(p, "arg must be string");
  std::string s = takeString(p, 0);
  // The leading decimal integer; strtoll saturates instead of overflowing.
  p->pushNumber(static_cast<double>(std::strtoll(s.c_str(), nullptr, 10)));
  return 1;
}

}  // namespace builtins
