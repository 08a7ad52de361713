// The module Tabgrain.so: one model class, "Tabgrain".
#include "CTabgrain.h"

namespace {
VARN_FUNCTION_DESC(CTabgrainDesc, varn::CTabgrain, "Tabgrain");
}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CTabgrainDesc>)
