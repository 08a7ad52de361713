// Placeholder until the built-in functions land: registers none of them.
#include "myparser/builtins/Builtins.h"

void registerBuiltins(CParser&) {}
