// Settings storage on one section of a profile (ini) file.
#pragma once

#include <cstdint>
#include <string>

#include "settings/CSettingsStorage.h"

namespace Stovar {

class CSettingsStorageIniFile : public CSettingsStorage {
public:
  CSettingsStorageIniFile(const char* path, const char* section);

  // A failed key never ends the walk: it keeps its default.
  bool isTolerant() override;

  // A nested storage on the same file, section "<section>.<key>".
  bool child(const char* key, CSettings* child, bool write) override;
  // Hexadecimal digits of the bytes followed by a checksum byte (their sum modulo 256).
  bool valueStruct(const char* key, void* data, unsigned size, bool write) override;
  bool valueText(const char* key, char* buffer, unsigned* size, bool write) override;
  bool valueDouble(const char* key, double* value, bool write) override;
  bool valueFloat(const char* key, float* value, bool write) override;
  // "TRUE" or "FALSE"; reading takes either in any letter case, and 1 or 0.
  bool valueBool(const char* key, bool* value, bool write) override;
  bool valueUInt(const char* key, std::uint32_t* value, bool write) override;
  bool valueInt(const char* key, std::int32_t* value, bool write) override;

  // The count lives in key "<name>.Count"; element i in section "<section>.<name>.<i>".
  bool beginArray(const char* name, unsigned* count, bool write) override;
  bool arrayElement(int index, CSettings* element, bool write) override;
  bool endArray(bool write) override;

  const std::string& getPath() const { return path; }
  const std::string& getSection() const { return section; }

private:
  // The trimmed value of key; false when it is missing or empty.
  bool readValue(const char* key, std::string& value) const;
  bool writeValue(const char* key, const std::string& value) const;

  std::string path;
  std::string section;
  std::string arrayName;
  std::string arrayCountKey;
  std::int32_t savedElements = 0;
  bool countUnknown = false;
};

}  // namespace Stovar
