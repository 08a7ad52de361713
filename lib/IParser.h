// The script interpreter as every handler sees it: built-ins, model argument callbacks and
// model commands read their arguments and push their result through these operations.
#pragma once

#include <cstdint>

#include "VarnExport.h"

class CParameter;
class IFunction;
class IParser;

// A script handler: returns nonzero when it pushed exactly one value (a result, or an error
// message after setError), zero when it pushed none.
typedef int (*ParserFunc)(IParser* parser);

// The handler value that marks a name as a plug-in model class (one new model object per call).
inline ParserFunc pluginClassHandler() {
  return reinterpret_cast<ParserFunc>(static_cast<std::intptr_t>(-1));
}

// The virtual operations below form a fixed slot order shared with every plug-in module:
// never reorder, insert or remove one.
//
// Argument index i counts among the current call's arguments still on the stack, 0 being the
// leftmost. Taking an argument (get*) removes it, whatever its kind; testing (is*) leaves it.
//
// Ownership:
// - getString returns a text allocated with new[] that the caller releases with delete[].
// - pushString outside an error adopts s, which must come from new[]; after setError it copies
//   the message at once, so a literal or a buffer the handler frees afterwards is fine.
// - makeInputName, makeOutputName and makeName return new[] texts that the caller releases.
// - getParameter's parameters belong to the parameter manager; getFunction's models are
//   reference counted (addRef to keep one).
class VARN_API IParser {
public:
  virtual ~IParser();                                          // slot 0

  virtual double getNumber(int i) = 0;                         // 1
  virtual char* getString(int i) = 0;                          // 2
  virtual void* getObject(int i) = 0;                          // 3
  virtual CParameter* getParameter(int i) = 0;                 // 4
  virtual IFunction* getFunction(int i) = 0;                   // 5

  // strict: a number only; otherwise a number or a parameter.
  virtual bool isNumber(int i, bool strict) = 0;               // 6
  virtual bool isString(int i) = 0;                            // 7
  virtual bool isObject(int i) = 0;                            // 8
  // strict: a parameter only; otherwise a parameter or a number.
  virtual bool isParameter(int i, bool strict) = 0;            // 9
  virtual bool isFunction(int i) = 0;                          // 10
  virtual bool isNil(int i) = 0;                               // 11

  virtual void pushNumber(double v) = 0;                       // 12
  virtual void pushString(const char* s) = 0;                  // 13
  virtual void pushObject(void* p) = 0;                        // 14
  virtual void pushParameter(CParameter* p) = 0;               // 15
  virtual void pushFunction(IFunction* f) = 0;                 // 16

  // 0 when bound; 1 when name was bound already (the old handler stays).
  // f == pluginClassHandler() marks a plug-in model class.
  virtual int registerFunction(const char* name, ParserFunc f) = 0;  // 17
  // 0 when removed; 1 when name was not bound.
  virtual int unregisterFunction(const char* name) = 0;        // 18
  virtual int clearFunctions() = 0;                            // 19

  // Marks the running call as failed; push the message next and return 1.
  virtual IParser* setError() = 0;                             // 20
  virtual int getNrArgs() = 0;                                 // 21
  // The model bound by the last successful loadData, or null.
  virtual IFunction* getCurrentModel() = 0;                    // 22
  // The model whose argument callback is running, or null.
  virtual IFunction* getNewFunction() = 0;                     // 23

  // Paths of session files. The defaults return a copy of name.
  virtual char* makeInputName(const char* name);               // 24
  virtual char* makeOutputName(const char* name);              // 25
  virtual char* makeName(const char* name);                    // 26
};
