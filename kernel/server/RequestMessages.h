// The answers of the one-shot requests after their "OK": SessionListBlock, FileListTransfer and
// DataSnapshot.
#pragma once

#include <string>

class CSocket;
class CActiveSessions;

inline constexpr const char* kSessionsOpenText = "<SESSIONS>";
inline constexpr const char* kSessionsCloseText = "</SESSIONS>";
inline constexpr const char* kFileListEndText = "###END";

// "<SESSIONS>", one line per folder in userFolder in byte order of the names ("!" in front when
// user\name is active), "</SESSIONS>". A missing folder lists nothing. false when a send failed.
bool sendSessionList(CSocket& socket, const std::string& userFolder, const std::string& user,
                     const CActiveSessions& active);

// Per regular file of folder, in byte order of the names: its name line and the file as a
// SizedBlock; a file that cannot be opened ends the listing after its name line; then "###END".
// Symbolic links are not followed. false when a send failed.
bool sendFileList(CSocket& socket, const std::string& folder);

// The int32 little-endian byte count 8 n, then n little-endian binary64 values.
bool sendDataSnapshot(CSocket& socket, const double* values, int n);
