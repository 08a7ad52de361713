// Path and file helpers of the kernel: path parts, recursive folder removal, whole-file reads.
#pragma once

#include <optional>
#include <string>

// The file-name part of path: what follows the last '/' or '\\' (the whole path without one).
std::string getFileName(const char* path);

// The path without its last component and without the separator before it: "a/b/c" -> "a/b",
// "/c" -> "/", "c" -> "". Both '/' and '\\' separate.
std::string getDirectory(const char* path);

// The text after the last '.' of the file-name part of name, or null when it has none.
// A dot inside a folder name ("./sessions/data") is not an extension.
char* fileExtension(char* name);
const char* fileExtension(const char* name);

// Deletes the folder path with everything in it. Symbolic links are removed as links and never
// followed. Returns false on success and true on the first failure, which leaves the tree partly
// deleted (entries are visited in byte order of their names). A missing folder is a failure.
bool removeTree(const char* path);
// Test seam (builds with tests only): the environment variable that names one file name whose
// deletion removeTree then treats as failed.
inline constexpr const char* kRefuseRemoveVariable = "VARN_TEST_REFUSE_REMOVE";

// The whole file, read in binary mode; nothing when path is null or the file cannot be read.
// (std::string keeps a NUL after the last byte, so c_str() is the NUL-terminated text.)
std::optional<std::string> readFile(const char* path);

// True when path does not lie below root, or when one of its components below root (path
// itself included) is a symbolic link. Components that do not exist yet are no links. Files
// of the storage tree are opened only through paths for which this is false, so that a link
// placed inside a user's folder never leads a job outside it.
bool hasLinkBelow(const std::string& root, const std::string& path);
