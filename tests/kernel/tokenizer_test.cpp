// The script scanner: token sequences, comments, numbers, strings, line counting and the
// positions the refined-script writer relies on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "myparser/CScanner.h"

namespace {

// Carries the scanner's line number at the moment its error callback ran, so tests can check both
// the message and where the error happened.
struct ScanError : std::runtime_error {
  ScanError(const std::string& message, int line) : std::runtime_error(message), line(line) {}
  int line;
};

// One token as the tests compare it: code plus its payload in text form.
struct Tok {
  int code;
  std::string payload;
  // Defaulted equality compares both code and payload, so whole token vectors can be compared with
  // EXPECT_EQ.
  bool operator==(const Tok&) const = default;
};

// Lets gtest print token lists readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << "{" << t.code << ", '" << t.payload << "'}"; }

std::vector<Tok> scanAll(const char* text) {
  CScanner* self = nullptr;
  // The callback needs the scanner to read its line, but the scanner is built with the callback.
  // So the lambda captures a pointer that is set right after construction. Throwing from the
  // callback aborts scanning.
  CScanner scanner(text, [&self](const std::string& message) { throw ScanError(message, self->getLine()); });
  self = &scanner;
  std::vector<Tok> tokens;
  // Stops after 1000 tokens, so a scanner that never reports the end cannot loop forever. The list
  // then lacks kEnd and the comparison fails.
  for (int guard = 0; guard < 1000; ++guard) {
    scanner.nextToken();
    Tok t{scanner.getToken(), ""};
    if (t.code == kTokenName || t.code == kTokenString) t.payload = scanner.getText();
    // Numbers are compared through std::to_string, which keeps six decimals. For example, 0.5
    // becomes "0.500000", and values that differ only beyond the sixth decimal compare equal.
    if (t.code == kTokenNumber) t.payload = std::to_string(scanner.getNumber());
    tokens.push_back(t);
    if (t.code == kTokenEnd) break;
  }
  return tokens;
}

Tok name(const char* s) { return {kTokenName, s}; }
Tok num(double v) { return {kTokenNumber, std::to_string(v)}; }
Tok str(const std::string& s) { return {kTokenString, s}; }
// The cast through unsigned char gives bytes above 127 codes 128 to 255 instead of negative ones,
// matching the {0xC3, ""} row.
Tok ch(char c) { return {static_cast<unsigned char>(c), ""}; }
const Tok kEnd{kTokenEnd, ""};
const Tok kPar{kTokenPar, ""};

}  // namespace

TEST(ScannerTokens, SequencesFromTheLanguageDefinition) {
  struct Row { const char* name; const char* text; std::vector<Tok> expected; };
  const Row rows[] = {
      {"empty text", "", {kEnd}},
      {"blanks and comments only", " \t\r\n// c\n/* b */ /+ c +/\n", {kEnd}},
      {"division", "a/b", {name("a"), ch('/'), name("b"), kEnd}},
      {"line comment eats the rest", "a//b", {name("a"), kEnd}},
      {"block comment closed by the other mark", "/* x +/ y", {name("y"), kEnd}},
      {"block comment ends at the first mark", "/* a */ */", {ch('*'), ch('/'), kEnd}},
      {"empty block comments", "/**/ a /++/ b", {name("a"), name("b"), kEnd}},
      {"leading dot", ".5 0.5", {num(0.5), num(0.5), kEnd}},
      {"name then dot number", "x.5", {name("x"), num(0.5), kEnd}},
      {"lone dot", ". 5", {ch('.'), num(5), kEnd}},
      {"exponent with sign", "1e-3", {num(0.001), kEnd}},
      {"exponent letter consumed without digits", "1e - 3", {num(1), ch('-'), num(3), kEnd}},
      {"trailing dot", "1.", {num(1), kEnd}},
      {"bare exponent letter", "2e", {num(2), kEnd}},
      // One '.' is collected after the digits, so '1.5.3' is 1.5 then .3; after a leading '.'
      // a second '.' is collected too and dropped by the conversion.
      {"second dot starts a new number", "1.5.3", {num(1.5), num(0.3), kEnd}},
      {"second dot after a leading dot dropped", ".5.3", {num(0.5), kEnd}},
      {"no sign in numbers", "-2", {ch('-'), num(2), kEnd}},
      {"keyword is case-sensitive and whole", "par par1 Par _par PAR",
       {kPar, name("par1"), name("Par"), name("_par"), name("PAR"), kEnd}},
      {"colon equals is two tokens", "x:=y", {name("x"), ch(':'), ch('='), name("y"), kEnd}},
      {"escapes", "\"a\\tb\"", {str("a\tb"), kEnd}},
      {"escaped quote, backslash and unknown letter", "\"\\\"\\\\\\q\"", {str("\"\\q"), kEnd}},
      {"all letter escapes", "\"\\a\\b\\f\\n\\r\\t\\v\"", {str("\a\b\f\n\r\t\v"), kEnd}},
      {"punctuation", "(,;!@^)", {ch('('), ch(','), ch(';'), ch('!'), ch('@'), ch('^'), ch(')'), kEnd}},
      {"byte above 127 is its own code", "\xC3", {{0xC3, ""}, kEnd}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(scanAll(r.text), r.expected);
  }
}

TEST(ScannerTokens, LongNamesStringsAndNumbersHaveNoLimit) {
  // Far beyond the 4096-byte buffers of older scanners.
  const std::string longName(10000, 'n');
  const std::string longString(10000, 's');
  // This is 1 followed by 9000 zeros, times 1e-9000. Only a conversion that reads the whole digit
  // run together with its exponent gives exactly 1.0.
  const std::string longNumber = "1" + std::string(9000, '0') + "e-9000";
  const std::string text = longName + " \"" + longString + "\" " + longNumber;
  EXPECT_EQ(scanAll(text.c_str()), (std::vector<Tok>{name(longName.c_str()), str(longString), num(1.0), kEnd}));
}

TEST(ScannerErrors, MessagesAndLines) {
  struct Row { const char* name; std::string text; const char* message; int line; };
  // The line is the scanner's line when the error is raised, counted through comments. A line feed
  // inside a string is an error, and the digit escape's message begins with a line feed.
  const Row rows[] = {
      {"control character", "a\n\x01", "invalid control char", 2},
      {"comment never closed", "/* never closed", "expected end of comment ...*/", 1},
      {"comment with only its opener's star", "/*/", "expected end of comment ...*/", 1},
      {"line feed in string", "x\n\"a\nb\"", "unfinished string", 2},
      {"end of text in string", "\"abc", "unfinished string", 1},
      {"escape at end of text", "\"abc\\", "unfinished string", 1},
      {"byte 255 in string", "\"a\xFF\"", "unfinished string", 1},
      {"digit escape", "\"\\1\"", "\nnot available", 1},
      {"line after a three-line comment", "/* 1\n2\n3 */\n\x02", "invalid control char", 4},
      {"line comment keeps its line feed", "// c\n\x02", "invalid control char", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      // The scanner reports errors only through the throwing callback, so reaching the next
      // statement means no error was raised.
      scanAll(r.text.c_str());
      ADD_FAILURE() << "no error";
    } catch (const ScanError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
      EXPECT_EQ(e.line, r.line);
    }
  }
}

TEST(ScannerPositions, MarkStartAndEndOfTokens) {
  // 'par a 1.5 min 0': indices p0 a4 '1'6 '5'8 m10
  CScanner scanner("par a 1.5 min 0", [](const std::string& m) { throw std::runtime_error(m); });
  scanner.nextToken();  // par
  scanner.nextToken();  // a
  // After the name 'a' at index 4, the position is already 6: the blank after it has been read.
  // The token end, 5, is one past the 'a'.
  EXPECT_EQ(scanner.getPos(), 6u);  // the index of the second character after the name
  EXPECT_EQ(scanner.getTokenEnd(), 5u);
  scanner.nextToken();  // 1.5
  EXPECT_EQ(scanner.getTokenStart(), 6u);
  scanner.nextToken();  // min: requested right after the value
  // For "min", both the mark and the token start are 10, the index of its 'm'.
  EXPECT_EQ(scanner.getMark(), 10u);
  EXPECT_EQ(scanner.getTokenStart(), 10u);
}

TEST(ScannerLines, EscapedLineFeedInAStringCountsItsLine) {
  CScanner* self = nullptr;
  CScanner scanner("\"a\\\nb\"\nx", [](const std::string& m) { throw std::runtime_error(m); });
  self = &scanner;
  scanner.nextToken();
  EXPECT_EQ(scanner.getText(), "a\nb");
  scanner.nextToken();
  EXPECT_EQ(self->getLine(), 3);
}
