// An end taken while the caller's queue is full, and the slot its connection leaves taken
// by the next: ENet lists a connection with messages for the caller in a queue of its own,
// and an end taken early (ahead of what the caller has yet to take) must take it off that
// list before the slot is reset, or the list runs into itself when the slot is used again
// and the endpoint's thread never ends its run: every call of the caller waits for good. A
// watchdog tells that apart from a slow machine (a minute without a call returning).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/HostileGuest.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;

// Ends the test with a report when no call of the caller has returned for a minute.
class Watchdog {
 public:
  Watchdog()
      : m_thread([this] {
          long seen = -1;
          Clock::time_point since = Clock::now();
          while (!m_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_calls != seen) {
              seen = m_calls;
              since = Clock::now();
            } else if (Clock::now() - since > std::chrono::seconds(60)) {
              std::fprintf(stderr, "round %d: the caller's Poll has waited 60 s for the endpoint\n",
                           int(round));
              std::fflush(stderr);
              std::abort();
            }
          }
        }) {}
  ~Watchdog() {
    m_done = true;
    m_thread.join();
  }
  void Returned() { ++m_calls; }
  std::atomic<int> round{0};

 private:
  std::atomic<long> m_calls{0};
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// A joined stranger sends a flood of empty messages (the host's queue fills, and ENet holds
// the rest handed over), then ends its connection; then another stranger joins in the slot
// it left, four times over.
TEST(EnetEndWhileFullTest, AnEndTakenWhileTheQueueIsFullLeavesTheEndpointWorking) {
  test::BackendScope scope(Backend::Enet);
  Settings settings = GetSettings();
  SetSettings(settings);
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
  Watchdog watchdog;
  long events = 0;
  auto poll = [&] {
    std::vector<TransportEvent> taken;
    host->Poll(&taken, 300);
    host->Flush();
    watchdog.Returned();
    events += long(taken.size());
  };
  for (int round = 1; round <= 4; ++round) {
    watchdog.round = round;
    test::HostileGuest stranger(host->GetPort(), test::MakeGuid(7));
    ASSERT_TRUE(stranger.Join(poll, 120000, false));
    for (int i = 0; i < 40000; ++i) stranger.SendMessage(test::HostileGuest::Bytes());
    stranger.Flush();
    // Until the host's ENet has taken in what it may (the caller busy meanwhile, not away).
    for (auto until = Clock::now() + std::chrono::seconds(20);
         Clock::now() < until && stranger.Unacknowledged() > 40000 - 30000;) {
      stranger.Service();
      poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Its end (ENet's disconnect, asking for an acknowledgement).
    test::HostileGuest::Bytes end = {
        ENET_PROTOCOL_COMMAND_DISCONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE,
        0xFF,
        0x7F,
        0x00,
        0,
        0,
        0,
        0};
    stranger.Send(end);
    for (auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;) {
      stranger.Service();
      poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  std::printf("%ld events taken\n", events);
}

// The same with honest endpoints only: a guest sends more than the host's caller takes
// (its queue stays full), while another guest sends 30,000 messages and leaves (the end
// moves what ENet holds of it into the queue), and a third joins in its slot.
TEST(EnetEndWhileFullTest, AnHonestGuestLeavingWhileTheHostIsFloodedLeavesTheEndpointWorking) {
  test::BackendScope scope(Backend::Enet);
  const Settings settings = GetSettings();
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
  Watchdog watchdog;
  std::vector<std::unique_ptr<Transport>> sides;
  std::vector<ConnectionId> hostSides;
  auto serve = [&] {
    std::vector<TransportEvent> taken;
    host->Poll(&taken, 300);
    host->Flush();
    watchdog.Returned();
    for (const TransportEvent& event : taken)
      if (event.kind == TransportEvent::Connected) hostSides.push_back(event.connection);
    for (auto& side : sides) {
      std::vector<TransportEvent> events;
      side->Poll(&events, 100000);
      side->Flush();
    }
  };
  auto join = [&] {
    sides.push_back(MakeTransport(Backend::Enet, settings));
    EXPECT_TRUE(sides.back()->Open());
    const ConnectionId id = sides.back()->Connect(NetAddress{0x7F000001, host->GetPort()});
    const std::size_t before = hostSides.size();
    for (auto until = Clock::now() + std::chrono::seconds(60);
         hostSides.size() == before && Clock::now() < until;) {
      serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return id;
  };
  const ConnectionId flooding = join();
  const Bytes message(20, 0x33);
  auto flood = [&] {
    for (int i = 0; i < 1000; ++i) sides[0]->Send(flooding, message.data(), message.size());
  };
  for (int round = 1; round <= 6; ++round) {
    watchdog.round = round;
    const ConnectionId leaving = join();
    for (int frame = 0; frame < 60; ++frame) {
      flood();
      serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Its last words, many, then its end.
    for (int i = 0; i < 30000; ++i) sides.back()->Send(leaving, message.data(), message.size());
    sides.back()->Disconnect(leaving);
    for (int frame = 0; frame < 10; ++frame) {
      flood();
      serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
}

}  // namespace
