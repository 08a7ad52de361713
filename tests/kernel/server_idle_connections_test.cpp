// Connections that say nothing, stop half-way through their opening, or never close after their
// reply, against the real kernel: they hold no request thread, the others are served meanwhile,
// and the held ones are bounded with the oldest given up first.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CJobClient.h"
#include "CKernelProcess.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 1000;
// The kernel's bound on held connections, its time for a request opening and its wait for a
// client's close after the reply.
constexpr int kPendingBound = 1024;
constexpr auto kOpeningTime = std::chrono::seconds(10);
constexpr int kCloseWaitMs = 2000;
// The kernel's bound on request handlers running at once.
constexpr int kRequestHandlers = 64;
// The answer time for a request behind held connections: one poll pass and one handler, far
// below a second even in a loaded sanitizer build.
constexpr long long kAnswerBoundMs = 1000;
// How long a test waits for that answer at all: a kernel that fails the bound fails the test
// soon instead of at the client's default limit.
constexpr int kAnswerWaitMs = 5000;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// This process holds a thousand connections and more: its soft limit goes to the hard one.
bool allowDescriptors(rlim_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur >= needed;
}

// Waits until check() holds; false after timeoutMs.
template <class Check>
bool waitFor(Check check, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!check()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// True when the kernel has closed c already (its end-of-stream is waiting to be read).
bool alreadyClosed(CClientConnection& c) {
  c.setTimeoutMs(1);
  return c.closedByPeer();
}

class IdleConnections : public ::testing::Test {
protected:
  void SetUp() override {
    // The connections of a test, the kernel's own descriptors and the fixture's, with room.
    if (!allowDescriptors(2 * kPendingBound + 256)) GTEST_SKIP() << "too few descriptors allowed";
    fs::create_directories(scratch.path() / "plugins");
    fs::create_directories(scratch.path() / "data");
    fs::create_symlink(fs::path(VARN_PLUGIN_DIR) / "TextImport.so", scratch.path() / "plugins" / "TextImport.so");
    fs::create_symlink(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so", scratch.path() / "plugins" / "TestPoly.so");
    std::ofstream(scratch.path() / "data" / "line.xye") << "0 1 1\n1 3 1\n2 4 1\n3 8 1\n4 9 1\n";
    KernelOptions options;
    options.passwd = "alice,secret\nbob,hunter2\n";
    options.pluginDir = (scratch.path() / "plugins").string();
    kernel = std::make_unique<CKernelProcess>(options);
    fs::create_directories(kernel->folder() / "sessions" / "alice" / "s1");
    ASSERT_TRUE(kernel->start()) << kernel->console();
    // A first request settles what the process keeps for good; its handler is gone once the
    // thread count is back, its connection (closed by the accept loop after the client's close,
    // so maybe after the thread) once the descriptor count is back.
    const int threads = kernel->threadCount();
    const int descriptors = kernel->openDescriptors();
    kernel->request('2')->readUntilClosed();
    ASSERT_TRUE(waitFor(
        [&] { return kernel->threadCount() <= threads && kernel->openDescriptors() <= descriptors; }, 10000));
  }

  // count connections that send nothing, once the kernel holds them all.
  std::vector<std::unique_ptr<CClientConnection>> openSilent(int count) {
    return openSending(std::vector<std::string>(static_cast<std::size_t>(count)));
  }

  // One connection per opening, each sending its bytes and then nothing, once the kernel holds
  // them all.
  std::vector<std::unique_ptr<CClientConnection>> openSending(const std::vector<std::string>& openings) {
    const int before = kernel->openDescriptors();
    const int count = static_cast<int>(openings.size());
    std::vector<std::unique_ptr<CClientConnection>> held;
    for (int i = 0; i < count; ++i) {
      held.push_back(kernel->connect());
      EXPECT_TRUE(held.back()) << "connection " << i;
      const std::string& bytes = openings[static_cast<std::size_t>(i)];
      if (held.back() && !bytes.empty()) {
        EXPECT_TRUE(held.back()->writeRaw(bytes.data(), bytes.size()));
      }
    }
    EXPECT_TRUE(waitFor([&] { return kernel->openDescriptors() >= before + count; }, 20000))
        << "the kernel holds " << kernel->openDescriptors() << " descriptors, " << before << " before";
    return held;
  }

  // Bob's session list (he has no sessions yet), answered in full within kAnswerBoundMs.
  void expectBobsListAnsweredAtOnce() {
    const auto asked = Clock::now();
    auto list = kernel->request('2', "bob", "hunter2");
    ASSERT_TRUE(list);
    list->setTimeoutMs(kAnswerWaitMs);
    const auto lines = list->readLinesUntil("</SESSIONS>");
    EXPECT_LT(msSince(asked), kAnswerBoundMs);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"OK", "<SESSIONS>"}));
  }

  // Bob's fitting job, from its script to its end.
  void runBobsJob() {
    JobLogin login;
    login.port = kernel->port();
    login.user = "bob";
    login.password = "hunter2";
    login.session = "line";
    CJobClient job(login);
    ASSERT_TRUE(job.open()) << job.reply();
    ASSERT_TRUE(job.sendScript(std::string("par a 0\npar b 1\nloadData(\"line.xye\", TestPoly(a, b))\n"),
                               scratch.path() / "data"))
        << job.errorLine();
    ASSERT_TRUE(job.command(20));
    ASSERT_TRUE(job.command(-1));
    EXPECT_TRUE(job.ended());
    EXPECT_NE(job.result().find("Convergence"), std::string::npos) << job.result();
    job.dropConnection();
  }

  // The kernel is back to the descriptors and threads it had before a test's connections.
  void expectNothingKept(int descriptors, int threads) {
    EXPECT_TRUE(waitFor(
        [&] { return kernel->openDescriptors() <= descriptors && kernel->threadCount() <= threads; }, 20000))
        << "descriptors " << kernel->openDescriptors() << " (before " << descriptors << "), threads "
        << kernel->threadCount() << " (before " << threads << ")";
  }

  ScratchFolder scratch{"varn-idle"};
  std::unique_ptr<CKernelProcess> kernel;
};

TEST_F(IdleConnections, AThousandSilentOnesDelayNoOtherClient) {
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  auto silent = openSilent(kIdleConnections);
  // Waiting for an opening takes no thread.
  EXPECT_LE(kernel->threadCount(), threads);

  const auto asked = Clock::now();
  auto list = kernel->request('2');
  ASSERT_TRUE(list);
  const auto lines = list->readLinesUntil("</SESSIONS>");
  // The goal for a request behind a thousand silent connections (before, none was answered
  // within 30 s): one poll pass and one handler, far below a second even in a loaded sanitizer
  // build.
  EXPECT_LT(msSince(asked), kAnswerBoundMs);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"OK", "<SESSIONS>", "s1"}));

  // Another user's job runs to its end meanwhile.
  runBobsJob();

  // The silent ones go; the kernel keeps nothing of them.
  silent.clear();
  expectNothingKept(descriptors, threads);
}

TEST_F(IdleConnections, OpeningsStalledAfterTheirFirstLineHoldNoHandler) {
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  // A known user (a session code, so three lines are due) and an unknown one, then nothing.
  constexpr int kStalled = 200;
  std::vector<std::string> openings;
  for (int i = 0; i < kStalled; ++i) openings.push_back(i % 2 == 0 ? "0alice\r\n" : "2mallory\r\n");
  auto stalled = openSending(openings);
  EXPECT_LE(kernel->threadCount(), threads);

  expectBobsListAnsweredAtOnce();
  runBobsJob();

  stalled.clear();
  expectNothingKept(descriptors, threads);
}

TEST_F(IdleConnections, OpeningsThatDripAreEndedAtTheirDeadlineAndHoldNoHandler) {
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  const auto start = Clock::now();
  // As many as there are handlers: each byte would renew a time-out counted per read.
  auto dripping = openSending(std::vector<std::string>(kRequestHandlers, "2alice\r\n"));
  const auto held = Clock::now();  // every one accepted by now
  EXPECT_LE(kernel->threadCount(), threads);

  // A byte of the password line every 2.5 s, the last one well before the deadline.
  constexpr auto kDripPeriod = std::chrono::milliseconds(2500);
  constexpr int kDrips = 3;
  for (int drip = 1; drip <= kDrips; ++drip) {
    std::this_thread::sleep_until(start + drip * kDripPeriod);
    for (auto& c : dripping) ASSERT_TRUE(c->writeRaw("s", 1));
    if (drip == 1) {
      expectBobsListAnsweredAtOnce();
      // Bob's handler ends just after its reply; the dripping ones have none.
      EXPECT_TRUE(waitFor([&] { return kernel->threadCount() <= threads; }, kAnswerBoundMs));
    }
  }
  for (auto& c : dripping) ASSERT_FALSE(alreadyClosed(*c));

  // Each is answered as a failed password read and ended shortly after its deadline: one poll
  // pass and handlers that wait 1 ms for what did not come; the rest is slack for a loaded
  // sanitizer build.
  constexpr auto kEndSlack = std::chrono::seconds(2);
  for (std::size_t i = 0; i < dripping.size(); ++i) {
    SCOPED_TRACE("connection " + std::to_string(i));
    dripping[i]->setTimeoutMs(15000);
    const auto rest = dripping[i]->readUntilClosed();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, "Error receiving password or password not valid\r\n");
    EXPECT_GE(Clock::now() - start, kOpeningTime);
    EXPECT_LT(Clock::now() - held, kOpeningTime + kEndSlack);
  }
  dripping.clear();
  expectNothingKept(descriptors, threads);
}

TEST_F(IdleConnections, ASlowOpeningWithinItsTimeIsServed) {
  struct Row {
    const char* name;
    std::string opening;
    std::vector<std::string> replies;  // every line until the kernel closes
  };
  const Row rows[] = {
      {"a session list, lines ended by CR LF", "2alice\r\nsecret\r\n", {"OK", "<SESSIONS>", "s1", "</SESSIONS>"}},
      // CR drops the byte after it, whatever it is.
      {"init files, lines ended by LF and by CR with another byte", "7alice\nsecret\rxs1\n", {"OK", "###END"}},
  };
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  std::vector<std::unique_ptr<CClientConnection>> clients;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    clients.push_back(kernel->connect());
    ASSERT_TRUE(clients.back());
  }
  // One byte of each at a time, 150 ms apart: about 3 s of the 10 s an opening has.
  constexpr auto kByteGap = std::chrono::milliseconds(150);
  for (std::size_t at = 0;; ++at) {
    bool sent = false;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
      if (at >= rows[k].opening.size()) continue;
      ASSERT_TRUE(clients[k]->writeRaw(&rows[k].opening[at], 1));
      sent = true;
    }
    if (!sent) break;
    std::this_thread::sleep_for(kByteGap);
  }
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].name);
    clients[k]->setTimeoutMs(kAnswerWaitMs);
    std::vector<std::string> got;
    while (auto line = clients[k]->readLine()) got.push_back(*line);
    EXPECT_EQ(got, rows[k].replies);
    EXPECT_TRUE(clients[k]->closedByPeer());
  }
  clients.clear();
  expectNothingKept(descriptors, threads);
}

TEST_F(IdleConnections, AnsweredClientsThatNeverCloseHoldNoHandler) {
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  // As many as there are handlers, each with a whole opening of an unknown user; they read
  // their reply and the kernel's end, but never close.
  auto answered = openSending(std::vector<std::string>(kRequestHandlers, "2mallory\r\nx\r\n"));
  for (std::size_t i = 0; i < answered.size(); ++i) {
    SCOPED_TRACE("connection " + std::to_string(i));
    answered[i]->setTimeoutMs(kAnswerWaitMs);
    EXPECT_EQ(answered[i]->readLine().value_or("<none>"), "Invalid user name or password?");
    EXPECT_TRUE(answered[i]->closedByPeer());
  }
  // Waiting for their close takes no handler.
  expectBobsListAnsweredAtOnce();
  EXPECT_TRUE(waitFor([&] { return kernel->threadCount() <= threads; }, kAnswerBoundMs));
  // The kernel gives them up after its close wait although the clients hold on.
  EXPECT_TRUE(waitFor([&] { return kernel->openDescriptors() <= descriptors; }, kCloseWaitMs + kAnswerWaitMs));
  answered.clear();
  expectNothingKept(descriptors, threads);
}

// Init files of a session of several MB: a script with a long comment block, and its data.
constexpr std::size_t kLongScriptBytes = 8 * 1024 * 1024;
const char* const kInitFilesOpening = "7alice\r\nsecret\r\ns1\r\n";

// Stores a script with a long comment block as the init script of alice's session s1 in the
// kernel's folder: the script.
std::string storeLongInitScript(const fs::path& kernelFolder) {
  std::string script = "/*\n";
  for (int line = 0; script.size() < kLongScriptBytes - 64; ++line)
    script += "comment line " + std::to_string(line) + " of a long block that nobody reads\n";
  script += "*/\npar a 0\n";
  const fs::path init = kernelFolder / "sessions" / "alice" / "s1" / "init";
  fs::create_directories(init);
  std::ofstream(init / "input.inp", std::ios::binary) << script;
  return script;
}

TEST_F(IdleConnections, RepliesThatAreNeverReadHoldNoHandlerPastTheirSendDeadline) {
  const std::string script = storeLongInitScript(kernel->folder());
  std::ofstream(kernel->folder() / "sessions" / "alice" / "s1" / "init" / "line.xye") << "0 1 1\n1 3 1\n";
  const int descriptors = kernel->openDescriptors();
  const int threads = kernel->threadCount();
  const long long residentBefore = kernel->residentKb();

  // As many as there are handlers ask for the init files and read nothing: every handler
  // starts its reply and is blocked in it within moments.
  auto unread = openSending(std::vector<std::string>(kRequestHandlers, kInitFilesOpening));
  ASSERT_TRUE(waitFor([&] { return kernel->threadCount() >= threads + kRequestHandlers; }, kAnswerWaitMs));
  const auto blocked = Clock::now();
  // A handler holds a piece of the file it sends, not the file: 64 whole copies would be 512 MB.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(kernel->residentKb() - residentBefore, static_cast<long long>(kLongScriptBytes / 1024) * 8);

  // Bob's list waits for a free handler: one comes back once a send has made no progress for
  // 10 s, while the 64 clients still hold their connections.
  constexpr auto kFreedBound = std::chrono::seconds(15);
  auto list = kernel->request('2', "bob", "hunter2");
  ASSERT_TRUE(list);
  list->setTimeoutMs(20000);
  const auto lines = list->readLinesUntil("</SESSIONS>");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"OK", "<SESSIONS>"}));
  EXPECT_LT(Clock::now() - blocked, kFreedBound);
  EXPECT_TRUE(waitFor([&] { return kernel->threadCount() <= threads; }, kAnswerWaitMs));
  EXPECT_TRUE(kernel->waitConsole("Error: the client read nothing for 10 s: connection ended", 1000))
      << kernel->console();
  runBobsJob();

  // What a client took stays taken: the reply's start, then the end of the connection before
  // the script's last byte.
  auto& first = unread.front();
  first->setTimeoutMs(kAnswerWaitMs);
  EXPECT_EQ(first->readLine().value_or("<none>"), "OK");
  EXPECT_EQ(first->readLine().value_or("<none>"), "input.inp");
  EXPECT_EQ(first->readLine().value_or("<none>"), std::to_string(script.size()));
  EXPECT_FALSE(first->readExact(script.size()).has_value());
  unread.clear();
  expectNothingKept(descriptors, threads);
}

TEST_F(IdleConnections, AReplyReadSlowlyButSteadilyArrivesWhole) {
  const std::string script = storeLongInitScript(kernel->folder());
  auto c = kernel->connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->writeRaw(kInitFilesOpening, std::strlen(kInitFilesOpening)));
  // 64 KB every 50 ms: about 6.5 s for the script, far longer than one send may wait.
  c->setTimeoutMs(kAnswerWaitMs);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  EXPECT_EQ(c->readLine().value_or("<none>"), "input.inp");
  ASSERT_EQ(c->readLine().value_or("<none>"), std::to_string(script.size()));
  constexpr std::size_t kPiece = 64 * 1024;
  std::string got;
  while (got.size() < script.size()) {
    const auto piece = c->readExact(std::min(kPiece, script.size() - got.size()));
    ASSERT_TRUE(piece) << "after " << got.size() << " bytes";
    got += *piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(got == script);
  EXPECT_EQ(c->readLine().value_or("<none>"), "###END");
  EXPECT_TRUE(c->closedByPeer());
}

TEST_F(IdleConnections, AtTheBoundTheOldestIsClosedFirst) {
  const auto first = Clock::now();
  auto held = openSilent(kPendingBound);
  // Two more: the two oldest make room, in their order.
  for (int extra = 0; extra < 2; ++extra) {
    SCOPED_TRACE("extra connection " + std::to_string(extra));
    auto more = kernel->connect();
    ASSERT_TRUE(more);
    held[extra]->setTimeoutMs(5000);
    EXPECT_TRUE(held[extra]->closedByPeer());
    for (int i = extra + 1; i < kPendingBound; ++i) ASSERT_FALSE(alreadyClosed(*held[i])) << "connection " << i;
    held.push_back(std::move(more));
  }
  // Closed before their own time ran out, so it was the bound that closed them.
  EXPECT_LT(Clock::now() - first, kOpeningTime);
  // The kernel still answers.
  held.clear();
  auto c = kernel->request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
}

TEST_F(IdleConnections, OpeningsThatStopHalfWayAreAnsweredAsBeforeAfterTheirTime) {
  struct Row {
    const char* name;
    std::string sent;
    std::string reply;  // empty: the kernel closes without a word
  };
  const Row rows[] = {
      {"nothing", "", ""},
      {"the code alone", "2", "Error receiving user name or user name not valid"},
      {"half a user line", "0ali", "Error receiving user name or user name not valid"},
      // The byte dropped after CR never comes, then neither does the password line.
      {"a user line ended by CR alone", "2alice\r", "Error receiving password or password not valid"},
      {"the priority code alone", "5", ""},
  };
  // All at once: each waits out the same time.
  std::vector<std::unique_ptr<CClientConnection>> connections;
  const auto start = Clock::now();
  for (const Row& r : rows) {
    connections.push_back(kernel->connect());
    ASSERT_TRUE(connections.back());
    if (!r.sent.empty()) connections.back()->writeRaw(r.sent.data(), r.sent.size());
  }
  // Meanwhile others are served at once.
  auto c = kernel->request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  for (std::size_t i = 0; i < connections.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    connections[i]->setTimeoutMs(30000);
    const auto rest = connections[i]->readUntilClosed();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, rows[i].reply.empty() ? "" : rows[i].reply + "\r\n");
    // The time counts from the accept, which follows the connect.
    EXPECT_GE(Clock::now() - start, kOpeningTime);
  }
}

TEST_F(IdleConnections, StartUpRaisesTheOpenFileLimitToTheHardOne) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  constexpr rlim_t kLowSoftLimit = 256;
  if (own.rlim_max <= kLowSoftLimit) GTEST_SKIP() << "the hard limit is already low";
  // A kernel started with a low soft limit (this process gets its own back at once).
  rlimit low = own;
  low.rlim_cur = kLowSoftLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  CKernelProcess second;
  const bool started = second.start();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_TRUE(started) << second.console();
  rlimit kernelLimit{};
  ASSERT_EQ(::prlimit(second.processId(), RLIMIT_NOFILE, nullptr, &kernelLimit), 0);
  EXPECT_EQ(kernelLimit.rlim_cur, own.rlim_max);
}

// CPU time (user and system) the process has used, in clock ticks.
long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after "pid (name) "
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

TEST_F(IdleConnections, OutOfDescriptorsTheKernelPausesSaysSoOnceAndRecovers) {
  // Room for a few held connections only: the rest stay queued while accepts fail.
  const rlim_t few = static_cast<rlim_t>(kernel->openDescriptors()) + 16;
  const rlimit limit{few, few};
  ASSERT_EQ(::prlimit(kernel->processId(), RLIMIT_NOFILE, &limit, nullptr), 0);
  std::vector<std::unique_ptr<CClientConnection>> silent;
  for (int i = 0; i < 64; ++i) {
    silent.push_back(kernel->connect());
    ASSERT_TRUE(silent.back()) << "connection " << i;
  }
  const std::string failure = "Error: accepting a connection failed";
  ASSERT_TRUE(kernel->waitConsole(failure)) << kernel->console();
  // A loop that retried at once would take a whole core; the pause keeps it near idle. Half a
  // core is far above what the pauses cost and far below a spin on an idle machine.
  const long long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const long long before = cpuTicks(kernel->processId());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(cpuTicks(kernel->processId()) - before, ticksPerSecond / 2);
  // Once the clients go, the kernel serves again.
  silent.clear();
  auto c = kernel->request('2');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  const std::string console = kernel->console();
  std::size_t said = 0;
  for (std::size_t at = console.find(failure); at != std::string::npos; at = console.find(failure, at + 1)) ++said;
  EXPECT_EQ(said, 1u) << console;
}

}  // namespace
