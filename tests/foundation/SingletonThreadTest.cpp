// A service first asked for by several threads at once (the loading screen's worker may
// be the first to reach one): also under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/Singleton.h"

namespace {

std::atomic<int> g_made{0};

// Slow to make, so that every thread asks while the first is still making it.
class SlowService : public Singleton<SlowService> {
 public:
  SlowService() {
    ++g_made;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int value = 7;
};

TEST(SingletonThreadTest, ServicesFirstAskedForByManyThreadsAtOnceAreMadeOnce) {
  std::atomic<bool> go{false};
  std::vector<SlowService*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t index = 0; index < seen.size(); ++index) {
    threads.emplace_back([&go, &seen, index] {
      while (!go) std::this_thread::yield();
      seen[index] = SlowService::GetInstance();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(g_made, 1);
  for (SlowService* service : seen) {
    ASSERT_EQ(service, seen[0]);
    EXPECT_EQ(service->value, 7) << "made whole before any thread used it";
  }
  EXPECT_TRUE(SlowService::HasInstance());
  SlowService::DestroyInstance();
  EXPECT_FALSE(SlowService::HasInstance());
}

}  // namespace
