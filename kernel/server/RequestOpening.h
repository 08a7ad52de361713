// What of a request must have arrived before a handler takes its connection: every line the
// handler reads before it answers, so that no handler ever waits for a client's opening.
#pragma once

#include <cstddef>
#include <string_view>

#include "server/WireLimits.h"

// The most lines an opening has: user, password and session name.
inline constexpr int kMaxOpeningLines = 3;

// The most bytes an opening takes: the code byte, then lines of the longest length, each with CR
// and the byte dropped after it.
inline constexpr std::size_t kMaxOpeningBytes = 1 + kMaxOpeningLines * (wire::kMaxLineBytes + 2);

// True when received (the first bytes of a connection) holds everything its handler reads before
// it answers: the code byte alone for a code answered at once, otherwise each line of the code's
// opening (user and password; the session name too where the request names a session; the two
// lines of a priority request), or the lines up to one that is already too long.
bool isOpeningComplete(std::string_view received, bool loopbackPeer);
