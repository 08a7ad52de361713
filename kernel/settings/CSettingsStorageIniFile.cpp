// CSettingsStorageIniFile: each kind's text form in a profile file.
#include "settings/CSettingsStorageIniFile.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/CSettings.h"
#include "settings/ProfileFile.h"

namespace Stovar {

namespace {

// Digits only after optional blanks and sign, as the C library reads them; the rest of the
// text after the number is ignored, as a one-field sscanf would.
bool parseSigned(const std::string& text, long long& out) {
  // errno is cleared first because strtoll only sets it on failure. When end equals the start, no
  // digits were found, as for "abc" or an empty text.
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && errno != ERANGE;
}

bool parseUnsigned(const std::string& text, unsigned long long& out) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  // strtoull would accept a leading minus and negate the result, so "-1" would come back as
  // 18446744073709551615. Blanks are skipped first so that " -1" is caught too.
  if (*p == '-') {
    return false;  // a negative number is not an unsigned value
  }
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(p, &end, 10);
  return end != p && errno != ERANGE;
}

bool parseDouble(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str();
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Either letter case is read back, although the writer only emits capitals. -1 marks any other
// character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A null path or section becomes an empty string.
CSettingsStorageIniFile::CSettingsStorageIniFile(const char* path, const char* section)
    : path(path ? path : ""), section(section ? section : "") {}

bool CSettingsStorageIniFile::isTolerant() {
  return true;
}

bool CSettingsStorageIniFile::readValue(const char* key, std::string& value) const {
  // An empty value counts as missing, so a key written with empty text reads back as a failure.
  return key && readProfileString(path, section, key, value) && !value.empty();
}

bool CSettingsStorageIniFile::writeValue(const char* key, const std::string& value) const {
  return key && writeProfileString(path, section, key, value);
}

bool CSettingsStorageIniFile::child(const char* key, CSettings* child, bool write) {
  if (!key || !child) {
    return false;
  }
  // The nested storage is a temporary on the same file. For section "Varn2 Settings" and key
  // "pluginSettings" it works on "Varn2 Settings.pluginSettings".
  CSettingsStorageIniFile nested(path.c_str(), (section + "." + key).c_str());
  return write ? child->save(nested) : child->load(nested);
}

bool CSettingsStorageIniFile::valueStruct(const char* key, void* data, unsigned size, bool write) {
  auto* bytes = static_cast<unsigned char*>(data);
  if (write) {
    std::string text;
    unsigned sum = 0;
    for (unsigned i = 0; i < size; ++i) {
      // Each byte becomes two capital hex digits, high nibble first, and sum collects the bytes
      // for the trailing checksum pair. Example: bytes 01 FF give "01FF" and a sum of 0x100, whose
      // low byte gives "00", so "01FF00" is written.
      text += kHexDigits[bytes[i] >> 4];
      text += kHexDigits[bytes[i] & 0xF];
      sum += bytes[i];
    }
    text += kHexDigits[(sum >> 4) & 0xF];
    text += kHexDigits[sum & 0xF];
    return writeValue(key, text);
  }
  std::string text;
  // The length check also covers the checksum pair: an 8-byte block needs exactly 18 digits. The
  // multiplication is done in size_t.
  if (!readValue(key, text) || text.size() != 2 * static_cast<std::size_t>(size) + 2) {
    return false;
  }
  std::string decoded(size + 1, '\0');
  unsigned sum = 0;
  // The loop runs size + 1 times. The last pair is the stored checksum and is kept out of the sum.
  for (unsigned i = 0; i <= size; ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    decoded[i] = static_cast<char>(high * 16 + low);
    if (i < size) {
      sum += static_cast<unsigned char>(decoded[i]);
    }
  }
  if (static_cast<unsigned char>(decoded[size]) != (sum & 0xFF)) {
    return false;
  }
  // Only a block that passed every check reaches the caller's memory, so a bad value leaves that
  // memory as it was.
  std::memcpy(bytes, decoded.data(), size);
  return true;
}

bool CSettingsStorageIniFile::valueText(const char* key, char* buffer, unsigned* size, bool write) {
  if (!buffer || !size) {
    return false;
  }
  if (write) {
    // A write takes the buffer as a NUL-terminated text and ignores *size.
    return writeValue(key, buffer);
  }
  std::string text;
  // A *size of zero is refused because *size - 1 below would wrap around.
  if (*size == 0 || !readValue(key, text)) {
    return false;
  }
  // A text that fills the buffer up to its last byte may have been cut: ask for the full size.
  if (text.size() >= *size - 1) {
    std::memcpy(buffer, text.data(), *size - 1);
    buffer[*size - 1] = '\0';
    *size = kTextBufferSize;
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

bool CSettingsStorageIniFile::valueDouble(const char* key, double* value, bool write) {
  if (write) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", *value);  // round-trips every double
    return writeValue(key, text);
  }
  std::string text;
  double parsed = 0;
  if (!readValue(key, text) || !parseDouble(text, parsed)) {
    return false;
  }
  *value = parsed;
  return true;
}

bool CSettingsStorageIniFile::valueFloat(const char* key, float* value, bool write) {
  if (write) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(*value));  // round-trips a float
    return writeValue(key, text);
  }
  double parsed = 0;
  if (!CSettingsStorageIniFile::valueDouble(key, &parsed, false)) {  // our reading, not an override's
    return false;
  }
  *value = static_cast<float>(parsed);
  return true;
}

bool CSettingsStorageIniFile::valueBool(const char* key, bool* value, bool write) {
  if (write) {
    return writeValue(key, *value ? "TRUE" : "FALSE");
  }
  std::string text;
  if (!readValue(key, text)) {
    return false;
  }
  // Any other text, such as "yes", fails and leaves *value unchanged.
  if (strcasecmp(text.c_str(), "TRUE") == 0 || text == "1") {
    *value = true;
    return true;
  }
  if (strcasecmp(text.c_str(), "FALSE") == 0 || text == "0") {
    *value = false;
    return true;
  }
  return false;
}

bool CSettingsStorageIniFile::valueUInt(const char* key, std::uint32_t* value, bool write) {
  if (write) {
    char text[16];
    // At most ten digits plus a NUL fit in 16 bytes, and the same holds for the eleven characters
    // of "-2147483648" in valueInt.
    std::snprintf(text, sizeof text, "%" PRIu32, *value);
    return writeValue(key, text);
  }
  std::string text;
  unsigned long long parsed = 0;
  // Parsing into 64 bits lets a value just past the 32-bit range be caught: "4294967296" parses
  // but fails the bound.
  if (!readValue(key, text) || !parseUnsigned(text, parsed) || parsed > UINT32_MAX) {
    return false;
  }
  *value = static_cast<std::uint32_t>(parsed);
  return true;
}

bool CSettingsStorageIniFile::valueInt(const char* key, std::int32_t* value, bool write) {
  if (write) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, *value);
    return writeValue(key, text);
  }
  std::string text;
  long long parsed = 0;
  // The bounds reject "2147483648" and "-2147483649". Text after the digits, as in "12abc", is
  // ignored.
  if (!readValue(key, text) || !parseSigned(text, parsed) || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  *value = static_cast<std::int32_t>(parsed);
  return true;
}

bool CSettingsStorageIniFile::beginArray(const char* name, unsigned* count, bool write) {
  if (!name || !count) {
    return false;
  }
  // These fields hold the state of one open array on this storage, so beginArray and endArray must
  // pair up before the next array starts here. Elements get their own nested storage, so arrays
  // inside them leave these fields alone.
  arrayName = name;
  arrayCountKey = arrayName + ".Count";
  savedElements = 0;
  // With kUnknownCount the count key is not written now; endArray writes how many elements were
  // saved.
  countUnknown = write && *count == kUnknownCount;
  if (!write) {
    // On a read *count receives the stored count, and a missing or bad count key fails the array.
    return valueUInt(arrayCountKey.c_str(), count, false);
  }
  return countUnknown || valueUInt(arrayCountKey.c_str(), count, true);
}

bool CSettingsStorageIniFile::arrayElement(int index, CSettings* element, bool write) {
  if (!element) {
    return false;
  }
  // Example: section "S", array "Items" and index 2 give section "S.Items.2".
  const std::string elementSection = section + "." + arrayName + "." + std::to_string(index);
  CSettingsStorageIniFile nested(path.c_str(), elementSection.c_str());
  if (!write) {
    return element->load(nested);
  }
  const bool ok = element->save(nested);
  // Only elements whose save succeeded are counted.
  if (ok) {
    ++savedElements;
  }
  return ok;
}

bool CSettingsStorageIniFile::endArray(bool write) {
  // Clearing countUnknown keeps a second endArray from writing the count again.
  if (write && countUnknown) {
    std::uint32_t count = static_cast<std::uint32_t>(savedElements);
    countUnknown = false;
    return valueUInt(arrayCountKey.c_str(), &count, true);
  }
  return true;
}

}  // namespace Stovar
