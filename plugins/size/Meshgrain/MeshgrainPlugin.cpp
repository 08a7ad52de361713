// The module Meshgrain.so: one class, "Meshgrain".
#include "CMeshgrain.h"

namespace {
VARN_FUNCTION_DESC(CMeshgrainDesc, varn::CMeshgrain, "Meshgrain");
}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CMeshgrainDesc>)
