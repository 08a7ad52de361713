// The module's exports: one model function class, "Morlan".
#include "CMorlan.h"
#include "ComponentFrame.h"

namespace varn {
VARN_FUNCTION_DESC(CMorlanDesc, CMorlan, "Morlan");
}  // namespace varn

VARN_PLUGIN_CLASSES(&varn::makeDesc<varn::CMorlanDesc>)
