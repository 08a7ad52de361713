// Which plug-in registry new parsers bind their model classes from.
#pragma once

class CPluginRegistry;

// The kernel's registry, set once by the start-up after loading the plug-ins; null (the
// default) gives parsers without plug-in classes.
void setParserPluginRegistry(CPluginRegistry* registry);
CPluginRegistry* getParserPluginRegistry();
