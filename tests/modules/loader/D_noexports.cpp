// Loader test module: a library without the plug-in exports.
#include "VarnExport.h"

extern "C" VARN_API int somethingElse() { return 4; }
