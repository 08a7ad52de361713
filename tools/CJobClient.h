// A fitting job driven as a front end drives it: the input script, "RF" answers from a folder,
// iteration commands, the end of the job, the refined script and the output files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CClientConnection.h"

// One unit of what a job connection carries.
struct JobEvent {
  enum Kind {
    line,           // a text line outside every block ("OK", "IFP", an error line, ...)
    progress,       // "<Varn>" ... "</Varn>": the lines between the tags
    parameters,     // a ParameterBlock
    sessionOutput,  // the output form of the SessionBlock: text holds the result text
    sessionEnd,     // the end form of the SessionBlock
  };
  Kind kind = line;
  std::vector<std::string> lines;
  std::vector<ClientParameter> params;
  std::string text;

  // The value line after the first "<TAG>" line of a progress block, or none.
  std::optional<std::string> value(const std::string& tag) const;
  // A progress block that is just the session's "<WSS>" report (after a run or a re-attach).
  bool isRunReport() const;
};

struct JobLogin {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  std::string user;
  std::string password;
  std::string session;
};

class CJobClient {
public:
  explicit CJobClient(JobLogin login);

  // NewSession: true after "OK"; otherwise reply() holds the kernel's refusal.
  bool open();
  // ContinueSession on a new connection: true after "OK" (the kernel may still close it when the
  // session has a client).
  bool reattach();
  // The KeywordLine, then the input: on "RIF" the script; on "IFP" "UPD" and the script, or
  // "NOUPD" when script is none (storedScript() then holds what the kernel sent back). Data
  // files the kernel asks for with "RF" are answered from dataFolder until "OK" or an error.
  // true when the parse ended with "OK"; the first report and ParameterBlock are read too.
  bool sendScript(const std::optional<std::string>& script, const std::filesystem::path& dataFolder);
  // One job command; for counts >= 0 the events until the run's report, for -2 the
  // ParameterBlock; for -1 everything until the end form. A job that ends with an error line
  // stops a run's read at the end form; errorLine() then holds the line.
  bool command(int n);
  // Reads one event, answering "RF" requests; none when the connection ended or timed out.
  std::optional<JobEvent> next();
  // Drops the job connection without ending the job.
  void dropConnection();
  CClientConnection* connection() { return conn.get(); }

  // GetOutFiles into folder: the names of the files written; none when the request failed.
  std::optional<std::vector<std::string>> fetchOutputFiles(const std::filesystem::path& folder);

  const std::string& reply() const { return lastReply; }
  const std::string& keywordLine() const { return keywords; }
  const std::string& storedScript() const { return stored; }
  // Every event read so far, in order.
  const std::vector<JobEvent>& events() const { return history; }
  // The events of the last command (or of the parse for sendScript).
  const std::vector<JobEvent>& lastEvents() const { return recent; }
  // The last ParameterBlock, the result text of the output SessionBlock, the error line.
  const std::vector<ClientParameter>& parameters() const { return lastParameters; }
  const std::string& result() const { return resultText; }
  const std::string& errorLine() const { return error; }
  bool ended() const { return endSeen; }

  // Called for every event as it arrives (progress printing).
  std::function<void(const JobEvent&)> onEvent;

private:
  std::unique_ptr<CClientConnection> request(char code);
  bool answerFileRequest(const std::string& name);
  std::optional<JobEvent> readEvent();
  // Reads events into recent until stop says so; false when the connection ended first.
  bool readUntil(const std::function<bool(const JobEvent&)>& stop);

  JobLogin login;
  std::unique_ptr<CClientConnection> conn;
  std::filesystem::path dataFolder;
  std::string lastReply, keywords, stored, resultText, error;
  std::vector<JobEvent> history, recent;
  std::vector<ClientParameter> lastParameters;
  bool endSeen = false;
};

// True when name is one file name that stays inside the folder it is saved to.
bool isSafeFileName(const std::string& name);
// The whole file, or nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
