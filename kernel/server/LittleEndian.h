// Byte-by-byte little-endian encoding of the wire's binary64 values, the same on any host.
#pragma once

#include <bit>
#include <cstdint>

namespace wire {

inline void putDoubleLE(unsigned char* out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

inline double getDoubleLE(const unsigned char* in) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace wire
