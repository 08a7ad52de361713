// Elapsed-time lines on the console, from millisecond clock readings.
#pragma once

#include <cstdint>
#include <string>

// A monotonic millisecond clock reading.
std::uint64_t clockMs();

// "label: h:mm:ss:mmm" for the time from earlierMs to laterMs (no line end).
std::string formatElapsed(std::uint64_t earlierMs, std::uint64_t laterMs, const char* label);

// Prints formatElapsed and a line end on standard output.
void printElapsed(std::uint64_t earlierMs, std::uint64_t laterMs, const char* label);
