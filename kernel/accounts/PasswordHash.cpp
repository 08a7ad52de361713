// Password hashing with libxcrypt: crypt_gensalt_rn for the salt, crypt_r for the hash.
#include "accounts/PasswordHash.h"

#include <crypt.h>
#include <memory>

namespace {
constexpr const char* kYescryptPrefix = "$y$";
constexpr unsigned long kDefaultCost = 0;  // libxcrypt's recommended yescrypt cost

bool isCryptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '/' || c == '$';
}
}  // namespace

std::string hashPassword(const char* password) {
  if (!password) {
    return {};
  }
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes: libxcrypt takes the salt from the system's entropy source.
  if (!crypt_gensalt_rn(kYescryptPrefix, kDefaultCost, nullptr, 0, salt, sizeof salt)) {
    return {};
  }
  auto data = std::make_unique<crypt_data>();  // about 32 KiB: not for the stack
  const char* hash = crypt_r(password, salt, data.get());
  if (!hash || !looksLikePasswordHash(hash)) {
    return {};
  }
  return hash;
}

bool verifyPassword(const char* password, const std::string& stored) {
  if (!password || !looksLikePasswordHash(stored)) {
    return false;
  }
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password, stored.c_str(), data.get());
  return hash && equalInConstantTime(hash, stored);
}

bool looksLikePasswordHash(std::string_view text) {
  if (text.size() <= std::string_view(kYescryptPrefix).size() || text.substr(0, 3) != kYescryptPrefix) {
    return false;
  }
  for (char c : text) {
    if (!isCryptChar(c)) {
      return false;
    }
  }
  return true;
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}
