// The ParameterBlock: "<PARAMS>", the parameter list (count line, then per parameter a name line
// and a raw 40-byte ParameterRecord), "</PARAMS>".
#pragma once

#include <array>
#include <string>
#include <vector>

class CSocket;

inline constexpr const char* kParamsOpenText = "<PARAMS>";
inline constexpr const char* kParamsCloseText = "</PARAMS>";
inline constexpr int kParameterRecordBytes = 40;

struct ParameterRecord {
  double value = 0;
  double lowerLimit = 0;   // -3.4028234663852886e38 when unset
  double upperLimit = 0;   // 3.4028234663852886e38 when unset
  double deviation = 0;    // 0 until a run has computed one
  bool flagged = false;    // fixed and reference parameters
};

struct NamedParameterRecord {
  std::string name;
  ParameterRecord record;
};

// Four little-endian binary64 values, the flag byte and seven zero bytes.
std::array<unsigned char, kParameterRecordBytes> encodeParameterRecord(const ParameterRecord& r);
ParameterRecord decodeParameterRecord(const unsigned char* bytes);

// The parameter list (without the two tags): false when a send failed.
bool sendParameterList(CSocket& socket, const std::vector<NamedParameterRecord>& parameters);
