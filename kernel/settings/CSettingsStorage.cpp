// CSettingsStorage: the kinds that are built on other kinds (strings, wide text, 64-bit and
// narrow integers).
#include "settings/CSettingsStorage.h"

#include <cstring>
#include <vector>

namespace Stovar {

namespace {

// UTF-8 of a wide (UTF-32) text; characters outside Unicode become U+FFFD.
std::string toUtf8(const std::wstring& wide) {
  std::string out;
  for (wchar_t wc : wide) {
    auto c = static_cast<std::uint32_t>(wc);
    // Values above U+10FFFF and the surrogate range D800 to DFFF have no UTF-8 form, so each
    // becomes U+FFFD, written as EF BF BD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The wide text of UTF-8; false when the bytes are not well-formed UTF-8.
bool fromUtf8(const std::string& text, std::wstring& wide) {
  wide.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t c = 0;
    // The lead byte fixes how many continuation bytes follow (0 to 3) and gives the top bits of
    // the code point. A stray continuation byte (10xxxxxx) or any byte F8 to FF falls through to
    // the else branch.
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at index i + extra, so a sequence cut off by the end of the
    // text fails here before any byte past the end is read.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      // Each continuation byte adds six bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      c = (c << 6) | (next & 0x3F);
    }
    wide += static_cast<wchar_t>(c);
    i += 1 + extra;
  }
  return true;
}

template <class Narrow, class Wide>
bool narrowThrough(CSettingsStorage& storage, bool (CSettingsStorage::*op)(const char*, Wide*, bool),
                   const char* key, Narrow* value, bool write) {
  // The caller's value is widened first so that a write stores it. A signed narrow value keeps its
  // sign, so an int8 of -1 becomes an int32 of -1. On a read the wide copy only serves as the
  // output slot.
  Wide wide = static_cast<Wide>(*value);
  const bool ok = (storage.*op)(key, &wide, write);
  // A write leaves *value alone, and so does a failed read, which keeps the rule that a failed
  // read changes nothing.
  if (ok && !write) {
    *value = static_cast<Narrow>(wide);  // narrowed as stored, e.g. 70000 as 16 bits is 4464
  }
  return ok;
}

}  // namespace

CSettingsStorage::~CSettingsStorage() = default;

// These default hooks do nothing and report success, for storages that need no setup or flush
// around a walk.
bool CSettingsStorage::beginSave() { return true; }
bool CSettingsStorage::endSave() { return true; }
bool CSettingsStorage::beginLoad() { return true; }
bool CSettingsStorage::endLoad() { return true; }

bool CSettingsStorage::valueWide(const char* key, std::wstring* value, bool write) {
  if (write) {
    std::string text = toUtf8(*value);
    return valueString(key, &text, true);
  }
  std::string text;
  std::wstring wide;
  // Decoding into a local keeps *value unchanged when the key is missing or its bytes are not
  // valid UTF-8.
  if (!valueString(key, &text, false) || !fromUtf8(text, wide)) {
    return false;
  }
  *value = std::move(wide);
  return true;
}

bool CSettingsStorage::valueString(const char* key, std::string* value, bool write) {
  if (write) {
    // A longer text would fill the 1024-byte buffer that a read uses: 1022 characters plus the NUL
    // make 1023 bytes, one short of full. Text after an embedded NUL would be cut off at that NUL.
    if (value->size() > kMaxTextLength || value->find('\0') != std::string::npos) {
      return false;  // it could not be read back
    }
    // The copy includes the terminating NUL, and size counts it, so "abc" gives a size of 4.
    std::vector<char> buffer(value->c_str(), value->c_str() + value->size() + 1);
    unsigned size = static_cast<unsigned>(buffer.size());
    return valueText(key, buffer.data(), &size, true);
  }
  // A short first attempt; a text that does not fit asks for the full buffer.
  unsigned size = kShortTextBufferSize;
  std::vector<char> buffer(size, '\0');
  if (valueText(key, buffer.data(), &size, false)) {
    *value = buffer.data();
    return true;
  }
  // valueText reports a text that may not fit by failing and raising size to kTextBufferSize. A
  // missing key fails without changing size, so the second attempt repeats with 128 bytes and
  // fails as well.
  buffer.assign(size, '\0');
  if (!valueText(key, buffer.data(), &size, false)) {
    return false;
  }
  *value = buffer.data();
  return true;
}

bool CSettingsStorage::valueInt64(const char* key, std::int64_t* value, bool write) {
  // The value's bytes go through as they lie in memory, so the stored block follows the machine's
  // byte order.
  return valueStruct(key, value, sizeof *value, write);
}

bool CSettingsStorage::valueUInt64(const char* key, std::uint64_t* value, bool write) {
  return valueStruct(key, value, sizeof *value, write);
}

bool CSettingsStorage::valueUChar(const char* key, std::uint8_t* value, bool write) {
  // Unsigned narrow types go through valueUInt and signed ones through valueInt, so each keeps its
  // own range check and sign on the 32-bit path.
  return narrowThrough(*this, &CSettingsStorage::valueUInt, key, value, write);
}

bool CSettingsStorage::valueChar(const char* key, std::int8_t* value, bool write) {
  return narrowThrough(*this, &CSettingsStorage::valueInt, key, value, write);
}

bool CSettingsStorage::valueUShort(const char* key, std::uint16_t* value, bool write) {
  return narrowThrough(*this, &CSettingsStorage::valueUInt, key, value, write);
}

bool CSettingsStorage::valueShort(const char* key, std::int16_t* value, bool write) {
  return narrowThrough(*this, &CSettingsStorage::valueInt, key, value, write);
}

bool CSettingsStorage::valueULong(const char* key, std::uint32_t* value, bool write) {
  // The 32-bit types already match the base operations and need no narrowing.
  return valueUInt(key, value, write);
}

bool CSettingsStorage::valueLong(const char* key, std::int32_t* value, bool write) {
  return valueInt(key, value, write);
}

}  // namespace Stovar
