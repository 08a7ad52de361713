// The active-session map: one registration per key under contention, and a session that a
// request still holds outlives its removal from the map.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "server/ActiveSessions.h"

namespace {

// A stand-in owner: the aliasing constructor lets the map hold shared ownership of an int while
// it sees a CSession pointer that is never dereferenced.
std::shared_ptr<CSession> fakeSession(const std::shared_ptr<int>& owner) {
  return std::shared_ptr<CSession>(owner, reinterpret_cast<CSession*>(owner.get()));
}

TEST(ServerActiveSessions, OneOfManyConcurrentRegistrationsOfAKeyWins) {
  CActiveSessions map;
  constexpr int kThreads = 16;
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      if (map.registerSession("alice\\s", fakeSession(std::make_shared<int>(0))) == 0) ++winners;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_TRUE(map.contains("alice\\s"));
}

TEST(ServerActiveSessions, AHeldSessionOutlivesItsRemoval) {
  CActiveSessions map;
  auto owner = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owner;
  ASSERT_EQ(map.registerSession("alice\\s", fakeSession(owner)), 0);
  owner.reset();
  std::shared_ptr<CSession> held = map.find("alice\\s");  // a DataRequest's lookup
  map.unregisterSession("alice\\s");                      // the job's own thread ends it
  EXPECT_FALSE(map.contains("alice\\s"));
  EXPECT_EQ(map.find("alice\\s"), nullptr);
  EXPECT_FALSE(watch.expired());  // still alive for the request that holds it
  held.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
