// The file-name operations of the interpreter: names from the script mapped into the session.
#include <filesystem>
#include <string>

#include "CException.h"
#include "myparser/CParser.h"
#include "myparser/ISessionFiles.h"
#include "myparser/NewText.h"
#include "runtime/PlainName.h"

ISessionFiles::~ISessionFiles() = default;

CFolderFiles::CFolderFiles(std::string folder) : folder(std::move(folder)) {}

CFolderFiles::~CFolderFiles() = default;

std::string CFolderFiles::requestFile(const char* name, bool output) {
  // Output paths are not checked for existence. An input path must name an existing regular file;
  // with the error_code form, a failed check gives false instead of throwing.
  if (!name) return {};
  if (output) return fileInside(folder + "/out", name).value_or(std::string());
  const std::optional<std::string> path = fileInside(folder, name);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return {};
  return *path;
}

char* CParser::sessionPath(const char* name, bool output) {
  // A null name is treated as empty. With a session, an empty path from requestFile throws, naming
  // the file as the script gave it. The returned text is new[] and the caller delete[]s it.
  const char* shown = name ? name : "";
  if (!session) return newText(shown);  // no session: names stay as given
  const std::string path = session->requestFile(shown, output);
  if (path.empty()) throw CException("myparser", 0, std::string("Cannot open file: ") + shown);
  return newText(path);
}

char* CParser::makeInputName(const char* name) { return sessionPath(name, false); }

char* CParser::makeOutputName(const char* name) { return sessionPath(name, true); }

char* CParser::makeName(const char* name) {
  const char* shown = name ? name : "";
  if (!session) return newText(shown);
  // Maps into the session's "out" folder without asking the session, so the file need not exist.
  const std::optional<std::string> path = fileInside(session->getFolder() + "/out", shown);
  if (!path) throw CException("myparser", 0, std::string("Cannot open file: ") + shown);
  return newText(*path);
}
