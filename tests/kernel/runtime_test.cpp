// The kernel's runtime layer: names, paths, folder removal, elapsed times, semaphores, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/CSemaphore.h"
#include "runtime/CThread.h"
#include "runtime/Console.h"
#include "runtime/Elapsed.h"
#include "runtime/Paths.h"
#include "runtime/PlainName.h"
#include "runtime/Priority.h"
#include "runtime/SocketErrors.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes CR, LF and NUL bytes unchanged. The temporary stream is flushed and closed at
// the end of the statement.
void writeText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

// Each row is checked against both functions, so pathInside must return a path exactly when the
// name is plain.
TEST(PlainName, AcceptsOnlySingleComponents) {
  struct Row { const char* name; std::string text; bool plain; };
  // Inner dots and blanks are allowed, and "..." counts as a name. Empty, "." and "..", either
  // separator, and the control bytes newline, tab, NUL and DEL (0x7f) are refused.
  const Row rows[] = {
      {"ordinary", "alice", true},
      {"dots inside", "data.v2.xy", true},
      {"blank inside", "my session", true},
      {"three dots are a name", "...", true},
      {"empty", "", false},
      {"dot", ".", false},
      {"dot dot", "..", false},
      {"slash", "a/b", false},
      {"leading slash", "/etc", false},
      {"backslash", "a\\b", false},
      {"parent by backslash", "..\\x", false},
      {"newline", "a\nb", false},
      {"tab", "a\tb", false},
      {"NUL byte", std::string("a\0b", 3), false},
      {"DEL", "a\x7f", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isPlainName(r.text), r.plain);
    EXPECT_EQ(pathInside("./sessions", r.text).has_value(), r.plain);
  }
  // The folder and the name are joined with one slash, and a trailing slash on the folder is not
  // doubled.
  EXPECT_EQ(pathInside("./sessions", "bob").value(), "./sessions/bob");
  EXPECT_EQ(pathInside("./sessions/", "bob").value(), "./sessions/bob");
}

TEST(PlainName, FileNamesMustBeWritableAndNoWriterTemporary) {
  struct Row { const char* name; std::string text; bool writable; };
  // 239 = 255 − 16, so a name of 239 bytes is accepted and one of 240 is refused.
  const Row rows[] = {
      {"ordinary", "d.txt", true},
      {"not plain", "../d.txt", false},
      // 255 bytes a file name may have, less the 16 of the atomic writer's temporary suffix.
      {"the longest name", std::string(239, 'n'), true},
      {"one byte longer", std::string(240, 'n'), false},
      {"longer than a file name may be", std::string(256, 'n'), false},
      {"the atomic writer's temporary", "d.txt.varn-tmp-Q7xk2P", false},
      {"a user's name of the old temporary form", "d.txt.Q7xk2P", true},
      {"the marker without its six characters", "d.txt.varn-tmp-", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isWritableName(r.text), r.writable);
    // fileInside must succeed exactly for the names isWritableName accepts.
    EXPECT_EQ(fileInside("./sessions/u/s", r.text).has_value(), r.writable);
  }
  // Folder names keep the whole length of a file-system name.
  EXPECT_TRUE(isPlainName(std::string(255, 'u')));
}

TEST(PathHelpers, SplitOnEitherSeparator) {
  struct Row { const char* name; const char* path; const char* file; const char* dir; const char* ext; };
  // The extension is taken after the last dot of the file part: "data." gives an empty extension
  // that is not null, while a name with no dot gives null. A dot in a folder name is not counted.
  const Row rows[] = {
      {"slashes", "a/b/c.txt", "c.txt", "a/b", "txt"},
      {"backslashes", "a\\b\\c.txt", "c.txt", "a\\b", "txt"},
      {"mixed", ".\\sessions/bob\\in.inp", "in.inp", ".\\sessions/bob", "inp"},
      {"no folder", "c.txt", "c.txt", "", "txt"},
      {"root", "/c", "c", "/", nullptr},
      {"trailing separator", "a/b/", "", "a/b", nullptr},
      {"two dots take the last", "data.v2.xye", "data.v2.xye", "", "xye"},
      {"no dot", "data", "data", "", nullptr},
      {"dot only in a folder", "./sessions/data", "data", "./sessions", nullptr},
      {"ends in a dot", "data.", "data.", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(getFileName(r.path), r.file);
    EXPECT_EQ(getDirectory(r.path), r.dir);
    // fileExtension takes a non-const char*, so it is given a writable copy of the path.
    std::string copy = r.path;
    const char* ext = fileExtension(copy.data());
    if (r.ext) {
      ASSERT_NE(ext, nullptr);
      EXPECT_STREQ(ext, r.ext);
    } else {
      EXPECT_EQ(ext, nullptr);
    }
  }
}

TEST(PathHelpers, ReadFileKeepsEveryByte) {
  ScratchFolder tmp{"varn_runtime"};
  // 14 bytes: "one\r\n" is 5, "two" 3, the NUL 1 and "three" 5. The explicit length keeps the
  // bytes after the NUL.
  const std::string bytes("one\r\ntwo\0three", 14);
  writeText(tmp.path() / "f.bin", bytes);
  const auto text = readFile((tmp.path() / "f.bin").c_str());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, bytes);
  EXPECT_EQ(text->c_str()[text->size()], '\0');
  // A missing file, a folder and a null path each give no value.
  EXPECT_FALSE(readFile((tmp.path() / "missing").c_str()).has_value());
  EXPECT_FALSE(readFile(tmp.path().c_str()).has_value());
  EXPECT_FALSE(readFile(nullptr).has_value());
}

TEST(RemoveTree, DeletesTreesAndNeverFollowsLinks) {
  ScratchFolder tmp{"varn_runtime"};
  const fs::path outside = tmp.path() / "outside";
  fs::create_directories(outside);
  writeText(outside / "keep.txt", "keep");

  const fs::path tree = tmp.path() / "tree";
  fs::create_directories(tree / "sub" / "deeper");
  writeText(tree / "a.txt", "a");
  writeText(tree / "sub" / "b.txt", "b");
  writeText(tree / "sub" / "deeper" / "c.txt", "c");
  // Links inside the tree point outside it, to a folder and to a file; deleting the tree must
  // remove the links and leave their targets.
  fs::create_directory_symlink(outside, tree / "link_to_outside");
  fs::create_symlink(outside / "keep.txt", tree / "sub" / "file_link");

  EXPECT_FALSE(removeTree(tree.c_str()));  // false is success
  // symlink_status also counts a leftover dangling link as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a link was followed";

  struct Row { const char* name; fs::path path; };
  writeText(tmp.path() / "plain.txt", "x");
  // For removeTree true means failure, so each of these paths must make it report failure.
  const Row failures[] = {
      {"missing folder", tmp.path() / "nothing"},
      {"a file, not a folder", tmp.path() / "plain.txt"},
      {"a link to a folder is not walked", tmp.path() / "dirlink"},
  };
  // The link is made after the rows only name it and before the loop uses it, so the third row
  // finds it in place.
  fs::create_directory_symlink(outside, tmp.path() / "dirlink");
  for (const Row& r : failures) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(removeTree(r.path.c_str()));
  }
  // Walking into the folder link would have deleted this file.
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}


TEST(RemoveTree, StopsAtTheFirstFailure) {
  ScratchFolder tmp{"varn_runtime"};
  const fs::path tree = tmp.path() / "tree";
  // The expectations rely on the entries being visited in byte order: a.txt first, then b_locked,
  // then c.txt.
  fs::create_directories(tree / "b_locked");
  writeText(tree / "a.txt", "a");
  writeText(tree / "b_locked" / "x.txt", "x");
  writeText(tree / "c.txt", "c");
  // The seam fails the deletion of x.txt whoever runs the test (root ignores permissions).
  ::setenv(kRefuseRemoveVariable, "x.txt", 1);
  // The variable is cleared straight after the call and before any check, so later tests in this
  // process do not see it.
  const bool failed = removeTree(tree.c_str());
  ::unsetenv(kRefuseRemoveVariable);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(fs::exists(tree / "a.txt")) << "entries before the failure are gone";
  EXPECT_TRUE(fs::exists(tree / "b_locked" / "x.txt"));
  EXPECT_TRUE(fs::exists(tree / "c.txt")) << "entries after the failure stay";
}

TEST(PrintElapsed, SplitsMillisecondsIntoClockFields) {
  struct Row { const char* name; std::uint64_t earlier, later; const char* text; };
  // 1 h 2 min 3 s 4 ms = 3600000 + 120000 + 3000 + 4 ms
  const Row rows[] = {
      {"hours to milliseconds", 1000, 1000 + 3723004, "fit: 1:02:03:004"},
      {"zero", 5, 5, "fit: 0:00:00:000"},
      {"just under a minute", 0, 59999, "fit: 0:00:59:999"},
      {"more than a day of hours", 0, 100ull * 3600000, "fit: 100:00:00:000"},
      {"clock wrapped", UINT64_MAX - 1, 3, "fit: 0:00:00:005"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(formatElapsed(r.earlier, r.later, "fit"), r.text);
  }
  testing::internal::CaptureStdout();
  // printElapsed writes the same text as formatElapsed and adds a newline.
  printElapsed(0, 3723004, "Total");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Total: 1:02:03:004\n");
}

TEST(SocketErrors, TextsByErrno) {
  EXPECT_STREQ(socketErrorText(EADDRINUSE), "The specified address is already in use.\n");
  EXPECT_STREQ(socketErrorText(ECONNREFUSED), "The attempt to connect was forcefully rejected.\n");
  // Error code 0 has no text of its own, so it gets the generic one.
  EXPECT_STREQ(socketErrorText(0), "Unknown error.\n");
  EXPECT_STREQ(resolverErrorText(EAI_NONAME), "Authoritative Answer Host not found.\n");
}

TEST(Semaphore, NamedOnesShareTheirCount) {
  CSemaphore first;
  CSemaphore second;
  // The first open creates the semaphore with one count. The second open attaches to it, so both
  // handles share that count.
  ASSERT_EQ(first.open("shared-count", 1), 0);
  ASSERT_EQ(second.open("shared-count", 0), 0);  // exists already: the initial count is not used
  EXPECT_TRUE(second.waitFor(0));
  EXPECT_FALSE(first.waitFor(0)) << "the one count was taken through the other handle";
  EXPECT_TRUE(first.release());
  // A release is refused once the count is back at its maximum of 1.
  EXPECT_FALSE(second.release()) << "the maximum count is 1";

  first.close();
  second.close();
  CSemaphore fresh;
  fresh.open("shared-count", 0);
  // Once both handles are closed, the name opens a new semaphore with the count it is given here,
  // 0.
  EXPECT_FALSE(fresh.waitFor(0)) << "the last close ended the old semaphore";

  CSemaphore unnamedA;
  CSemaphore unnamedB;
  unnamedA.open(nullptr, 1);
  unnamedB.open("", 0);
  // A null name and an empty name both give unnamed semaphores, so B's count of 0 is its own.
  EXPECT_FALSE(unnamedB.waitFor(0)) << "unnamed semaphores are never shared";
  CSemaphore closed;
  // Waiting on a semaphore that was never opened returns false at once.
  EXPECT_FALSE(closed.wait());
}

TEST(Semaphore, ScopedLocksExcludeEachOtherAcrossHandles) {
  constexpr int kThreads = 8;
  // 8 threads × 2000 rounds: counter must end at 16000 if no increment was lost.
  constexpr int kRounds = 2000;
  long counter = 0;  // deliberately unguarded except by the semaphore
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      CSemaphore mine;  // each thread opens the name itself, as the kernel's threads do
      mine.open("mgrMutex-test", 1);
      for (int i = 0; i < kRounds; ++i) {
        CSemaphoreLock lock(mine);
        ASSERT_TRUE(lock.isLocked());
        const int now = ++inside;
        int seen = mostInside.load();
        // Raises mostInside to now unless it is already at least now. On a failed exchange,
        // compare_exchange_weak reloads seen, and the loop tries again.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        ++counter;
        --inside;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  // A peak of 1 means no two threads ever held the lock at the same time.
  EXPECT_EQ(mostInside.load(), 1);
}

TEST(Semaphore, LockOnAClosedSemaphoreReleasesNothing) {
  CSemaphore closed;
  {
    CSemaphoreLock lock(closed);
    // A lock on a closed semaphore reports that it is not held, and its destructor then has
    // nothing to release.
    EXPECT_FALSE(lock.isLocked());
  }
  CSemaphore sem;
  sem.open(nullptr, 1);
  { CSemaphoreLock lock(sem); }
  // The scoped lock took the one count and gave it back, so exactly one wait can succeed now.
  EXPECT_TRUE(sem.waitFor(0));
  EXPECT_FALSE(sem.waitFor(0)) << "one release per successful wait";
}

namespace {

// Records its priority and end; deleted by its own thread after run().
class ProbeThread : public CThread {
public:
  ProbeThread(int priority, std::promise<std::string>& result, std::atomic<bool>& destroyed)
      : priority(priority), result(result), destroyed(destroyed) {}
  ~ProbeThread() override { destroyed = true; }

protected:
  // Sets the priority from inside the new thread, then reads back that thread's own nice value
  // through its thread id.
  void run() override {
    std::string text;
    try {
      setPriority(priority);
      text = "nice " + std::to_string(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
    } catch (const CThreadException& e) {
      text = e.getText();
    }
    // The result is sent before run() returns, so the object may be deleted right after the
    // waiting test reads it.
    result.set_value(text);
  }

private:
  int priority;
  std::promise<std::string>& result;
  std::atomic<bool>& destroyed;
};

std::string runProbe(int priority, std::atomic<bool>& destroyed) {
  std::promise<std::string> result;
  auto future = result.get_future();
  (new ProbeThread(priority, result, destroyed))->start();
  std::string text = future.get();
  // Polls for the destructor for at most 500 × 2 ms = 1 s.
  for (int i = 0; i < 500 && !destroyed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return text;
}

}  // namespace

TEST(Thread, RunsSetsItsPriorityAndDeletesItself) {
  struct Row { const char* name; int priority; int niceOffset; const char* error; };
  // Offsets are ours (below normal +5, lowest +10, idle +19 nice steps); lowering needs no
  // privilege, so these rows hold for any user.
  const Row rows[] = {
      {"normal", ThreadPriority::kNormal, 0, nullptr},
      {"below normal", ThreadPriority::kBelowNormal, 5, nullptr},
      {"lowest", ThreadPriority::kLowest, 10, nullptr},
      {"idle", ThreadPriority::kIdle, 19, nullptr},
      {"not a priority code", 7, 0, "SetThreadPriority"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::atomic<bool> destroyed{false};
    const std::string text = runProbe(r.priority, destroyed);
    if (r.error) {
      EXPECT_EQ(text, r.error);
    } else {
      // Nice values stop at 19, so a process at nice 15 with the idle offset of 19 expects 19, not
      // 34.
      EXPECT_EQ(text, "nice " + std::to_string(std::min(processNice() + r.niceOffset, 19)));
    }
    EXPECT_TRUE(destroyed) << "the thread deletes its object when run() ends";
  }
}

TEST(Thread, PriorityBeforeStartIsRefused) {
  std::promise<std::string> unused;
  std::atomic<bool> destroyed{false};
  // Never started, so setPriority has no thread to act on and throws.
  ProbeThread never(0, unused, destroyed);
  try {
    never.setPriority(ThreadPriority::kNormal);
    FAIL() << "expected CThreadException";
  } catch (const CThreadException& e) {
    EXPECT_STREQ(e.getText(), "Thread handle = NULL");
  }
}

TEST(ProcessPriority, AcceptsTheSixClassesOnly) {
  const int before = processNice();
  for (int code : {-1, 6, 9}) {
    SCOPED_TRACE(code);
    // -1, 6 and 9 are outside the six classes: each is refused and the nice value stays the same.
    EXPECT_EQ(setProcessPriority(code), -1);
    EXPECT_EQ(processNice(), before);
  }
  EXPECT_EQ(setProcessPriority(1), 0);  // below normal is nice 10
  // Raising the nice value needs no privilege, but lowering it does: a process already at nice 15
  // stays at 15, while root always gets 10.
  const int actual = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  // Running at a nice above 10 already, an unprivileged user may not raise it: not an error.
  EXPECT_EQ(actual, geteuid() == 0 ? 10 : std::max(10, before));
}

TEST(Console, KeyWaitNeverBlocksWithoutATerminal) {
  // A pipe whose writer stays open: a plain read would wait forever.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedStdin = dup(STDIN_FILENO);
  ASSERT_GE(dup2(pipeEnds[0], STDIN_FILENO), 0);
  // Reading this pipe would wait forever, so the test passes only if waitForKey returns without
  // reading.
  waitForKey();
  // Standard input is restored before the pipe ends are closed.
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(Console, KeyWaitTakesOneKeyFromATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Writes a whole line through the master side, which the terminal side then delivers as input.
  ASSERT_EQ(write(master, "xy\n", 3), 3);
  const int savedStdin = dup(STDIN_FILENO);
  ASSERT_GE(dup2(terminal, STDIN_FILENO), 0);
  waitForKey();
  char rest[8] = {};
  // The terminal is in line mode, so this read gets whatever of the line waitForKey did not take.
  const ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  close(terminal);
  close(master);
  // The terminal is in line mode, so the whole line arrives; the wait took its first byte only.
  EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), "y\n");
}
