// Encodes ParameterRecords byte by byte, so the wire is little-endian on any host.
#include "server/ParameterBlock.h"

#include "server/CSocket.h"
#include "server/LittleEndian.h"

using wire::getDoubleLE;
using wire::putDoubleLE;

// The four doubles sit at offsets 0, 8, 16 and 24 and the flag at 32. Any later bytes up to
// kParameterRecordBytes stay zero.
std::array<unsigned char, kParameterRecordBytes> encodeParameterRecord(const ParameterRecord& r) {
  std::array<unsigned char, kParameterRecordBytes> out{};  // the fill bytes stay zero
  putDoubleLE(out.data(), r.value);
  putDoubleLE(out.data() + 8, r.lowerLimit);
  putDoubleLE(out.data() + 16, r.upperLimit);
  putDoubleLE(out.data() + 24, r.deviation);
  out[32] = r.flagged ? 1 : 0;
  return out;
}

// bytes must hold at least 33 bytes. Any non-zero flag byte reads as true.
ParameterRecord decodeParameterRecord(const unsigned char* bytes) {
  ParameterRecord r;
  r.value = getDoubleLE(bytes);
  r.lowerLimit = getDoubleLE(bytes + 8);
  r.upperLimit = getDoubleLE(bytes + 16);
  r.deviation = getDoubleLE(bytes + 24);
  r.flagged = bytes[32] != 0;
  return r;
}

// A count line comes first, then for each parameter its name line and its raw record. The first
// failed send returns false, leaving a partial list on the wire.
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
