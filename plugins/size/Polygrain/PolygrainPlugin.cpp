// The module Polygrain.so: one model class, "Polygrain".
#include "CPolygrain.h"

namespace {
VARN_FUNCTION_DESC(CPolygrainDesc, varn::CPolygrain, "Polygrain");
}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CPolygrainDesc>)
