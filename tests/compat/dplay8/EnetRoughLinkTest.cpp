// Sessions over links as the internet has them (RoughLink.h): datagrams lost, doubled and
// overtaken each way, near (10 ms) and far (100 to 300 ms each way). An honest game's burst
// before each of the session's ends, and a steady stream, arrive whole and in order, and
// nobody is let go: the layer's limits leave room for what an honest sender has in flight
// over such a link, and judge a reader by what reaches it, not by the link's pace.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Objects.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/RoughLink.h"

namespace {

using namespace plat::dplay8;
using test::EnetServiceTest;
using test::RoughLink;
using test::TestPeer;

// 5% lost, 1% doubled, 2% held up to 40 ms longer, each way.
RoughLink::Way Lossy(unsigned leastMs, unsigned mostMs) {
  RoughLink::Way way;
  way.lossPerMillion = 50000;
  way.duplicatePerMillion = 10000;
  way.reorderPerMillion = 20000;
  way.reorderMs = 40;
  way.leastDelayMs = leastMs;
  way.mostDelayMs = mostMs;
  return way;
}

struct Link {
  const char* name;
  unsigned leastMs, mostMs;
};

struct SessionEnd {
  test::Ending how;
  const char* name;
};

struct RoughCase {
  Link link;
  SessionEnd end;
};

void PrintTo(const RoughCase& c, std::ostream* out) { *out << c.link.name << c.end.name; }

class EnetRoughLinkTest : public EnetServiceTest {
 protected:
  // The host and a guest joined through the link.
  void Join(const Link& link) {
    m_framesPerSecond = 60;
    ASSERT_EQ(DPN_OK, m_host.SetData("host"));
    ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
    {
      // The host's port, from a search's answer.
      TestPeer scout;
      ASSERT_EQ(DPNSUCCESS_PENDING, scout.Search(m_application));
      ASSERT_TRUE(test::PumpUntil({&m_host, &scout}, [&] { return !scout.m_found.empty(); }));
      m_port = std::uint16_t(scout.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].port);
    }
    m_link.reset(new RoughLink(m_port, RoughLink::BothWays(Lossy(link.leastMs, link.mostMs))));
    JoinGuest(
        &m_guest, {&m_host, &m_guest}, [] {}, m_link->Port());
  }
  std::string Figures() const {
    return "lost " + std::to_string(m_link->Lost()) + ", doubled " +
           std::to_string(m_link->Duplicated()) + ", held longer " +
           std::to_string(m_link->Reordered()) + " of " + std::to_string(m_link->Carried()) +
           " datagrams";
  }

  TestPeer m_guest;
  std::unique_ptr<RoughLink> m_link;
};

class EnetRoughBurstTest : public EnetRoughLinkTest,
                           public ::testing::WithParamInterface<RoughCase> {};

TEST_P(EnetRoughBurstTest, ABurstBeforeTheEndArrivesWholeAndNobodyIsLetGo) {
  const RoughCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Join(c.link));
  const bool byGuest = c.end.how == test::Ending::GuestCloses;
  TestPeer& sender = byGuest ? m_guest : m_host;
  TestPeer& receiver = byGuest ? m_host : m_guest;
  const DPNID senderId = sender.LocalId(), guestId = m_guest.LocalId(), hostId = m_host.LocalId();
  receiver.m_notices.clear();
  const int kMessages = 100000;
  for (int i = 0; i < kMessages; ++i)
    ASSERT_EQ(DPN_OK, sender.Send(byGuest ? hostId : 0, test::Numbered(i, 30, 0x45)));
  ASSERT_TRUE(test::EndSession(c.end.how, m_host, m_guest, guestId));
  test::Received atReceiver;
  const test::Clock::time_point start = test::Clock::now();
  const std::uint64_t workBefore = GetEnetCounts().intakeWork;
  const bool done = test::PumpAtRate(
      {&receiver, &sender}, 60,
      [&] {
        atReceiver.Take(receiver);
        if (c.end.how == test::Ending::None)
          return atReceiver.Count(senderId) == std::size_t(kMessages) ||
                 !atReceiver.ended.empty() || !atReceiver.left.empty();
        return byGuest ? !atReceiver.left.empty() : !atReceiver.ended.empty();
      },
      900000);
  const double work = double(GetEnetCounts().intakeWork - workBefore) / kMessages;
  std::printf(
      "[ figures  ] %zu of the %d messages came, in %.1f s; %s; %.1f units of work a message\n",
      atReceiver.Count(senderId), kMessages, test::Milliseconds(test::Clock::now() - start) / 1000,
      Figures().c_str(), work);
  EXPECT_TRUE(done) << Lines();
  if (c.end.how != test::Ending::None) {
    EXPECT_EQ(kMessages, atReceiver.beforeAnEnd) << Lines();
  }
  EXPECT_EQ(std::size_t(kMessages), atReceiver.Count(senderId));
  EXPECT_TRUE(atReceiver.InOrder(senderId));
  EXPECT_EQ(0, CountLines("let go")) << Lines();
  // Each side's ENet found what an acknowledgement named at once, and filed each message
  // with little of what it held to walk past (in the intake's units: some 10 to 20 a
  // message; a walk past what a lossy, reordering link leaves held, a thousand).
  EXPECT_LT(work, 64.0);
}

const Link kNear{"Near", 10, 10};
const Link kFar{"Far", 100, 300};

INSTANTIATE_TEST_SUITE_P(
    Ends, EnetRoughBurstTest,
    ::testing::Values(RoughCase{kNear, {test::Ending::None, "NoEnd"}},
                      RoughCase{kNear, {test::Ending::HostTerminates, "HostTerminates"}},
                      RoughCase{kNear, {test::Ending::HostKicks, "HostKicks"}},
                      RoughCase{kNear, {test::Ending::HostCloses, "HostCloses"}},
                      RoughCase{kNear, {test::Ending::GuestCloses, "GuestCloses"}},
                      RoughCase{kFar, {test::Ending::None, "NoEnd"}},
                      RoughCase{kFar, {test::Ending::HostTerminates, "HostTerminates"}},
                      RoughCase{kFar, {test::Ending::HostKicks, "HostKicks"}},
                      RoughCase{kFar, {test::Ending::HostCloses, "HostCloses"}},
                      RoughCase{kFar, {test::Ending::GuestCloses, "GuestCloses"}}),
    [](const ::testing::TestParamInfo<RoughCase>& info) {
      return std::string(info.param.link.name) + info.param.end.name;
    });

// A steady 10,000 small messages a second for 20 s (two time-outs), at 60 frames a second:
// they arrive as fast as they are sent, far or near (net-rough-session.sh plays a minute).
class EnetRoughStreamTest : public EnetRoughLinkTest, public ::testing::WithParamInterface<Link> {};

TEST_P(EnetRoughStreamTest, ASteadyStreamArrivesWholeAndNobodyIsLetGo) {
  ASSERT_NO_FATAL_FAILURE(Join(GetParam()));
  const DPNID hostId = m_host.LocalId();
  m_guest.m_notices.clear();
  test::Received atGuest;
  const int kPerSecond = 10000, kSeconds = 20;
  int sent = 0;
  const test::Clock::time_point start = test::Clock::now();
  EXPECT_TRUE(test::PumpAtRate(
      {&m_host, &m_guest}, 60,
      [&] {
        const int due =
            std::min(kPerSecond * kSeconds,
                     int(test::Milliseconds(test::Clock::now() - start) * kPerSecond / 1000));
        for (; sent < due; ++sent)
          EXPECT_EQ(DPN_OK, m_host.Send(0, test::Numbered(sent, 30, 0x45)));
        atGuest.Take(m_guest);
        return atGuest.Count(hostId) == std::size_t(kPerSecond * kSeconds) ||
               !atGuest.ended.empty();
      },
      600000))
      << Lines();
  std::printf("[ figures  ] %zu of %d came in %.1f s, the latest %u ms after it was made; %s\n",
              atGuest.Count(hostId), kPerSecond * kSeconds,
              test::Milliseconds(test::Clock::now() - start) / 1000, atGuest.Latest(hostId),
              Figures().c_str());
  EXPECT_TRUE(atGuest.ended.empty()) << Lines();
  EXPECT_EQ(std::size_t(kPerSecond * kSeconds), atGuest.Count(hostId));
  EXPECT_TRUE(atGuest.InOrder(hostId));
  EXPECT_EQ(0, CountLines("let go")) << Lines();
}

INSTANTIATE_TEST_SUITE_P(Links, EnetRoughStreamTest, ::testing::Values(kNear, kFar),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
