// Profile files: a line-preserving reader and writer with atomic replacement.
#include "settings/ProfileFile.h"

#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "AtomicFile.h"
#include "runtime/Paths.h"

namespace Stovar {

namespace {

// These are the permissions for a file that did not exist; an existing file keeps its own.
constexpr unsigned kNewFileMode = 0644;

// Only spaces and tabs are trimmed, and a line of blanks gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; other bytes must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

struct ProfileLines {
  std::vector<std::string> lines;
  // The line end is taken from the first line alone, and the whole file is written back with it.
  bool crlf = false;
};

ProfileLines splitLines(const std::string& text) {
  ProfileLines out;
  std::size_t start = 0;
  // A final newline ends the loop without adding an empty line, so "a\r\nb\n" gives lines a and b
  // with crlf set. An empty text gives no lines.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    // A trailing '\r' is removed from every line, so keys and values never carry it.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (out.lines.empty()) {
        out.crlf = true;
      }
    }
    out.lines.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> sectionOf(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') {
    return std::nullopt;
  }
  // Text after the first ']' is ignored, so "[ Foo ] x" names Foo.
  const auto close = line.find(']');
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  return trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyOf(std::string_view line) {
  // The key ends at the first '=', so the value may hold further '=' signs.
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    return std::nullopt;
  }
  return trim(line.substr(0, eq));
}

// Lines [begin, end) of the first section with this name; begin is the header line.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> findSection(const std::vector<std::string>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = sectionOf(lines[i]);
    if (name && equalsNoCase(*name, section)) {
      // The section runs until the next header line or the end of the file. A later header with
      // the same name is never consulted.
      std::size_t end = i + 1;
      while (end < lines.size() && !sectionOf(lines[end])) {
        ++end;
      }
      return SectionRange{i, end};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<std::string>& lines, SectionRange range,
                                   std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const auto name = keyOf(lines[i]);
    if (name && equalsNoCase(*name, key)) {
      return i;
    }
  }
  return std::nullopt;
}

std::mutex& writeMutex() {
  // The lock only orders writers inside this process. It spans the read, the change and the
  // rename, so two threads cannot lose each other's update.
  static std::mutex m;
  return m;
}

}  // namespace

bool readProfileString(const std::string& path, std::string_view section, std::string_view key,
                       std::string& value) {
  const auto text = readFile(path.c_str());
  if (!text) {
    return false;
  }
  const ProfileLines file = splitLines(*text);
  const auto range = findSection(file.lines, section);
  if (!range) {
    return false;
  }
  const auto line = findKey(file.lines, *range, key);
  if (!line) {
    return false;
  }
  const std::string& found = file.lines[*line];
  // findKey matched this line through keyOf, so it holds a '='.
  std::string_view v = trim(std::string_view(found).substr(found.find('=') + 1));
  // Quotes are removed only after trimming, so a quoted value keeps the blanks inside its quotes.
  // A value that is a lone quote character is left as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  value.assign(v);
  return true;
}

bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Each refused case would not read back the same. A line break splits the entry, ']' ends the
  // header early, '=' in the key moves the split, a key starting with '[' reads as a header, and
  // blanks around the section, key or value are trimmed away on reading.
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) ||
      section.find(']') != std::string_view::npos || trim(section) != section || section.empty() ||
      key.find('=') != std::string_view::npos || trim(key) != key || key.empty() ||
      key.front() == '[' || trim(value) != value) {
    return false;
  }
  std::lock_guard<std::mutex> guard(writeMutex());
  struct stat info {};
  // The stat tells whether to read the old text and which permission bits to keep.
  const bool exists = ::stat(path.c_str(), &info) == 0;
  ProfileLines file;
  if (exists) {
    const auto text = readFile(path.c_str());
    // A file that exists but cannot be read fails here instead of being replaced by only the new
    // entry.
    if (!text) {
      return false;
    }
    file = splitLines(*text);
  }
  // The line is rebuilt with the caller's key spelling, so a replaced line loses its old spacing
  // and letter case.
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (const auto range = findSection(file.lines, section)) {
    if (const auto line = findKey(file.lines, *range, key)) {
      file.lines[*line] = entry;
    } else {
      // After the last non-blank line of the section, so blank separators stay in front of
      // the next section.
      std::size_t at = range->end;
      while (at > range->header + 1 && trim(file.lines[at - 1]).empty()) {
        --at;
      }
      file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
  } else {
    // A new section goes at the end with no blank line in front of it. In a new file these two
    // lines are all there is.
    file.lines.push_back("[" + std::string(section) + "]");
    file.lines.push_back(entry);
  }
  // A new or empty file gets "\n".
  const char* eol = file.crlf ? "\r\n" : "\n";
  std::string text;
  for (const std::string& line : file.lines) {
    text += line;
    text += eol;
  }
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
  // st_mode.
  return replaceFileAtomically(path, text, exists ? (info.st_mode & 07777) : kNewFileMode);
}

}  // namespace Stovar
