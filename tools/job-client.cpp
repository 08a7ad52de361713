// job-client: runs one fitting job on a Varn2 kernel from the command line.
//   job-client --port P --user U --session S [--script FILE] [--data DIR] [--iterations N[,N...]]
//              [--out DIR] [--host H] [--password-file FILE]
// The password comes from --password-file or the environment variable VARN_PASSWORD, never from
// the command line (other users of the machine can read that).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CJobClient.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: job-client --port P --user U --session S [--script FILE] [--data DIR]\n"
    "                  [--iterations N[,N...]] [--out DIR] [--host H] [--password-file FILE]\n"
    "The password is read from --password-file or from VARN_PASSWORD.\n";

// Without --iterations one run of 20 is requested; an empty data path is filled in after parsing.
struct Options {
  JobLogin login;
  std::optional<fs::path> script;
  fs::path data;
  std::vector<int> iterations{20};
  fs::path out = ".";
};

// Every option takes a value, so a flag given last without one is an error. A repeated option
// overwrites the earlier value. A non-numeric port reads as 0 through atoi and so fails the check
// below.
bool parseOptions(int argc, char** argv, Options& o, std::string& problem) {
  std::optional<fs::path> passwordFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      problem = "missing value after " + a;
      return false;
    }
    const std::string v = argv[++i];
    if (a == "--host") o.login.host = v;
    else if (a == "--port") o.login.port = static_cast<unsigned short>(std::atoi(v.c_str()));
    else if (a == "--user") o.login.user = v;
    else if (a == "--session") o.login.session = v;
    else if (a == "--password-file") passwordFile = v;
    else if (a == "--script") o.script = v;
    else if (a == "--data") o.data = v;
    else if (a == "--out") o.out = v;
    else if (a == "--iterations") {
      o.iterations.clear();
      std::stringstream list(v);
      // "5,10" gives two runs, 5 then 10; an empty item, as in "5,,10", becomes 0, and "-2" asks
      // for a ParameterBlock.
      for (std::string item; std::getline(list, item, ',');) o.iterations.push_back(std::atoi(item.c_str()));
    } else {
      problem = "unknown option " + a;
      return false;
    }
  }
  if (passwordFile) {
    std::optional<std::string> text = readWholeFile(*passwordFile);
    if (!text) {
      problem = "cannot read " + passwordFile->string();
      return false;
    }
    // Only the first line is used, so "secret\r\n" gives "secret". A password file takes
    // precedence over VARN_PASSWORD.
    o.login.password = text->substr(0, text->find_first_of("\r\n"));
  } else if (const char* env = std::getenv("VARN_PASSWORD")) {
    o.login.password = env;
  }
  if (o.login.port == 0 || o.login.user.empty() || o.login.session.empty() || o.login.password.empty()) {
    problem = "port, user, session and password are needed";
    return false;
  }
  // Data files default to the script's folder; a bare script name has an empty parent, so the
  // second line falls back to ".".
  if (o.data.empty()) o.data = o.script ? o.script->parent_path() : fs::path(".");
  if (o.data.empty()) o.data = ".";
  return true;
}

// Runs for every event through onEvent; the iteration line is printed only when <TOTITER>,
// <LAMBDA> and <WSS> are all present.
void printEvent(const JobEvent& e) {
  if (e.kind == JobEvent::progress) {
    if (auto err = e.value("<ERR>")) std::cerr << "kernel: " << *err << '\n';
    if (auto mesg = e.value("<MESG>")) std::cerr << "kernel: " << *mesg << '\n';
    auto iter = e.value("<TOTITER>");
    auto lambda = e.value("<LAMBDA>");
    auto wss = e.value("<WSS>");
    if (iter && lambda && wss) std::cerr << "iteration " << *iter << ": wss " << *wss << ", lambda " << *lambda << '\n';
  } else if (e.kind == JobEvent::line && !e.text.empty() && e.text != "OK") {
    std::cerr << "kernel: " << e.text << '\n';
  }
}

}  // namespace

// Exit code 2 means bad arguments, 1 a failure or an error line from the kernel, 0 success.
int main(int argc, char** argv) {
  Options o;
  std::string problem;
  if (!parseOptions(argc, argv, o, problem)) {
    std::cerr << "job-client: " << problem << '\n' << kUsage;
    return 2;
  }
  std::optional<std::string> script;
  if (o.script) {
    script = readWholeFile(*o.script);
    if (!script) {
      std::cerr << "job-client: cannot read " << o.script->string() << '\n';
      return 1;
    }
  }

  CJobClient job(o.login);
  job.onEvent = printEvent;
  if (!job.open()) {
    std::cerr << "job-client: " << job.reply() << '\n';
    return 1;
  }
  // With no script the kernel's stored script is kept on "IFP", while "RIF" makes sendScript fail.
  if (!job.sendScript(script, o.data)) {
    std::cerr << "job-client: the kernel did not accept the script";
    if (!job.errorLine().empty()) std::cerr << ": " << job.errorLine();
    std::cerr << '\n';
    return 1;
  }
  for (int n : o.iterations) {
    // A run the kernel ends with an error line still returns true; that line reaches the exit code
    // through errorLine.
    if (!job.command(n)) {
      std::cerr << "job-client: the connection ended during the run\n";
      return 1;
    }
  }
  // -1 ends the job, and ended() confirms the end form arrived.
  if (!job.command(-1) || !job.ended()) {
    std::cerr << "job-client: the job did not end cleanly\n";
    return 1;
  }
  std::error_code ec;
  fs::create_directories(o.out, ec);
  // Session "s1" with --out res gives res/s1.refined.inp.
  const fs::path refined = o.out / (o.login.session + ".refined.inp");
  {
    std::ofstream out(refined, std::ios::binary | std::ios::trunc);
    out << job.result();
    if (!out) {
      std::cerr << "job-client: cannot write " << refined.string() << '\n';
      return 1;
    }
  }
  // Fetched on a new connection, after the job connection has closed.
  std::optional<std::vector<std::string>> files = job.fetchOutputFiles(o.out);
  if (!files) {
    std::cerr << "job-client: cannot fetch the output files: " << job.reply() << '\n';
    return 1;
  }
  std::cout << job.result();
  if (!job.result().empty() && job.result().back() != '\n') std::cout << '\n';
  std::cerr << "refined script: " << refined.string() << '\n';
  for (const std::string& f : *files) std::cerr << "output file: " << (o.out / f).string() << '\n';
  // An error line from the kernel gives 1 even though the refined script and output files were
  // written.
  return job.errorLine().empty() ? 0 : 1;
}
