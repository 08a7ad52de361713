// printf formatting into a std::string of whatever length the text needs.
#pragma once

#include <cstdarg>
#include <string>

#include "VarnExport.h"

// The printf formatting of format; never cut. A format the C library refuses gives "".
VARN_API std::string formatText(const char* format, ...) VARN_PRINTF(1, 2);
// The same for a va_list (args is used once, as by vsnprintf).
VARN_API std::string formatTextV(const char* format, va_list args) VARN_PRINTF(1, 0);
