// The module Stairgrain.so: one model class, "Stairgrain".
#include "CStairgrain.h"

namespace {
VARN_FUNCTION_DESC(CStairgrainDesc, varn::CStairgrain, "Stairgrain");
}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CStairgrainDesc>)
