// Salted slow password hashes (yescrypt through libxcrypt), never the password itself.
#pragma once

#include <string>
#include <string_view>

// A new yescrypt hash of password with a fresh random salt; empty when hashing failed.
std::string hashPassword(const char* password);

// True when stored is a yescrypt hash and password hashes to it.
bool verifyPassword(const char* password, const std::string& stored);

// True when text has the form of a hash made by hashPassword ("$y$" and the crypt alphabet).
bool looksLikePasswordHash(std::string_view text);

// Equality that takes the same time wherever the first difference lies.
bool equalInConstantTime(std::string_view a, std::string_view b);
