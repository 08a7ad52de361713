// What of a request must have arrived before a handler takes its connection: whatever the
// handler would first wait for, so that no handler ever waits for a client's opening.
#pragma once

#include <cstddef>
#include <string_view>

#include "server/WireLimits.h"

// The most bytes an opening takes: the code byte, a first line of the longest length, then CR
// and the byte dropped after it.
inline constexpr std::size_t kMaxOpeningBytes = 1 + wire::kMaxLineBytes + 2;

// True when received (the first bytes of a connection) holds everything its handler reads before
// it can answer or must read again: the code byte alone for a code the handler answers at once,
// otherwise the whole first line (or enough of it to know it is too long).
bool isOpeningComplete(std::string_view received, bool loopbackPeer);
