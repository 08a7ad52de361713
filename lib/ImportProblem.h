// Why an importer's load or save failed, for the kernel to join to the message its client gets.
// The importer interface returns only a number, so an importer that knows the reason (no data
// points, a line it cannot read) leaves it here, on the calling thread, before it returns.
#pragma once

#include <string>

#include "VarnExport.h"

VARN_API void setImportProblem(const std::string& reason);
// The reason left on this thread since the last take (empty when none); it is cleared.
VARN_API std::string takeImportProblem();
