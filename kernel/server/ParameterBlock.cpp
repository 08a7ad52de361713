// Encodes ParameterRecords byte by byte, so the wire is little-endian on any host.
#include "server/ParameterBlock.h"

#include <bit>
#include <cstdint>

#include "server/CSocket.h"

namespace {

void putDouble(unsigned char* out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double getDouble(const unsigned char* in) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace

std::array<unsigned char, kParameterRecordBytes> encodeParameterRecord(const ParameterRecord& r) {
  std::array<unsigned char, kParameterRecordBytes> out{};  // the fill bytes stay zero
  putDouble(out.data(), r.value);
  putDouble(out.data() + 8, r.lowerLimit);
  putDouble(out.data() + 16, r.upperLimit);
  putDouble(out.data() + 24, r.deviation);
  out[32] = r.flagged ? 1 : 0;
  return out;
}

ParameterRecord decodeParameterRecord(const unsigned char* bytes) {
  ParameterRecord r;
  r.value = getDouble(bytes);
  r.lowerLimit = getDouble(bytes + 8);
  r.upperLimit = getDouble(bytes + 16);
  r.deviation = getDouble(bytes + 24);
  r.flagged = bytes[32] != 0;
  return r;
}

bool sendParameterList(CSocket& socket, const std::vector<NamedParameterRecord>& parameters) {
  if (socket.sendLine("%d", static_cast<int>(parameters.size())) <= 0) return false;
  for (const NamedParameterRecord& p : parameters) {
    if (socket.sendLine("%s", p.name.c_str()) <= 0) return false;
    const auto bytes = encodeParameterRecord(p.record);
    if (socket.sendAll(reinterpret_cast<const char*>(bytes.data()), kParameterRecordBytes) !=
        kParameterRecordBytes)
      return false;
  }
  return true;
}
