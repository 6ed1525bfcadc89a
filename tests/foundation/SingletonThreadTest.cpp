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

// A service that does not derive from the template, as slow to make.
struct SlowPlain {
  SlowPlain() {
    ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  static std::atomic<int> made;
  int value = 9;
};
std::atomic<int> SlowPlain::made{0};

// A service whose making asks for another one, slow to make, that other threads ask for alone.
class InnerService : public Singleton<InnerService> {
 public:
  InnerService() {
    ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  static std::atomic<int> made;
};
std::atomic<int> InnerService::made{0};

class OuterService : public Singleton<OuterService> {
 public:
  OuterService() : inner(InnerService::GetInstance()) { ++made; }
  static std::atomic<int> made;
  InnerService* inner;
};
std::atomic<int> OuterService::made{0};

// Eight threads, let go together, each asking as `ask` says with its index.
template <class Ask>
void AskOnEightThreadsAtOnce(Ask ask) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int index = 0; index < 8; ++index) {
    threads.emplace_back([&go, &ask, index] {
      while (!go) std::this_thread::yield();
      ask(index);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
}

TEST(SingletonThreadTest, ServicesFirstAskedForByManyThreadsAtOnceAreMadeOnce) {
  std::vector<SlowService*> seen(8, nullptr);
  AskOnEightThreadsAtOnce([&](int index) { seen[size_t(index)] = SlowService::GetInstance(); });
  EXPECT_EQ(g_made, 1);
  for (SlowService* service : seen) {
    ASSERT_EQ(service, seen[0]);
    EXPECT_EQ(service->value, 7) << "made whole before any thread used it";
  }
  EXPECT_TRUE(SlowService::HasInstance());
  SlowService::DestroyInstance();
  EXPECT_FALSE(SlowService::HasInstance());
}

// The class's own count keeps the report of a second object for a class that does not
// derive from the template: eight first uses at once make one object and report nothing.
TEST(SingletonThreadTest, AClassNotDerivedFromTheTemplateIsMadeOnceToo) {
  cDebugOutputCapture capture;
  std::vector<SlowPlain*> seen(8, nullptr);
  AskOnEightThreadsAtOnce(
      [&](int index) { seen[size_t(index)] = Singleton<SlowPlain>::GetInstance(); });
  EXPECT_EQ(SlowPlain::made, 1);
  for (SlowPlain* service : seen) {
    ASSERT_EQ(service, seen[0]);
    EXPECT_EQ(service->value, 9);
  }
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  Singleton<SlowPlain>::DestroyInstance();
  EXPECT_FALSE(Singleton<SlowPlain>::HasInstance());
}

// Half the threads ask for the outer service, whose making asks for the inner one, and half
// for the inner one alone: each is made once, and no thread waits for ever on the other's
// making.
TEST(SingletonThreadTest, AServiceMadeWhileAnotherIsMadeIsMadeOnce) {
  cDebugOutputCapture capture;
  std::vector<InnerService*> inner(8, nullptr);
  AskOnEightThreadsAtOnce([&](int index) {
    inner[size_t(index)] =
        index % 2 == 0 ? OuterService::GetInstance()->inner : InnerService::GetInstance();
  });
  EXPECT_EQ(OuterService::made, 1);
  EXPECT_EQ(InnerService::made, 1);
  for (InnerService* service : inner) EXPECT_EQ(service, inner[0]);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  OuterService::DestroyInstance();
  InnerService::DestroyInstance();
}

}  // namespace
