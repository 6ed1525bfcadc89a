// The device sweeps on the main thread while the loading worker makes and takes apart
// holders (a model's vertex buffers, textures and effects): a sweep reaches only holders
// that are whole, never one whose constructor or destructor runs on the other thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zorn/resource_holder.h"

namespace {

// Far above what any step here takes on a loaded machine.
constexpr std::chrono::seconds kBound{60};

// Where a holder's thread stops until the test lets it go.
class Gate {
 public:
  void Stop() {
    m_reached = true;
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!m_open && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool WaitUntilReached() {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!m_reached && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_reached;
  }
  void Open() { m_open = true; }

 private:
  std::atomic<bool> m_reached{false};
  std::atomic<bool> m_open{false};
};

// What the sweeps did to the holder, in order.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> taken;
    taken.swap(m_events);
    return taken;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

enum class Stop { kInConstructor, kInDestructor };

// A holder that stops in its constructor or in its destructor (before its release).
class Held : public zorn::resource_holder {
 public:
  Held(Gate& gate, Events& events, Stop stop) : m_gate(gate), m_events(events), m_stop(stop) {
    if (m_stop == Stop::kInConstructor) m_gate.Stop();
  }
  ~Held() override {
    if (m_stop == Stop::kInDestructor) m_gate.Stop();
    release();
  }
  void destroy_device() override { m_events.Add("destroy"); }
  void create_device() override { m_events.Add("create"); }
  bool recreate_on_reset() override { return true; }

 private:
  Gate& m_gate;
  Events& m_events;
  const Stop m_stop;
};

TEST(ResourceHolderThreadTest, SweepsLeaveAHolderBeingMadeOrTakenApartOnTheWorker) {
  const struct {
    const char* name;
    Stop stop;
  } cases[] = {
      {"stopped in its constructor", Stop::kInConstructor},
      {"stopped in its destructor", Stop::kInDestructor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    Events events;
    std::thread worker([&] { zorn::listed<Held> held(gate, events, c.stop); });
    ASSERT_TRUE(gate.WaitUntilReached());
    // The sweeps of a lost and reset device, answered while the worker stays stopped.
    std::future<void> swept = std::async(std::launch::async, [] {
      zorn::resource_holder::release_all();
      zorn::resource_holder::recreate_all();
    });
    const bool answered = swept.wait_for(kBound) == std::future_status::ready;
    const std::vector<std::string> duringTheStop = events.Taken();
    gate.Open();
    worker.join();
    swept.wait();
    EXPECT_TRUE(answered) << "the sweeps waited for the worker";
    EXPECT_EQ(duringTheStop, std::vector<std::string>()) << "the sweeps reached the holder";
    // Its own release at its end, whole while it lived on the worker.
    EXPECT_EQ(events.Taken(), std::vector<std::string>{"destroy"});
  }
}

}  // namespace
