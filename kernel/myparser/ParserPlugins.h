// The interpreter's link to the plug-in model classes of the kernel's registry.
#pragma once

class IFunction;
class IParser;

// Registers every plug-in model class name on parser as a model-class call.
int bindParserPlugins(IParser* parser);
// A new object of the model class called name, or null when no plug-in offers it.
IFunction* createPluginFunction(const char* name);
