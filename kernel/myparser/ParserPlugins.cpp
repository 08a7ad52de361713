// Placeholder until the plug-in registry is merged: no plug-in model classes.
#include "myparser/ParserPlugins.h"

int bindParserPlugins(IParser*) { return 0; }
IFunction* createPluginFunction(const char*) { return nullptr; }
