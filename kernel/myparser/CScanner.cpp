// The script scanner: comments, numbers in the C locale's form, strings with escapes, names.
#include "myparser/CScanner.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "CException.h"

namespace {

constexpr char kLineFeed = '\n';
// Byte 255 was the end-of-file mark of the C library's character reads; inside a string it
// stays an unfinished string.
constexpr unsigned char kByte255 = 0xFF;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

// Numbers read the same whatever locale the process runs in.
double parseCNumber(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

CScanner::CScanner(const char* text, ErrorReporter reportError)
    : text(text ? text : ""), reportError(std::move(reportError)), current(this->text[0]) {}

void CScanner::advance() {
  // A line is counted when the scanner moves off its line feed, so an error found on the
  // line feed itself still names the line it ends.
  if (current == kLineFeed) ++line;
  current = text[pos];
  ++pos;
}

void CScanner::fail(const std::string& message) {
  reportError(message);
  // The reporter throws; this keeps the scanner from going on if one ever returns.
  throw CException("myparser", line, message);
}

void CScanner::nextToken() {
  mark = pos;
  token = scanToken();
  tokenEnd = pos - 1;
}

int CScanner::scanToken() {
  for (;;) {
    tokenStart = pos - 1;
    const char c = current;
    if (c == '\0') return kTokenEnd;
    if (c == kLineFeed || isBlank(c)) {
      advance();
      continue;
    }
    if (c == '"') {
      advance();
      readString();
      return kTokenString;
    }
    if (c == '.') {
      advance();
      if (isDigit(current)) {
        readNumber(true);
        return kTokenNumber;
      }
      return '.';
    }
    if (c == '/') {
      advance();
      if (current == '/') {
        skipLineComment();
        continue;
      }
      if (current == '*' || current == '+') {
        skipBlockComment();
        continue;
      }
      return '/';
    }
    if (isDigit(c)) {
      readNumber(false);
      return kTokenNumber;
    }
    if (isNameStart(c)) {
      readName();
      return textValue == "par" ? kTokenPar : kTokenName;
    }
    if (isControl(c)) fail("invalid control char");
    advance();
    return static_cast<unsigned char>(c);
  }
}

void CScanner::skipLineComment() {
  while (current != kLineFeed && current != '\0') advance();
}

void CScanner::skipBlockComment() {
  advance();  // past the opener's '*' or '+': it never starts an end mark
  for (;;) {
    if (current == '\0') fail("expected end of comment ...*/");
    if (current == '*' || current == '+') {
      advance();
      if (current == '/') {
        advance();
        return;
      }
      continue;  // the character after may start the end mark itself ("**/")
    }
    advance();
  }
}

void CScanner::readNumber(bool leadingDot) {
  std::string digits = leadingDot ? "." : "";
  auto takeDigits = [&] {
    while (isDigit(current)) {
      digits += current;
      advance();
    }
  };
  takeDigits();
  if (current == '.') {
    digits += current;
    advance();
    takeDigits();
  }
  if (current == 'e' || current == 'E') {
    digits += current;
    advance();
    if (current == '+' || current == '-') {
      digits += current;
      advance();
    }
    takeDigits();
  }
  // What the conversion does not use ('1.5.3', '2e') has been consumed and is dropped.
  numberValue = parseCNumber(digits);
}

void CScanner::readString() {
  std::string collected;
  for (;;) {
    const char c = current;
    if (c == '"') {
      advance();
      break;
    }
    if (c == '\0' || c == kLineFeed || static_cast<unsigned char>(c) == kByte255) fail("unfinished string");
    if (c != '\\') {
      collected += c;
      advance();
      continue;
    }
    advance();
    const char e = current;
    if (e == '\0' || static_cast<unsigned char>(e) == kByte255) fail("unfinished string");
    if (isDigit(e)) fail("\nnot available");
    switch (e) {
      case 'a': collected += '\a'; break;
      case 'b': collected += '\b'; break;
      case 'f': collected += '\f'; break;
      case 'n': collected += '\n'; break;
      case 'r': collected += '\r'; break;
      case 't': collected += '\t'; break;
      case 'v': collected += '\v'; break;
      default: collected += e; break;  // '\"', '\\' and an escaped line feed stand for themselves
    }
    advance();
  }
  textValue = std::move(collected);
}

void CScanner::readName() {
  std::string name;
  while (isNameChar(current)) {
    name += current;
    advance();
  }
  textValue = std::move(name);
}
