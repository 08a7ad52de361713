// Many clients at once against the real kernel, and what each request leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "CKernelProcess.h"

namespace {

constexpr int kClients = 50;

TEST(ServerConcurrency, FiftyClientsListingSessionsAtOnceAreAllAnswered) {
  CKernelProcess kernel;
  std::filesystem::create_directories(kernel.folder() / "sessions" / "alice" / "s1");
  ASSERT_TRUE(kernel.start()) << kernel.console();
  // All connections are open and all requests sent before any reply is read.
  std::vector<std::unique_ptr<CClientConnection>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(kernel.request('2'));
    ASSERT_TRUE(clients.back()) << "client " << i;
  }
  const std::vector<std::string> expected{"OK", "<SESSIONS>", "s1", "</SESSIONS>"};
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    std::vector<std::string> got;
    while (auto line = clients[i]->readLine()) got.push_back(*line);
    EXPECT_EQ(got, expected);
  }
}

TEST(ServerConcurrency, RequestsLeaveNoThreadOrDescriptorBehind) {
  CKernelProcess kernel;
  ASSERT_TRUE(kernel.start()) << kernel.console();
  // A first request settles what the process keeps for good (e.g. thread-local set-up).
  kernel.request('2')->readUntilClosed();
  const int descriptors = kernel.openDescriptors();
  const int threads = kernel.threadCount();
  for (int i = 0; i < kClients; ++i) {
    for (char code : {'2', '1', '7', 'A'}) {
      auto c = kernel.request(code);
      ASSERT_TRUE(c);
      if (code == '1' || code == '7') c->writeLine("s");
      c->readUntilClosed();
    }
  }
  // Handler threads end just after their connection; give the last ones a moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((kernel.openDescriptors() > descriptors || kernel.threadCount() > threads) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(kernel.openDescriptors(), descriptors);
  EXPECT_LE(kernel.threadCount(), threads);
}

TEST(ServerConcurrency, SilentConnectionsHoldNoHandlerAndAreClosedAfterTheirTime) {
  CKernelProcess kernel;
  ASSERT_TRUE(kernel.start()) << kernel.console();
  const int threads = kernel.threadCount();
  const int descriptors = kernel.openDescriptors();
  kernel.request('2')->readUntilClosed();
  // The first request's handler is gone once the thread count is back, its connection (closed by
  // the accept loop after the client's close, so maybe after the thread) once the descriptor
  // count is back.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((kernel.threadCount() > threads || kernel.openDescriptors() > descriptors) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // More connections that never say a word than there are request handlers (64).
  constexpr int kSilent = 80;
  std::vector<std::unique_ptr<CClientConnection>> silent;
  for (int i = 0; i < kSilent; ++i) {
    silent.push_back(kernel.connect());
    ASSERT_TRUE(silent.back()) << "connection " << i;
  }
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kernel.openDescriptors() < descriptors + kSilent && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(kernel.openDescriptors(), descriptors + kSilent);
  EXPECT_LE(kernel.threadCount(), threads);
  // A normal request is served at once, not after the silent ones.
  auto c = kernel.request('2');
  ASSERT_TRUE(c);
  c->setTimeoutMs(5000);
  EXPECT_EQ(c->readLine().value_or("<none>"), "OK");
  // The silent ones are closed when their 10 s are over (the client limit is only generous).
  for (auto& s : silent) {
    s->setTimeoutMs(30000);
    EXPECT_TRUE(s->closedByPeer());
  }
}

}  // namespace
