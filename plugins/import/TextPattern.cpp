// Reading and writing x-y(-sigma) text patterns.
#include "TextPattern.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace textimport {

namespace {

// Keeps the point count within int, which TextImport casts it to.
constexpr int kMaxPoints = std::numeric_limits<int>::max();

bool isSeparator(char c) {
  // Commas separate like blanks, and runs of separators count as one, so "1.5,, 2" gives two
  // fields.
  return c == ' ' || c == '\t' || c == ',';
}

bool isCommentStart(char c) {
  // Tested only on the first non-blank character of a line.
  return c == '#' || c == '!' || c == ';';
}

// The fields of a line, split on blanks, tabs and commas (empty fields between commas dropped).
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) {
      ++i;
    }
    // Separators at the end of a line leave no empty field.
    if (i > start) {
      fields.push_back(line.substr(start, i - start));
    }
  }
  return fields;
}

// The whole field as a number in the C locale (std::from_chars ignores the process locale).
bool parseNumber(std::string_view field, double& value) {
  // std::from_chars does not accept a leading '+', so it is removed first; a lone "+" then fails
  // as empty.
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
  }
  if (field.empty()) {
    return false;
  }
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // On out_of_range from_chars leaves value unchanged, so strtod computes it: "1e400" becomes
  // infinity, which readPattern refuses as not finite.
  if (ec == std::errc::result_out_of_range && ptr == end) {
    // Overflow gives an infinity (refused later), underflow zero or a subnormal number.
    const std::string copy(field);
    value = std::strtod(copy.c_str(), nullptr);
    return true;
  }
  // The whole field must be consumed: "1.5abc" fails.
  return ec == std::errc() && ptr == end;
}

std::string lineProblem(int number, const char* what) {
  char text[128];
  std::snprintf(text, sizeof text, "line %d: %s", number, what);
  return text;
}

void appendNumber(std::string& text, double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);  // 17 digits read back to the same double
  text += buffer;
}

}  // namespace

PatternStatus readPattern(std::string_view text, bool withSigma, Pattern& out, std::string& problem) {
  // Cleared first, so points from an earlier call never mix in.
  out = Pattern();
  const std::size_t columns = withSigma ? 3 : 2;
  bool inData = false;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline is still read; a final newline ends the loop because start
    // reaches the size.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank, comment and header lines are counted too, so messages give the file's own line
    // numbers.
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || isCommentStart(line[first])) {
      continue;
    }
    const std::vector<std::string_view> fields = splitFields(line);
    double values[3] = {0, 0, 0};
    // Fewer fields than columns fail; fields beyond them are ignored.
    bool numeric = fields.size() >= columns;
    for (std::size_t c = 0; numeric && c < columns; ++c) {
      numeric = parseNumber(fields[c], values[c]);
    }
    // Before the first data line, a line whose first field is not a number is a header and
    // skipped; after it, every non-blank, non-comment line must be data. "2theta counts" is
    // skipped, but "10 abc" starts the data and then fails.
    if (!inData) {
      double probe = 0;
      if (fields.empty() || !parseNumber(fields[0], probe)) {
        continue;  // a header line
      }
      inData = true;
    }
    if (!numeric) {
      problem = lineProblem(number, withSigma ? "expected three numbers x, y, sigma" : "expected two numbers x, y");
      return kUnreadableLine;
    }
    for (std::size_t c = 0; c < columns; ++c) {
      if (!std::isfinite(values[c])) {
        problem = lineProblem(number, "a number is not finite");
        return kNotFinite;
      }
    }
    // x must strictly increase: a repeated x is refused.
    if (!out.x.empty() && !(values[0] > out.x.back())) {
      problem = lineProblem(number, "x does not increase");
      return kXNotIncreasing;
    }
    double sigma = values[2];
    if (!withSigma) {
      // y = 16 gives sigma 4; y = 0.5 or a negative y gives 1.
      sigma = values[1] >= 1.0 ? std::sqrt(values[1]) : 1.0;  // counting statistics
    } else if (sigma < 0) {
      problem = lineProblem(number, "sigma is negative");
      return kNegativeSigma;
    }
    if (out.x.size() >= static_cast<std::size_t>(kMaxPoints)) {
      problem = lineProblem(number, "too many points");
      return kUnreadableLine;
    }
    out.x.push_back(values[0]);
    out.y.push_back(values[1]);
    out.sigma.push_back(sigma);
  }
  // A file of only headers and comments ends here.
  if (out.x.empty()) {
    problem = "no data points";
    return kNoPoints;
  }
  return kPatternOk;
}

PatternStatus formatPattern(const Pattern& pattern, bool withSigma, std::string& text, std::string& problem) {
  // The header starts with '#', which readPattern skips as a comment, so a written file loads
  // again.
  text = withSigma ? "# x calculated sigma\n" : "# x calculated\n";
  for (std::size_t i = 0; i < pattern.x.size(); ++i) {
    // Sigma is checked only when it is written.
    const bool finite = std::isfinite(pattern.x[i]) && std::isfinite(pattern.y[i]) &&
                        (!withSigma || std::isfinite(pattern.sigma[i]));
    if (!finite) {
      char what[64];
      // Points are numbered from 1 in the message.
      std::snprintf(what, sizeof what, "point %zu is not finite", i + 1);
      problem = what;
      return kNotFinite;
    }
    appendNumber(text, pattern.x[i]);
    text += ' ';
    appendNumber(text, pattern.y[i]);
    if (withSigma) {
      text += ' ';
      appendNumber(text, pattern.sigma[i]);
    }
    text += '\n';
  }
  return kPatternOk;
}

int spaceCode(const char* space) {
  struct Word {
    const char* word;
    int code;
  };
  // Matched exactly and case-sensitively: "TTH" gives -1.
  static constexpr Word kWords[] = {{"tth", 0}, {"q", 1}, {"qnm", 2}, {"s", 3}};
  if (!space) {
    return -1;
  }
  for (const Word& w : kWords) {
    if (std::strcmp(space, w.word) == 0) {
      return w.code;
    }
  }
  return -1;
}

}  // namespace textimport
