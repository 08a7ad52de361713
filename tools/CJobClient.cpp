// The job exchange from the client's side, event by event.
#include "CJobClient.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are; an empty file gives an empty string, not none.
std::optional<std::string> readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "a.txt" passes; "", ".", "..", "sub/x", "..\x" and any name with a byte below 32 fail.
bool isSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 32) return false;
  return true;
}

std::optional<std::string> JobEvent::value(const std::string& tag) const {
  // The last line never matches because it has no value after it: {"<WSS>", "12.5", "</WSS>"} with
  // "<WSS>" gives "12.5".
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == tag) return lines[i + 1];
  return std::nullopt;
}

bool JobEvent::isRunReport() const {
  return kind == progress && lines.size() == 3 && lines[0] == "<WSS>" && lines[2] == "</WSS>";
}

CJobClient::CJobClient(JobLogin login) : login(std::move(login)) {}

// Each request uses its own connection: code byte and user line, password line, session line, then
// one reply line that must be "OK". On any failure lastReply says why and the new connection is
// closed as its pointer goes out of scope.
std::unique_ptr<CClientConnection> CJobClient::request(char code) {
  auto c = std::make_unique<CClientConnection>();
  if (!c->connect(login.host, login.port)) {
    lastReply = "cannot connect to " + login.host + ":" + std::to_string(login.port);
    return nullptr;
  }
  if (!c->sendRequest(code, login.user, login.password) || !c->writeLine(login.session)) {
    lastReply = "cannot send the request";
    return nullptr;
  }
  std::optional<std::string> r = c->readLine();
  lastReply = r ? *r : "no reply";
  if (lastReply != "OK") return nullptr;
  return c;
}

bool CJobClient::open() {
  // Assigning replaces conn, closing any earlier job connection.
  conn = request('0');
  return conn != nullptr;
}

bool CJobClient::reattach() {
  conn = request('3');
  return conn != nullptr;
}

void CJobClient::dropConnection() { conn.reset(); }

bool CJobClient::answerFileRequest(const std::string& name) {
  std::optional<std::string> bytes;
  if (isSafeFileName(name)) bytes = readWholeFile(dataFolder / name);
  // An unsafe name, an unreadable file and an empty file all get the count line "0", so the kernel
  // always receives an answer.
  if (!bytes || bytes->empty()) return conn->writeLine("0");  // the kernel's load then fails
  return conn->writeBlock(*bytes);
}

std::optional<JobEvent> CJobClient::readEvent() {
  // The loop repeats only after an "RF" answer, which is not an event; a short read or malformed
  // block returns none and leaves the connection in the middle of a block.
  for (;;) {
    std::optional<std::string> l = conn ? conn->readLine() : std::nullopt;
    if (!l) return std::nullopt;
    JobEvent e;
    if (l->rfind("RF ", 0) == 0) {
      if (!answerFileRequest(l->substr(3))) return std::nullopt;
      continue;
    }
    if (*l == "<Varn>") {
      auto body = conn->readLinesUntil("</Varn>");
      if (!body) return std::nullopt;
      e.kind = JobEvent::progress;
      e.lines = std::move(*body);
    } else if (*l == "<PARAMS>") {
      auto list = conn->readParameterList();
      auto close = conn->readLine();
      if (!list || !close || *close != "</PARAMS>") return std::nullopt;
      e.kind = JobEvent::parameters;
      e.params = std::move(*list);
      lastParameters = e.params;
    } else if (*l == "<SESSION>") {
      auto second = conn->readLine();
      if (!second) return std::nullopt;
      // Output form: "<SESSION>", "<OUTPUT>", a SizedBlock and two closing lines whose text is not
      // checked.
      if (*second == "<OUTPUT>") {
        auto block = conn->readBlock();
        auto closeOutput = conn->readLine();
        auto closeSession = conn->readLine();
        if (!block || !closeOutput || !closeSession) return std::nullopt;
        e.kind = JobEvent::sessionOutput;
        // Without a NUL, find gives npos and the whole block is kept.
        e.text = block->substr(0, block->find('\0'));  // the block ends with a NUL
        resultText = e.text;
      } else {
        auto rest = conn->readLinesUntil("</SESSION>");
        if (!rest) return std::nullopt;
        e.kind = JobEvent::sessionEnd;
        e.lines.push_back(*second);
        e.lines.insert(e.lines.end(), rest->begin(), rest->end());
        endSeen = true;
      }
    } else {
      e.kind = JobEvent::line;
      e.text = *l;
    }
    // Each event reaches history and onEvent before the caller sees it.
    history.push_back(e);
    if (onEvent) onEvent(e);
    return e;
  }
}

std::optional<JobEvent> CJobClient::next() { return readEvent(); }

// The stopping event is kept in recent too.
bool CJobClient::readUntil(const std::function<bool(const JobEvent&)>& stop) {
  for (;;) {
    std::optional<JobEvent> e = readEvent();
    if (!e) return false;
    recent.push_back(*e);
    if (stop(*e)) return true;
  }
}

// The KeywordLine comes before the input prompt. On "RIF" without a script it returns false
// without sending anything; any prompt other than "IFP" or "RIF" is stored as the error line.
bool CJobClient::sendScript(const std::optional<std::string>& script, const fs::path& folder) {
  dataFolder = folder;
  recent.clear();
  std::optional<std::string> k = conn ? conn->readLine() : std::nullopt;
  if (!k) return false;
  keywords = *k;
  std::optional<std::string> ask = conn->readLine();
  if (!ask) return false;
  if (*ask == "IFP") {
    if (script) {
      if (!conn->writeLine("UPD") || !conn->writeBlock(*script)) return false;
    } else {
      if (!conn->writeLine("NOUPD")) return false;
      std::optional<std::string> back = conn->readBlock();
      if (!back) return false;
      stored = *back;
    }
  } else if (*ask == "RIF") {
    if (!script || !conn->writeBlock(*script)) return false;
  } else {
    error = *ask;
    return false;
  }
  // "OK", or an error line and the end of the job.
  bool parsed = false;
  if (!readUntil([&](const JobEvent& e) {
        // parsed tells "OK" apart from an end form; only the first nonempty error line is kept.
        if (e.kind == JobEvent::line && e.text == "OK") return parsed = true;
        if (e.kind == JobEvent::line && !e.text.empty() && error.empty()) error = e.text;
        return e.kind == JobEvent::sessionEnd;
      }))
    return false;
  if (!parsed) return false;
  // The first report (two blocks) and the ParameterBlock.
  return readUntil([](const JobEvent& e) { return e.kind == JobEvent::parameters; });
}

// n is sent as a decimal line; negative values other than -1 and -2 are sent and return true
// without reading a reply.
bool CJobClient::command(int n) {
  if (!conn) return false;
  recent.clear();
  if (!conn->writeLine(std::to_string(n))) return false;
  if (n >= 0) {
    // A run that ends the job with an error line stops at the end form instead of its report.
    return readUntil([this](const JobEvent& e) {
      if (e.kind == JobEvent::line && !e.text.empty() && error.empty()) error = e.text;
      return e.isRunReport() || e.kind == JobEvent::sessionEnd;
    });
  }
  if (n == -2) return readUntil([](const JobEvent& e) { return e.kind == JobEvent::parameters; });
  if (n == -1) {
    // Both the end form and the kernel's close are required before true.
    const bool ended = readUntil([this](const JobEvent& e) {
      if (e.kind == JobEvent::line && !e.text.empty() && error.empty()) error = e.text;
      return e.kind == JobEvent::sessionEnd;
    });
    // The kernel closes the job connection once the session has left its active list: after the
    // close, requests such as GetOutFiles find the session inactive.
    return ended && conn->readUntilClosed().has_value();
  }
  return true;
}

std::optional<std::vector<std::string>> CJobClient::fetchOutputFiles(const fs::path& folder) {
  // The reply is pairs of a name line and a SizedBlock until "###END". A block with an unusable
  // name is still read so the next name lines up, then dropped.
  std::unique_ptr<CClientConnection> c = request('8');
  if (!c) return std::nullopt;
  std::vector<std::string> names;
  std::error_code ec;
  // A failure here is ignored; writing into a missing folder then fails and returns none.
  fs::create_directories(folder, ec);
  for (;;) {
    std::optional<std::string> name = c->readLine();
    if (!name) return std::nullopt;
    if (*name == "###END") return names;
    std::optional<std::string> bytes = c->readBlock();
    if (!bytes) return std::nullopt;
    if (!isSafeFileName(*name)) continue;  // a name from the wire never leaves the folder
    // An existing file of the same name is overwritten.
    std::ofstream out(folder / *name, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) return std::nullopt;
    names.push_back(*name);
  }
}
