// Registration of the built-in functions and what their handlers share.
#include "myparser/builtins/Builtins.h"

#include <memory>
#include <mutex>

#include <gsl/gsl_errno.h>

#include "myparser/CParser.h"
#include "myparser/builtins/BuiltinSupport.h"

namespace builtins {

// Returns 1, so a handler can report and finish in one statement as return fail(...).
int fail(IParser* parser, const std::string& message) {
  parser->setError()->pushString(message.c_str());  // copied after setError
  return 1;
}

// On a mismatch, n = 2 gives the error text "expected 2 arg." and false. The caller must then
// return 1 itself.
bool expectArgs(IParser* parser, int n) {
  if (parser->getNrArgs() == n) return true;
  fail(parser, "expected " + std::to_string(n) + " arg.");
  return false;
}

// Only position 0 is checked and read. Handlers that need several numbers call this once per
// number, as gammainc does for a and then x.
bool takeNumber(IParser* parser, double& value) {
  if (!parser->isNumber(0, false)) {
    fail(parser, "expected parameter");
    return false;
  }
  value = parser->getNumber(0);
  return true;
}

// The unique_ptr<char[]> frees getString's new[] copy. A null copy gives an empty string rather
// than a crash.
std::string takeString(IParser* parser, int i) {
  std::unique_ptr<char[]> text{parser->getString(i)};  // ours now
  return text ? std::string(text.get()) : std::string();
}

// Each helper below reaches CParser state through dynamic_cast. An IParser of another type gets
// null here, nothing is stored, or null is returned.
CMinObj* currentObject(IParser* parser) {
  auto* p = dynamic_cast<CParser*>(parser);
  return p ? p->getCurrentObject() : nullptr;
}

void setCurrentObject(IParser* parser, CMinObj* object) {
  if (auto* p = dynamic_cast<CParser*>(parser)) p->setCurrentObject(object);
}

CMinObjList* manager(IParser* parser) {
  auto* p = dynamic_cast<CParser*>(parser);
  return p ? p->getManager() : nullptr;
}

CPluginRegistry* pluginRegistry(IParser* parser) {
  auto* p = dynamic_cast<CParser*>(parser);
  return p ? p->getPluginRegistry() : nullptr;
}

}  // namespace builtins

// The GSL error handler is global to the process. call_once switches it off a single time even
// when session threads build parsers at the same moment.
void registerBuiltins(CParser& parser) {
  // A GSL domain error must become a script error, never end the kernel.
  static std::once_flag gslHandlerOff;
  std::call_once(gslHandlerOff, [] { gsl_set_error_handler_off(); });

  using namespace builtins;
  struct Entry {
    const char* name;
    ParserFunc handler;
  };
  // The order of this table is the binding order the header promises.
  static constexpr Entry entries[] = {
      {"print", print},
      {"disableMighell", disableMighell},
      {"loadData", loadData},
      {"sqrt", sqrtFn},
      {"exp", expFn},
      {"ln", lnFn},
      {"log", logFn},
      {"sin", sinFn},
      {"cos", cosFn},
      {"tan", tanFn},
      {"asin", asinFn},
      {"acos", acosFn},
      {"atan", atanFn},
      {"sinh", sinhFn},
      {"cosh", coshFn},
      {"tanh", tanhFn},
      {"gamma", gammaFn},
      {"gammainc", gammaincFn},
      {"erf", erfFn},
      {"erfc", erfcFn},
      {"abs", absFn},
      {"setDStep", setDStep},
      {"getMinX", getMinX},
      {"setMinX", setMinX},
      {"getMaxX", getMaxX},
      {"setMaxX", setMaxX},
      {"excludeRange", excludeRange},
      {"getVal", getVal},
      {"setPriority", setPriority},
      {"enableFileFit", enableFileFit},
      {"enableFileOut", enableFileOut},
      {"disableFileFit", disableFileFit},
      {"disableFileOut", disableFileOut},
      {"Laue", laue},
      {"BisoUrbanfcc", bisoUrbanfcc},
      {"BisoDebye", bisoDebye},
      {"strcat", strcatFn},
      {"itoa", itoaFn},
      {"ftoa", ftoaFn},
      {"atoi", atoiFn},
  };
  // Keeps the count the header states. Adding or removing an entry means changing both.
  static_assert(std::size(entries) == 40);
  for (const Entry& e : entries) parser.registerFunction(e.name, e.handler);
}
