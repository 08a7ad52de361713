// The module Bingrain.so: one class, "Bingrain".
#include "CBingrain.h"

namespace {
VARN_FUNCTION_DESC(CBingrainDesc, varn::CBingrain, "Bingrain");
}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CBingrainDesc>)
