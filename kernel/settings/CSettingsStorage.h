// The typed storage a settings walk reads from or writes to.
#pragma once

#include <cstdint>
#include <string>

namespace Stovar {

class CSettings;

// Every value operation takes the key, a pointer to the caller's variable and the direction, and
// returns true on success. A failed read leaves the variable unchanged.
class CSettingsStorage {
public:
  // The longest text a setting can hold: the profile-string buffer of kTextBufferSize bytes
  // must not be filled up to its last byte.
  static constexpr unsigned kTextBufferSize = 1024;
  static constexpr unsigned kShortTextBufferSize = 128;
  static constexpr unsigned kMaxTextLength = kTextBufferSize - 2;
  // A count that beginArray does not know yet; endArray then writes the number saved.
  static constexpr unsigned kUnknownCount = 4294967295u;

  virtual ~CSettingsStorage();

  virtual bool beginSave();
  virtual bool endSave();
  virtual bool beginLoad();
  virtual bool endLoad();
  // Whether a failed key lets the walk go on.
  virtual bool isTolerant() = 0;

  // Wide text, stored as UTF-8 through valueString.
  virtual bool valueWide(const char* key, std::wstring* value, bool write);
  // Text in a string, through valueText (at most kMaxTextLength characters).
  virtual bool valueString(const char* key, std::string* value, bool write);
  // 64-bit integers as an 8-byte block through valueStruct.
  virtual bool valueInt64(const char* key, std::int64_t* value, bool write);
  virtual bool valueUInt64(const char* key, std::uint64_t* value, bool write);
  // Narrow integers go through the 32-bit operations and are stored narrowed on a read.
  virtual bool valueUChar(const char* key, std::uint8_t* value, bool write);
  virtual bool valueChar(const char* key, std::int8_t* value, bool write);
  virtual bool valueUShort(const char* key, std::uint16_t* value, bool write);
  virtual bool valueShort(const char* key, std::int16_t* value, bool write);
  virtual bool valueULong(const char* key, std::uint32_t* value, bool write);
  virtual bool valueLong(const char* key, std::int32_t* value, bool write);

  // A nested settings object with its own section.
  virtual bool child(const char* key, CSettings* child, bool write) = 0;
  // A block of bytes.
  virtual bool valueStruct(const char* key, void* data, unsigned size, bool write) = 0;
  // Text in a caller's buffer of *size bytes. A read that does not fit sets *size to
  // kTextBufferSize and fails.
  virtual bool valueText(const char* key, char* buffer, unsigned* size, bool write) = 0;
  virtual bool valueDouble(const char* key, double* value, bool write) = 0;
  virtual bool valueFloat(const char* key, float* value, bool write) = 0;
  virtual bool valueBool(const char* key, bool* value, bool write) = 0;
  virtual bool valueUInt(const char* key, std::uint32_t* value, bool write) = 0;
  virtual bool valueInt(const char* key, std::int32_t* value, bool write) = 0;

  // Arrays of settings objects: beginArray, arrayElement for each index, endArray.
  virtual bool beginArray(const char* name, unsigned* count, bool write) = 0;
  virtual bool arrayElement(int index, CSettings* element, bool write) = 0;
  virtual bool endArray(bool write) = 0;
};

}  // namespace Stovar
