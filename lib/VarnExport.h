// Symbol visibility for the shared model library: everything not marked stays inside it.
#pragma once

#define VARN_API __attribute__((visibility("default")))
// Marks printf-like functions so that the compiler checks their formats.
#define VARN_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
