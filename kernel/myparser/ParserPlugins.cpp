// The registry new parsers bind from: set once at start-up, read by every session thread.
#include "myparser/ParserPlugins.h"

#include <atomic>

namespace {

std::atomic<CPluginRegistry*> kernelRegistry{nullptr};

}  // namespace

void setParserPluginRegistry(CPluginRegistry* registry) { kernelRegistry.store(registry); }

CPluginRegistry* getParserPluginRegistry() { return kernelRegistry.load(); }
