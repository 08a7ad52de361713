// The module Grainora.so: one model class, "Grainora".
#include "CGrainora.h"

namespace {

VARN_FUNCTION_DESC(CGrainoraDesc, varn::CGrainora, "Grainora");

}  // namespace

VARN_PLUGIN_CLASSES(&varn::makeDesc<CGrainoraDesc>)
