// The interpreter's values: what lies on the value stack and what a variable holds.
#pragma once

#include <string>

enum class ValueKind : int {
  Object = 0,
  Nil = 1,
  Number = 2,
  String = 3,
  Function = 5,
  Parameter = 6,
};

// A string value owns its text; an object, function or parameter value only points at it.
struct ParserValue {
  ValueKind kind = ValueKind::Nil;
  double number = 0.0;
  void* pointer = nullptr;  // object, IFunction* or CParameter*
  std::string text;
};
