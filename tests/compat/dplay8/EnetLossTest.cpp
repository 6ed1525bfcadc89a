// Honest traffic over a link that loses datagrams: a burst far larger than the endpoint's
// window, and a steady stream at a game's pace, both arrive whole, and nobody is let go.
// Losses leave gaps the receiving side holds messages behind (only so many); what the sender
// sends again must fill them, whatever its window (narrow after losses) and however the
// other side's refusals fill it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/UdpRelay.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;

// A relay that drops each datagram with a chance (per million, each way), and passes
// everything else.
class LossyRelay : public test::UdpRelay {
 public:
  explicit LossyRelay(std::uint16_t hostPort) : UdpRelay(hostPort, 4 << 20) {
    Start([this] { Run(); });
  }
  ~LossyRelay() { Finish(); }
  void Lose(unsigned toGuestPerMillion, unsigned toHostPerMillion) {
    m_toGuest = toGuestPerMillion;
    m_toHost = toHostPerMillion;
  }
  long Dropped() const { return m_dropped; }

 private:
  void Run() {
    std::mt19937 random(12345);
    auto lost = [&](unsigned perMillion) {
      if (random() % 1000000 >= perMillion) return false;
      ++m_dropped;
      return true;
    };
    Shuttle(
        [&](const std::uint8_t* data, std::size_t size) {
          if (!lost(m_toHost)) ToHost(data, size);
        },
        [&](const std::uint8_t* data, std::size_t size, const auto& toGuest) {
          if (!lost(m_toGuest)) toGuest(data, size);
        });
  }
  std::atomic<unsigned> m_toGuest{0}, m_toHost{0};
  std::atomic<long> m_dropped{0};
};

// A host and a guest joined through a lossy relay, at the default time-out; the host sends.
class EnetLossyLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogFunction([this](const std::string& line) { m_log.push_back(line); });
    const Settings settings = GetSettings();
    m_host = MakeTransport(Backend::Enet, settings);
    ASSERT_TRUE(m_host->Listen(settings.firstPort, settings.portCount, 8));
    m_guest = MakeTransport(Backend::Enet, settings);
    ASSERT_TRUE(m_guest->Open());
    m_relay.reset(new LossyRelay(m_host->GetPort()));
    ASSERT_NE(0u, m_guest->Connect(NetAddress{0x7F000001, m_relay->Port()}));
    for (auto until = Clock::now() + std::chrono::seconds(60);
         (m_hostSide == 0 || m_guestConnection == 0) && !m_ended;) {
      Serve();
      ASSERT_LT(Clock::now(), until);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m_ended) << m_why;
  }
  void TearDown() override { SetLogFunction(nullptr); }

  // A run of each side, taking what came.
  void Serve() {
    std::vector<TransportEvent> events;
    m_host->Poll(&events, 100000);
    Note(events, "host");
    m_host->Flush();
    events.clear();
    m_guest->Poll(&events, 100000);
    Note(events, "guest");
    m_guest->Flush();
  }
  void Note(const std::vector<TransportEvent>& events, const char* side) {
    for (const TransportEvent& event : events) {
      if (event.kind == TransportEvent::Connected)
        (side[0] == 'h' ? m_hostSide : m_guestConnection) = event.connection;
      if (event.kind == TransportEvent::Received) {
        ++m_received;
        (side[0] == 'h' ? m_hostGot : m_guestGot).push_back(test::NumberOf(event.bytes));
      }
      if (event.kind == TransportEvent::Disconnected) {
        m_ended = true;
        m_why += std::string(side) + " side: reason " + std::to_string(event.reason) + " cause " +
                 std::to_string(event.cause) + " silent " + std::to_string(event.silent) + "\n";
      }
    }
  }
  // Serves until `count` messages came, or an end, or `most` passed.
  void ServeUntil(long count, Clock::duration most) {
    for (auto until = Clock::now() + most;
         m_received < count && !m_ended && Clock::now() < until;) {
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string Lines() const {
    std::string lines = m_why;
    for (const std::string& line : m_log) lines += line + "\n";
    return lines;
  }

  test::BackendScope m_scope{Backend::Enet};
  std::vector<std::string> m_log;
  std::unique_ptr<Transport> m_host, m_guest;
  std::unique_ptr<LossyRelay> m_relay;
  ConnectionId m_hostSide = 0, m_guestConnection = 0;
  long m_received = 0;
  // The numbers of the messages each side received, in the order they came.
  std::vector<int> m_hostGot, m_guestGot;
  bool m_ended = false;
  std::string m_why;
};

struct LossCase {
  int messages;
  std::size_t size;
  unsigned lossPerMillion;
};

class EnetLossyBurstTest : public EnetLossyLinkTest,
                           public ::testing::WithParamInterface<LossCase> {};

// A burst of messages given at once, far more than ENet's window.
TEST_P(EnetLossyBurstTest, AnHonestBurstOverALossyLinkArrivesAndNobodyIsLetGo) {
  const LossCase c = GetParam();
  m_relay->Lose(c.lossPerMillion, c.lossPerMillion / 4);
  const Bytes message(c.size, 0x42);
  for (int i = 0; i < c.messages; ++i)
    ASSERT_TRUE(m_host->Send(m_hostSide, message.data(), message.size()));
  const Clock::time_point start = Clock::now();
  ServeUntil(c.messages, std::chrono::minutes(5));
  std::printf(
      "[ figures  ] %d messages of %zu bytes, losing %u a million: %ld came in %.1f s, "
      "%ld datagrams lost\n",
      c.messages, c.size, c.lossPerMillion, m_received,
      test::Milliseconds(Clock::now() - start) / 1000.0, m_relay->Dropped());
  EXPECT_FALSE(m_ended) << Lines();
  EXPECT_EQ(c.messages, m_received) << Lines();
}

std::string LossName(const ::testing::TestParamInfo<LossCase>& info) {
  return std::to_string(info.param.messages) + "Of" + std::to_string(info.param.size) +
         "BytesLosing" + std::to_string(info.param.lossPerMillion) + "PerMillion";
}

INSTANTIATE_TEST_SUITE_P(Bursts, EnetLossyBurstTest,
                         ::testing::Values(LossCase{100000, 30, 0}, LossCase{100000, 30, 20000},
                                           LossCase{100000, 30, 50000}, LossCase{20000, 600, 20000},
                                           LossCase{200000, 30, 20000},
                                           LossCase{2000, 32000, 10000},
                                           LossCase{2000, 32000, 30000}),
                         LossName);

// A steady stream at a game's pace (messages a second of `size` bytes) for 12 s, three peer
// time-outs, in frames of 16 ms.
struct PaceCase {
  int perSecond;
  std::size_t size;
  unsigned lossPerMillion;
};

class EnetLossyPaceTest : public EnetLossyLinkTest, public ::testing::WithParamInterface<PaceCase> {
 protected:
  // A time-out of 4 s: the stream lasts three.
  void SetUp() override {
    Settings settings = GetSettings();
    settings.peerTimeoutMs = 4000;
    SetSettings(settings);
    EnetLossyLinkTest::SetUp();
  }
};

TEST_P(EnetLossyPaceTest, AnHonestSteadyStreamOverALossyLinkKeepsItsPlayers) {
  const PaceCase c = GetParam();
  m_relay->Lose(c.lossPerMillion, c.lossPerMillion);
  const Bytes message(c.size, 0x42);
  const Clock::time_point start = Clock::now();
  long sent = 0;
  for (Clock::time_point frame = start; !m_ended && Clock::now() - start < std::chrono::seconds(12);
       frame += std::chrono::milliseconds(16)) {
    const long due = long(test::Milliseconds(Clock::now() - start) * c.perSecond / 1000.0);
    for (; sent < due; ++sent)
      ASSERT_TRUE(m_host->Send(m_hostSide, message.data(), message.size())) << Lines();
    Serve();
    std::this_thread::sleep_until(frame + std::chrono::milliseconds(16));
  }
  ServeUntil(sent, std::chrono::seconds(60));
  std::printf(
      "[ figures  ] %d a second of %zu bytes, losing %u a million: %ld of %ld came, "
      "%ld datagrams lost\n",
      c.perSecond, c.size, c.lossPerMillion, m_received, sent, m_relay->Dropped());
  EXPECT_FALSE(m_ended) << Lines();
  EXPECT_EQ(sent, m_received) << Lines();
}

std::string PaceName(const ::testing::TestParamInfo<PaceCase>& info) {
  return std::to_string(info.param.perSecond) + "ASecondOf" + std::to_string(info.param.size) +
         "BytesLosing" + std::to_string(info.param.lossPerMillion) + "PerMillion";
}

INSTANTIATE_TEST_SUITE_P(Streams, EnetLossyPaceTest,
                         ::testing::Values(PaceCase{2000, 30, 10000}, PaceCase{20000, 30, 10000},
                                           PaceCase{3000, 200, 10000}),
                         PaceName);

// The numbers received are 0 to `count` - 1, each once, in order: where they are not, the
// first out of place.
std::string FirstOutOfPlace(const std::vector<int>& got, int count) {
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != int(i))
      return "at " + std::to_string(i) + " came " + std::to_string(got[i]) + " of " +
             std::to_string(got.size());
  if (got.size() != std::size_t(count))
    return std::to_string(got.size()) + " came of " + std::to_string(count);
  return "";
}

// Both sides send at once over a link that loses both ways: large messages (in many
// fragments each) and many small ones, each numbered; each side receives the other's whole,
// each once, in order, and nobody is let go.
class EnetLossyBothWaysTest : public EnetLossyLinkTest,
                              public ::testing::WithParamInterface<LossCase> {};

TEST_P(EnetLossyBothWaysTest, BothSidesSendOverALinkLosingBothWaysAndAllArrivesInOrder) {
  const LossCase c = GetParam();
  m_relay->Lose(c.lossPerMillion, c.lossPerMillion);
  ConnectionId guestSide = 0;
  for (int i = 0; i < c.messages; ++i) {
    const Bytes message = test::Numbered(i, c.size, std::uint8_t(i));
    ASSERT_TRUE(m_host->Send(m_hostSide, message.data(), message.size()));
  }
  guestSide = m_guestConnection;
  for (int i = 0; i < c.messages; ++i) {
    const Bytes message = test::Numbered(i, c.size, std::uint8_t(i));
    ASSERT_TRUE(m_guest->Send(guestSide, message.data(), message.size()));
  }
  const Clock::time_point start = Clock::now();
  for (auto until = Clock::now() + std::chrono::minutes(8);
       (long(m_hostGot.size()) < c.messages || long(m_guestGot.size()) < c.messages) && !m_ended &&
       Clock::now() < until;) {
    Serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf(
      "[ figures  ] %d messages of %zu bytes each way, losing %u a million: %zu and "
      "%zu came in %.1f s, %ld datagrams lost\n",
      c.messages, c.size, c.lossPerMillion, m_guestGot.size(), m_hostGot.size(),
      test::Milliseconds(Clock::now() - start) / 1000.0, m_relay->Dropped());
  EXPECT_FALSE(m_ended) << Lines();
  EXPECT_EQ("", FirstOutOfPlace(m_guestGot, c.messages)) << "at the guest";
  EXPECT_EQ("", FirstOutOfPlace(m_hostGot, c.messages)) << "at the host";
}

INSTANTIATE_TEST_SUITE_P(Both, EnetLossyBothWaysTest,
                         ::testing::Values(LossCase{300, 40000, 30000}, LossCase{20000, 600, 30000},
                                           LossCase{3000, 3000, 50000},
                                           LossCase{1000, 32000, 50000}),
                         LossName);

// A side ends the connection while much it sent is on its way over a lossy link (what ENet
// sends again, and what the endpoint put back behind it): the other side receives all of
// it, in order, then the end.
class EnetLossyEndTest : public EnetLossyLinkTest,
                         public ::testing::WithParamInterface<LossCase> {};

TEST_P(EnetLossyEndTest, AnEndWhileMuchIsOnItsWayComesAfterAllOfIt) {
  const LossCase c = GetParam();
  m_relay->Lose(c.lossPerMillion, c.lossPerMillion);
  for (int i = 0; i < c.messages; ++i) {
    const Bytes message = test::Numbered(i, c.size, std::uint8_t(i));
    ASSERT_TRUE(m_host->Send(m_hostSide, message.data(), message.size()));
  }
  // Some of it came: losses have narrowed the window, and what is to go again waits.
  for (auto until = Clock::now() + std::chrono::minutes(4);
       long(m_guestGot.size()) < c.messages / 4 && !m_ended && Clock::now() < until;) {
    Serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(m_ended) << Lines();
  m_host->Disconnect(m_hostSide);
  bool guestHeardEnd = false;
  for (auto until = Clock::now() + std::chrono::minutes(8);
       !guestHeardEnd && Clock::now() < until;) {
    std::vector<TransportEvent> events;
    m_host->Poll(&events, 100000);
    m_host->Flush();
    events.clear();
    m_guest->Poll(&events, 100000);
    for (const TransportEvent& event : events) {
      if (event.kind == TransportEvent::Received) m_guestGot.push_back(test::NumberOf(event.bytes));
      if (event.kind == TransportEvent::Disconnected) {
        guestHeardEnd = true;
        m_why += "guest: reason " + std::to_string(event.reason) + " cause " +
                 std::to_string(event.cause) + " silent " + std::to_string(event.silent) + "\n";
      }
    }
    m_guest->Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf(
      "[ figures  ] %d messages of %zu bytes, losing %u a million, ended after %d: "
      "%zu came before the end, %ld datagrams lost\n",
      c.messages, c.size, c.lossPerMillion, c.messages / 4, m_guestGot.size(), m_relay->Dropped());
  EXPECT_TRUE(guestHeardEnd) << Lines();
  EXPECT_EQ("", FirstOutOfPlace(m_guestGot, c.messages)) << Lines();
}

INSTANTIATE_TEST_SUITE_P(Ends, EnetLossyEndTest,
                         ::testing::Values(LossCase{2000, 32000, 30000}, LossCase{50000, 30, 50000},
                                           LossCase{1000, 32000, 80000}),
                         LossName);

}  // namespace
