// The module's exports: one model function class, "Nivo".
#include "CNivo.h"
#include "ComponentFrame.h"

namespace varn {
VARN_FUNCTION_DESC(CNivoDesc, CNivo, "Nivo");
}  // namespace varn

VARN_PLUGIN_CLASSES(&varn::makeDesc<varn::CNivoDesc>)
