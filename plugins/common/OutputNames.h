// File names given by scripts: only plain names, mapped into the session's folders.
#pragma once

#include <optional>
#include <string>

class IParser;

namespace varn {

// A plain name stays inside its folder: not empty, not absolute, no '/', '\\', ".." or
// control characters; and it can be written: no longer than kMaxReplaceableNameBytes and not of
// the form of a replacement's temporary file (the kernel's own name check says the same).
bool isPlainFileName(const char* name);

// The session path of a script-given output name (IParser::makeName), or nothing when the
// name is not plain or the interpreter refuses it.
std::optional<std::string> mapOutputName(IParser* parser, const char* name);

// The session path of a script-given input file (IParser::makeInputName, which may fetch it
// from the client), or nothing when the name is not plain or the file cannot be had.
std::optional<std::string> mapInputName(IParser* parser, const char* name);

// The folder that mapped output names live in: what the model's own dumps ("A_", "I_",
// "fourierC", "fourierS") are joined to. Empty when the interpreter maps names unchanged.
std::string outputFolder(IParser* parser);

// folder + '/' + fileName, or fileName alone for an empty folder.
std::string joinOutputPath(const std::string& folder, const std::string& fileName);

}  // namespace varn
