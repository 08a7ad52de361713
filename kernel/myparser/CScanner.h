// The script scanner: turns the script text into tokens one at a time, keeping the positions
// the refined-script writer needs to edit the text as written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Token codes; a single character that is no other token is its own (unsigned) code.
enum Token : int {
  kTokenPar = 257,
  kTokenString = 258,
  kTokenNumber = 259,
  kTokenName = 260,
  kTokenEnd = 261,
};

class CScanner {
public:
  // Reports a script error; it must not return (the parser's reporter throws).
  using ErrorReporter = std::function<void(const std::string& message)>;

  // text stays the caller's and must outlive the scanner; the NUL byte ends it.
  CScanner(const char* text, ErrorReporter reportError);

  // Makes the next token current: mark = pos, then one token is scanned.
  void nextToken();
  // Scans one token starting at the current character and returns its code.
  int scanToken();

  int getToken() const { return token; }
  double getNumber() const { return numberValue; }
  // The text of the current name or string token.
  const std::string& getText() const { return textValue; }
  // Moves the current string token's text out (the token is consumed next anyway).
  std::string takeText() { return std::move(textValue); }

  int getLine() const { return line; }
  // Index of the character after the current one.
  std::size_t getPos() const { return pos; }
  // pos when the current token was requested, before blanks and comments before it.
  std::size_t getMark() const { return mark; }
  // Index of the current token's first character, and of the character after its last.
  std::size_t getTokenStart() const { return tokenStart; }
  std::size_t getTokenEnd() const { return tokenEnd; }

private:
  void advance();
  void skipLineComment();
  void skipBlockComment();
  void readNumber(bool leadingDot);
  void readString();
  void readName();
  [[noreturn]] void fail(const std::string& message);

  const char* text;
  ErrorReporter reportError;
  int token = 0;
  double numberValue = 0.0;
  std::string textValue;
  int line = 1;
  char current;
  std::size_t pos = 1;
  std::size_t mark = 1;
  std::size_t tokenStart = 0;
  std::size_t tokenEnd = 0;
};
