// Folder listings and the snapshot as the one-shot requests send them.
#include "server/RequestMessages.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "server/ActiveSessions.h"
#include "server/CSocket.h"
#include "server/LittleEndian.h"

namespace fs = std::filesystem;

namespace {

// The entry names of a folder in byte order; a missing or unreadable folder gives none.
std::vector<fs::directory_entry> sortedEntries(const std::string& folder) {
  // A folder that cannot be opened gives no entries. An error while stepping stops the listing,
  // and the entries gathered so far are still sorted and returned.
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // std::string's operator< compares as unsigned bytes, which gives the byte order of the names.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return entries;
}

}  // namespace

// The first failed send returns false at once, so the close tag is not sent after it.
bool sendSessionList(CSocket& socket, const std::string& userFolder, const std::string& user,
                     const CActiveSessions& active) {
  if (socket.sendLine("%s", kSessionsOpenText) <= 0) return false;
  for (const fs::directory_entry& e : sortedEntries(userFolder)) {
    std::error_code ec;
    // A failed query counts as false. Links are skipped even when they point to a folder, because
    // is_directory follows them.
    if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
    const std::string name = e.path().filename().string();
    if (name.empty()) continue;
    // The key comes from the user and the folder name, so only this user's sessions are marked.
    const bool running = active.contains(makeSessionKey(user, name));
    if (socket.sendLine("%s%s", running ? "!" : "", name.c_str()) <= 0) return false;
  }
  return socket.sendLine("%s", kSessionsCloseText) > 0;
}

bool sendFileList(CSocket& socket, const std::string& folder) {
  // There is no opening line: the name and file pairs follow one another directly.
  for (const fs::directory_entry& e : sortedEntries(folder)) {
    std::error_code ec;
    // Anything that is neither a folder nor a link is sent, not only regular files.
    if (e.is_directory(ec) || e.is_symlink(ec)) continue;
    const std::string path = e.path().string();
    if (socket.sendLine("%s", e.path().filename().string().c_str()) <= 0) return false;
    // A nonzero result from sendFile stops the listing, but "###END" is still sent.
    if (sendFile(&socket, path.c_str()) != 0) break;
  }
  return socket.sendLine("%s", kFileListEndText) > 0;
}

bool sendDataSnapshot(CSocket& socket, const double* values, int n) {
  // For example, n = 3 gives 24 bytes, so the head bytes are 18 00 00 00.
  const std::uint32_t bytes = static_cast<std::uint32_t>(n) * 8u;
  unsigned char head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<unsigned char>(bytes >> (8 * i));
  if (socket.sendAll(reinterpret_cast<const char*>(head), 4) != 4) return false;
  std::vector<unsigned char> body(static_cast<size_t>(bytes));
  for (int k = 0; k < n; ++k) wire::putDoubleLE(body.data() + 8 * k, values[k]);
  // With n zero, only the four-byte head goes out and the empty body is not sent.
  if (bytes == 0) return true;
  return socket.sendAll(reinterpret_cast<const char*>(body.data()), static_cast<int>(bytes)) ==
         static_cast<int>(bytes);
}
