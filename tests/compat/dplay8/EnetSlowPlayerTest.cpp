// Who pays when a player cannot take what is sent to it, in sessions over real sockets
// on 127.0.0.1: a guest whose game is busy (its endpoint's thread still runs) or stopped
// for less than the peer time-out is kept and gets everything in order; a guest on a slow
// line costs an honest sender nothing and is let go, told why, once what is sent to it
// has waited the time-out; a flooder is still held at its own connection. Every wait
// ends as soon as what it waits for has come; the figures are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/SlowLink.h"

namespace {

using test::Clock;
using test::EnetServiceTest;
using test::Milliseconds;
using test::Numbered;
using test::Received;
using test::SlowLink;
using test::TestPeer;

// The peers' time-out in these sessions (the fixture's).
const int kTimeoutMs = 10000;

double Seconds(Clock::duration duration) { return Milliseconds(duration) / 1000; }

// What the host sends a guest that is busy or stopped: `atOnce` bytes as the guest turns
// busy (a level's objects), then `perSecond` while it is (a level streamed), in messages
// of `size` bytes.
struct Away {
  const char* name;
  // Busy: its main thread (its endpoint's thread runs); Stopped: the whole game (its
  // endpoint too); Asleep: the whole machine, its network too.
  enum Kind { Busy, Stopped, Asleep } kind;
  int awayMs;
  std::size_t atOnce;
  std::size_t perSecond;
  std::size_t size;
};

void PrintTo(const Away& away, std::ostream* out) { *out << away.name; }

class EnetAwayGuestTest : public EnetServiceTest, public ::testing::WithParamInterface<Away> {};

// A host, the guest that goes away and another guest that goes on. The host's messages
// go to everybody.
TEST_P(EnetAwayGuestTest, AGuestBusyOrStoppedIsKeptAndGetsEverythingInOrder) {
  const Away away = GetParam();
  TestPeer guest, other;
  ASSERT_EQ(DPN_OK, m_host.SetData("host"));
  ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
  JoinGuest(&other, {&m_host, &other});
  ASSERT_FALSE(HasFailure());
  // A stopped game's datagrams pass a line that stops with it.
  std::unique_ptr<SlowLink> line;
  if (away.kind != Away::Busy) line.reset(new SlowLink(m_port, SlowLink::Shape()));
  JoinGuest(
      &guest, {&m_host, &other, &guest}, [] {}, line ? line->Port() : 0);
  ASSERT_FALSE(HasFailure());
  const DPNID hostId = m_host.LocalId();
  for (TestPeer* peer : {&m_host, &other, &guest}) peer->m_notices.clear();

  int sent = 0;
  for (std::size_t bytes = 0; bytes < away.atOnce; bytes += away.size)
    ASSERT_EQ(DPN_OK, m_host.Send(0, Numbered(sent++, away.size, 0x61)));
  const Clock::time_point start = Clock::now();
  const Clock::time_point back = start + std::chrono::milliseconds(away.awayMs);
  if (line) line->Stop(away.kind == Away::Asleep);
  const auto interval = std::chrono::microseconds(
      away.perSecond > 0 ? 1000000LL * std::int64_t(away.size) / std::int64_t(away.perSecond) : 0);
  Clock::time_point nextSend = start;
  Received atGuest, atOther, atHost;
  double leftAt = -1, backAt = -1;
  bool resumed = false;
  const bool finished = test::PumpUntil(
      {&m_host, &other},
      [&] {
        const Clock::time_point now = Clock::now();
        for (; away.perSecond > 0 && now < back && nextSend <= now; nextSend += interval)
          EXPECT_EQ(DPN_OK, m_host.Send(0, Numbered(sent++, away.size, 0x62)));
        if (now >= back) {
          if (line && !resumed) line->Resume();
          resumed = true;
          guest.m_pool->DoWork(100, 0);
        }
        atGuest.Take(guest);
        atOther.Take(other);
        atHost.Take(m_host);
        if (!atHost.left.empty() && leftAt < 0) leftAt = Seconds(now - start);
        const bool all = atGuest.Count(hostId) == std::size_t(sent);
        if (resumed && all && backAt < 0) backAt = Seconds(now - back);
        return (leftAt >= 0 && resumed) ||
               (resumed && all && atOther.Count(hostId) == std::size_t(sent));
      },
      away.awayMs + 120000);
  EXPECT_TRUE(finished) << Lines();
  if (leftAt >= 0) {
    std::printf("[ figures  ] %s: let go after %.1f s; it received %zu of %d messages\n", away.name,
                leftAt, atGuest.Count(hostId), sent);
  } else {
    std::printf("[ figures  ] %s: kept; all %d messages (%.1f MB) came %.1f s after it was back\n",
                away.name, sent, double(sent) * double(away.size) / 1e6, backAt);
  }
  EXPECT_TRUE(atHost.left.empty()) << Lines();
  EXPECT_TRUE(atOther.left.empty());
  EXPECT_TRUE(atGuest.ended.empty());
  EXPECT_EQ(std::size_t(sent), atGuest.Count(hostId));
  EXPECT_TRUE(atGuest.InOrder(hostId));
  EXPECT_EQ(std::size_t(sent), atOther.Count(hostId));
  EXPECT_TRUE(atOther.InOrder(hostId));
}

// The cases of a game that is away for a while, the longest first: a level loaded while
// the host sends its objects at once or streams them, and a laptop's lid closed for less
// than the peer time-out.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnetAwayGuestTest,
    ::testing::Values(
        Away{"BusyThirtySecondsWithFiveMegabytesAtOnce", Away::Busy, 30000, 5000000, 0, 32000},
        Away{"BusyThirtySecondsWithHalfAMegabyteASecond", Away::Busy, 30000, 0, 500000, 25000},
        Away{"BusyFifteenSecondsWithHalfAMegabyteASecond", Away::Busy, 15000, 0, 500000, 25000},
        Away{"BusyTenSecondsWithFourPointEightMegabytesAtOnce", Away::Busy, 10000, 4800000, 0,
             32000},
        Away{"BusyTenSecondsWithTwoPointFourMegabytesAtOnce", Away::Busy, 10000, 2400000, 0, 32000},
        Away{"StoppedNineSecondsWithSixHundredSixtyKilobytesASecond", Away::Stopped, 9000, 0,
             660000, 16500},
        Away{"AsleepEightSecondsWithSixHundredSixtyKilobytesASecond", Away::Asleep, 8000, 0, 660000,
             16500},
        Away{"StoppedEightSecondsWithSixHundredSixtyKilobytesASecond", Away::Stopped, 8000, 0,
             660000, 16500}),
    [](const ::testing::TestParamInfo<Away>& info) { return std::string(info.param.name); });

// A guest whose game is busy (its endpoint's thread runs) while the host sends it more
// than its endpoint takes in while it is away: the host lets it go (what waits for it has
// waited the time-out, or passed the bound), and the guest hears why once it is back,
// after all that came before the end. Before, the end stayed inside ENet behind the
// guest's full queue, the guest's own silence check ended the connection first, and the
// guest heard a plain loss without a reason.
//
// The session plays at the default time-out. While the host's data waits unacknowledged,
// ENet sends no keep-alive, only that data again, and not sooner than twice the round
// trip: with the guest's endpoint taking in megabytes on a loaded machine (a sanitizer's
// build), round trips of a second came, and at a time-out of 2 s the guest heard nothing
// from the host for that long and ended its session as lost before the host let it go.
TEST_F(EnetServiceTest, ABusyGuestLetGoAtTheBoundHearsWhyOnceBack) {
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.peerTimeoutMs = kTimeoutMs;
  plat::dplay8::SetSettings(settings);
  TestPeer guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&guest}));
  const DPNID guestId = guest.LocalId(), hostId = m_host.LocalId();
  m_host.m_notices.clear();
  guest.m_notices.clear();
  // 20 MB a second of the largest messages, the guest's game away all the while: its
  // endpoint takes in up to 64 MB, then no more.
  const std::size_t kSize = 32000;
  const auto interval = std::chrono::microseconds(1000000LL * kSize / 20000000);
  const Clock::time_point start = Clock::now();
  Clock::time_point nextSend = start, leftAt{};
  int sent = 0;
  Received atHost;
  ASSERT_TRUE(test::PumpUntil(
      {&m_host},
      [&] {
        const Clock::time_point now = Clock::now();
        // At most 2 MB a frame: a machine too slow for the rate sends less, rather than
        // one frame of gigabytes that keeps the host's endpoint from its socket.
        for (int inFrame = 0; leftAt == Clock::time_point() && nextSend <= now && inFrame < 64;
             ++inFrame) {
          EXPECT_EQ(DPN_OK, m_host.Send(0, Numbered(sent++, kSize, 0x61)));
          nextSend += interval;
        }
        if (nextSend <= now) nextSend = now + interval;
        atHost.Take(m_host);
        if (!atHost.left.empty() && leftAt == Clock::time_point()) leftAt = now;
        // Away for three time-outs more, as long as its own silence check needed.
        return leftAt != Clock::time_point() &&
               now - leftAt >= std::chrono::milliseconds(3 * kTimeoutMs);
      },
      120000))
      << Lines();
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(guestId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_BACKLOG, atHost.left[0].reason);
  // The guest is back: what came before the end, then the end with the reason.
  Received atGuest;
  EXPECT_TRUE(test::PumpUntil({&m_host, &guest}, [&] {
    atGuest.Take(guest);
    return !atGuest.ended.empty();
  })) << Lines();
  std::printf("[ figures  ] let go after %.1f s; the guest took %zu of %d messages (%.1f MB)\n",
              Seconds(leftAt - start), atGuest.Count(hostId), sent,
              double(atGuest.Count(hostId)) * kSize / 1e6);
  ASSERT_EQ(1u, atGuest.ended.size());
  EXPECT_EQ(DPNERR_BACKLOG, atGuest.ended[0].result);
  EXPECT_EQ(1, CountLines("dplay8: the host let this player go")) << Lines();
  EXPECT_EQ(0, CountLines("dplay8: the connection to the host is lost")) << Lines();
  EXPECT_GT(atGuest.Count(hostId), 0u);
  EXPECT_TRUE(atGuest.InOrder(hostId));
}

// A guest whose game stops past the peer time-out, with its line (a laptop's lid closed
// for a while): the host hears nothing from it and lets it go, naming it and the cause;
// the others hear why too; the guest, whose endpoint heard nothing from the host
// meanwhile, ends its session saying why. Before, both sides saw a plain leave and a
// plain loss, with no reason and no line saying why.
TEST_F(EnetServiceTest, AGuestStoppedPastTheTimeOutIsLetGoAndBothSidesSayWhy) {
  // The game's own time-out: the stopped guest's line is silent past it, while the
  // machine's pauses under load never silence the others that long.
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.peerTimeoutMs = kTimeoutMs;
  plat::dplay8::SetSettings(settings);
  TestPeer other, guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&other}));
  SlowLink line(m_port, SlowLink::Shape());
  JoinGuest(
      &guest, {&m_host, &other, &guest}, [] {}, line.Port());
  ASSERT_FALSE(HasFailure());
  const DPNID guestId = guest.LocalId();
  for (TestPeer* peer : {&m_host, &other, &guest}) peer->m_notices.clear();
  line.Stop();
  Received atHost, atOther, atGuest;
  ASSERT_TRUE(test::PumpUntil({&m_host, &other, &guest}, [&] {
    atHost.Take(m_host);
    atOther.Take(other);
    atGuest.Take(guest);
    return !atHost.left.empty() && !atOther.left.empty() && !atGuest.ended.empty();
  })) << Lines();
  line.Resume();
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(guestId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_NOTHEARD, atHost.left[0].reason);
  ASSERT_EQ(1u, atOther.left.size());
  EXPECT_EQ(guestId, atOther.left[0].player);
  EXPECT_TRUE(atOther.ended.empty());
  EXPECT_EQ(1, CountLines("dplay8: player " + std::to_string(guestId) +
                          " at 127.0.0.1:" + std::to_string(line.HostSidePort()) +
                          ": nothing heard from it for the peer time-out (" +
                          std::to_string(kTimeoutMs) + " ms); let go"))
      << Lines();
  ASSERT_EQ(1u, atGuest.ended.size());
  EXPECT_EQ(DPNERR_TIMEDOUT, atGuest.ended[0].result);
  EXPECT_EQ(1, CountLines("dplay8: the connection to the host is lost: this game heard nothing "
                          "from it for the peer time-out (" +
                          std::to_string(kTimeoutMs) + " ms)"))
      << Lines();
}

// A line of 256 kbit/s with 100 ms each way, a router's buffer of two seconds: what it
// holds on its way, in ms, beside a second for the host's look at it.
const std::uint32_t kLineHolds = 3200;
SlowLink::Shape SlowLine() {
  SlowLink::Shape shape;
  shape.bytesPerSecond = 32000;
  shape.delay = std::chrono::milliseconds(100);
  shape.bufferBytes = 64000;
  return shape;
}

// Sessions with one guest on the slow line. The host sends a small message to everybody
// every 100 ms (a game's ordinary traffic).
class EnetSlowLineTest : public EnetServiceTest {
 protected:
  // The direct guests join first, then the guest on the line.
  void Form(const std::vector<TestPeer*>& direct, TestPeer* slow,
            const SlowLink::Shape& shape = SlowLine()) {
    ASSERT_EQ(DPN_OK, m_host.SetData("host"));
    ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
    std::vector<TestPeer*> all{&m_host};
    for (TestPeer* guest : direct) {
      all.push_back(guest);
      JoinGuest(guest, all);
      ASSERT_FALSE(HasFailure());
    }
    m_line.reset(new SlowLink(m_port, shape));
    all.push_back(slow);
    JoinGuest(
        slow, all, [] {}, m_line->Port());
    ASSERT_FALSE(HasFailure());
    plat::dplay8::ResetLargestBacklog();
  }

  // Before the session's traffic: the notices of the joins go.
  static void Forget(const std::vector<TestPeer*>& peers) {
    for (TestPeer* peer : peers) peer->m_notices.clear();
  }

  // The host's small message when one is due.
  void HostTraffic(Clock::time_point now) {
    if (now < m_nextHostMessage) return;
    m_nextHostMessage = now + std::chrono::milliseconds(100);
    EXPECT_EQ(DPN_OK, m_host.Send(0, Numbered(m_hostSent++, 200, 0x48)));
  }

  std::unique_ptr<SlowLink> m_line;
  Clock::time_point m_nextHostMessage;
  int m_hostSent = 0;
};

// The slow guest's line carries 32,000 bytes a second; a direct guest sends 4,000 bytes to
// everybody ten times a second, more than the line carries. The host takes every one of
// the sender's messages as it comes and relays it to the slow guest as the line allows;
// the slow guest falls behind, and once a message has waited for it the peer time-out it
// is let go, told why, and named. Before, the host took none of the sender's messages
// while 512 KB of them waited for the slow guest: the host received them ever later
// (40 s behind after 2.5 minutes) until the sender lost its connection, and the slow
// guest was never let go.
TEST_F(EnetSlowLineTest, AGuestOnASlowLineCostsAnHonestSenderNothingAndIsLetGoWithTheReason) {
  TestPeer sender, slow;
  ASSERT_NO_FATAL_FAILURE(Form({&sender}, &slow));
  const DPNID hostId = m_host.LocalId(), senderId = sender.LocalId(), slowId = slow.LocalId();
  Forget({&m_host, &sender, &slow});
  const Clock::time_point start = Clock::now();
  Clock::time_point nextMessage = start, leftAt{};
  int sent = 0;
  Received atHost, atSender, atSlow;
  const bool finished = test::PumpUntil(
      {&m_host, &sender, &slow},
      [&] {
        const Clock::time_point now = Clock::now();
        HostTraffic(now);
        if (now >= nextMessage && leftAt == Clock::time_point()) {
          nextMessage += std::chrono::milliseconds(100);
          EXPECT_EQ(DPN_OK, sender.Send(0, Numbered(sent++, 4000, 0x42)));
        }
        atHost.Take(m_host);
        atSender.Take(sender);
        atSlow.Take(slow);
        if (!atHost.left.empty() && leftAt == Clock::time_point()) leftAt = now;
        // The sender goes on a few seconds after the slow guest has gone.
        return leftAt != Clock::time_point() && now - leftAt >= std::chrono::seconds(3) &&
               atHost.Count(senderId) == std::size_t(sent);
      },
      150000);
  std::printf(
      "[ figures  ] the slow guest %s after %.1f s, having received %zu of the "
      "sender's %d messages; the host received the sender's at most %u ms late\n",
      atHost.left.empty() ? "stayed" : "was let go",
      Seconds((atHost.left.empty() ? Clock::now() : leftAt) - start), atSlow.Count(senderId), sent,
      atHost.Latest(senderId));
  std::printf(
      "[ figures  ] the most the host held for one player: %llu bytes; the line "
      "dropped %ld datagrams\n",
      static_cast<unsigned long long>(plat::dplay8::GetEnetCounts().largestBacklog),
      m_line->Dropped());
  ASSERT_TRUE(finished) << Lines();
  // The honest sender paid nothing: the host took each of its messages within a few of
  // its frames, and it stayed.
  EXPECT_LE(atHost.Latest(senderId), 2000u);
  EXPECT_TRUE(atSender.ended.empty());
  EXPECT_TRUE(atHost.InOrder(senderId));
  // The slow guest was let go for what waited for it, and heard why.
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(slowId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_BACKLOG, atHost.left[0].reason);
  ASSERT_EQ(1u, atSlow.ended.size());
  EXPECT_EQ(DPNERR_BACKLOG, atSlow.ended[0].result);
  EXPECT_FALSE(atSlow.ended[0].hasData);
  EXPECT_EQ(1, CountLines("dplay8: the host let this player go")) << Lines();
  ASSERT_EQ(1u, atSender.left.size());
  EXPECT_EQ(slowId, atSender.left[0].player);
  // What it did receive came in order, none later than the time-out and what the line
  // was carrying when the host let it go.
  EXPECT_TRUE(atSlow.InOrder(senderId));
  EXPECT_TRUE(atSlow.InOrder(hostId));
  EXPECT_LE(atSlow.Latest(senderId), std::uint32_t(kTimeoutMs + kLineHolds));
  // What waited for it: about the time-out's worth of what the line did not carry.
  EXPECT_LE(plat::dplay8::GetEnetCounts().largestBacklog, 1u << 20);
}

// The slow guest, a guest that floods everybody with the largest messages as fast as its
// connection goes, and a direct guest with ordinary traffic. The flooder is held at its
// connection once its share waits for the slow guest; the direct guest's messages reach
// the host on time all along; the host's messages reach the slow guest while it stays,
// and it is let go once the flood has waited for it the time-out. Before, the slow guest
// received 111-115 of the host's 2,362 messages, up to 245 s late, and was never let go,
// and after about 200 s the direct guest was held too (its messages 48-64 s late).
TEST_F(EnetSlowLineTest, AFlooderIsHeldAndAGuestOnASlowLineIsLetGoWhileTheOthersGoOn) {
  TestPeer flooder, direct, slow;
  ASSERT_NO_FATAL_FAILURE(Form({&direct, &flooder}, &slow));
  const DPNID hostId = m_host.LocalId(), flooderId = flooder.LocalId(), directId = direct.LocalId(),
              slowId = slow.LocalId();
  Forget({&m_host, &direct, &flooder, &slow});
  const Clock::time_point start = Clock::now();
  Clock::time_point nextMessage = start, leftAt{};
  int directSent = 0, flooded = 0;
  Received atHost, atDirect, atFlooder, atSlow;
  const bool finished = test::PumpUntil(
      {&m_host, &direct, &flooder, &slow},
      [&] {
        const Clock::time_point now = Clock::now();
        HostTraffic(now);
        if (now >= nextMessage) {
          nextMessage += std::chrono::milliseconds(100);
          EXPECT_EQ(DPN_OK, direct.Send(0, Numbered(directSent++, 200, 0x44)));
        }
        // As fast as its connection goes: a few messages ahead of what the host took.
        for (int i = 0; i < 6 && flooded < int(atHost.Count(flooderId)) + 64; ++i)
          EXPECT_EQ(DPN_OK, flooder.Send(0, Numbered(flooded++, kMaxMessageSize, 0x46)));
        atHost.Take(m_host);
        atDirect.Take(direct);
        atFlooder.Take(flooder);
        atSlow.Take(slow);
        if (!atHost.left.empty() && leftAt == Clock::time_point()) leftAt = now;
        return leftAt != Clock::time_point() && now - leftAt >= std::chrono::seconds(3) &&
               atHost.Count(directId) == std::size_t(directSent);
      },
      150000);
  std::printf(
      "[ figures  ] the slow guest %s after %.1f s, having received %zu of the host's "
      "%d messages, at most %u ms late; the host received the direct guest's at most "
      "%u ms late, and %zu of the flood\n",
      atHost.left.empty() ? "stayed" : "was let go",
      Seconds((atHost.left.empty() ? Clock::now() : leftAt) - start), atSlow.Count(hostId),
      m_hostSent, atSlow.Latest(hostId), atHost.Latest(directId), atHost.Count(flooderId));
  std::printf("[ figures  ] the most the host held for one player: %llu bytes\n",
              static_cast<unsigned long long>(plat::dplay8::GetEnetCounts().largestBacklog));
  ASSERT_TRUE(finished) << Lines();
  // The direct guest paid nothing.
  EXPECT_LE(atHost.Latest(directId), 2000u);
  EXPECT_TRUE(atDirect.ended.empty());
  EXPECT_TRUE(atHost.InOrder(directId));
  // The slow guest was let go, told why; what it received came in order and in time.
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(slowId, atHost.left[0].player);
  ASSERT_EQ(1u, atSlow.ended.size());
  EXPECT_EQ(DPNERR_BACKLOG, atSlow.ended[0].result);
  EXPECT_TRUE(atSlow.InOrder(hostId));
  EXPECT_TRUE(atSlow.InOrder(directId));
  EXPECT_LE(atSlow.Latest(hostId), std::uint32_t(kTimeoutMs + kLineHolds));
  // The flooder stayed and its flood goes on to the others, in order; what the host held
  // for one player stopped at the flooder's share and what is on its way.
  EXPECT_TRUE(atFlooder.ended.empty());
  EXPECT_GT(atHost.Count(flooderId), 0u);
  EXPECT_TRUE(atHost.InOrder(flooderId));
  EXPECT_TRUE(atDirect.InOrder(flooderId));
  EXPECT_LE(plat::dplay8::GetEnetCounts().largestBacklog, 9u << 20);
}

// What the host tells its players of another (its arrival, its leaving) keeps its place
// among that one's messages to them, however much else waits for a player: the guest on
// the slow line, here of 1 MB a second, is some seconds behind what the host sends when
// a new guest joins and greets everybody, whose greetings come after its arrival; or it
// is behind a guest's last words when that guest leaves, which come before its leaving.
// A message of a player not yet or no longer in the session is dropped.
struct TableChange {
  const char* name;
  bool joins;           // a guest joins and speaks, else the direct guest speaks and leaves
  std::size_t before;   // the host sends everybody this much first
  std::size_t message;  // the size of each of the 20 messages of the guest that changes
};

void PrintTo(const TableChange& change, std::ostream* out) { *out << change.name; }

class EnetTableChangeTest : public EnetSlowLineTest,
                            public ::testing::WithParamInterface<TableChange> {};

TEST_P(EnetTableChangeTest, APlayersArrivalAndLeavingKeepTheirPlaceAmongItsMessages) {
  const TableChange change = GetParam();
  SlowLink::Shape line;
  line.bytesPerSecond = 1000000;
  line.bufferBytes = 256000;
  TestPeer direct, slow, joiner;
  ASSERT_NO_FATAL_FAILURE(Form({&direct}, &slow, line));
  for (std::size_t bytes = 0; bytes < change.before; bytes += 32000)
    ASSERT_EQ(DPN_OK, m_host.Send(0, Numbered(int(bytes / 32000), 32000, 0x48)));
  TestPeer& changing = change.joins ? joiner : direct;
  if (change.joins) {
    JoinGuest(&joiner, {&m_host, &direct, &slow, &joiner});
    ASSERT_FALSE(HasFailure());
  }
  const DPNID id = changing.LocalId();
  bool arrived = false, left = false;
  auto look = [&] {
    for (const test::Notice& notice : slow.m_notices) {
      arrived = arrived || (notice.type == DPN_MSGID_CREATE_PLAYER && notice.player == id);
      left = left || (notice.type == DPN_MSGID_DESTROY_PLAYER && notice.player == id);
    }
  };
  look();
  Forget({&m_host, &direct, &slow});
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(DPN_OK, changing.Send(0, Numbered(i, change.message, 0x4A)));
  std::vector<TestPeer*> working{&m_host, &slow, &direct};
  if (change.joins) {
    working.push_back(&joiner);
  } else {
    ASSERT_EQ(DPN_OK, direct.m_peer->Close(0));
    working.pop_back();
  }
  Received atSlow;
  const bool finished = test::PumpUntil(
      working,
      [&] {
        look();
        atSlow.Take(slow);
        return atSlow.Count(id) == 20 && (change.joins ? arrived : left);
      },
      60000);
  std::printf("[ figures  ] the guest on the line received %zu of the 20 messages\n",
              atSlow.Count(id));
  EXPECT_TRUE(finished) << Lines();
  EXPECT_EQ(20u, atSlow.Count(id));
  EXPECT_TRUE(atSlow.InOrder(id));
  EXPECT_TRUE(atSlow.ended.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EnetTableChangeTest,
    ::testing::Values(TableChange{"AGuestJoinsWhileALevelIsOnItsWay", true, 5000000, 200},
                      TableChange{"AGuestLeavesAfterItsLastWords", false, 0, 20000}),
    [](const ::testing::TestParamInfo<TableChange>& info) { return std::string(info.param.name); });

}  // namespace
