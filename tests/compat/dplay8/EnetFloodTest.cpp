// A session over real sockets on 127.0.0.1 in which one guest sends the largest game
// messages to everybody as fast as its connection goes, and another reads slowly: the
// host relays at the slow reader's pace and holds the flooder back, so the others'
// messages are not stuck behind its flood and what the host holds stays bounded; a
// player that takes nothing (past what its endpoint takes in for a busy game) is let go
// and named. Everything is waited for by events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"

namespace {

using test::Bytes;
using test::EnetServiceTest;
using test::Numbered;
using test::Received;
using test::TestPeer;

// The flooder sends 900 messages of the largest size to everybody, six a round; the slow
// reader works one round in 32 (its endpoint takes in about 1 MB between two of its
// polls, so it takes about one of them a round); a third guest sends a small numbered
// message to everybody every five rounds. Before, the host queued the whole flood for the
// slow reader (about 13 MB, growing as long as the flood went on), and each of the third
// guest's messages reached it behind everything the flood had queued ahead of it.
// The slow reader reads, however slowly: the test makes a game away only after four minutes
// without a poll (and the peer time-out longer), so that a machine slow enough to stretch
// 32 rounds past a second does not make it away. A game away does take in up to 64 MB of
// what comes (EnetQueueTest), and a message that comes behind that waits behind it:
// under load the other guest's messages came behind 287 of the flood's, the flooder's whole
// share at the host, once the slow reader's polls were a second apart.
TEST_F(EnetServiceTest, AFloodingGuestIsHeldAtItsConnectionAndDelaysNoOtherGuest) {
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.peerTimeoutMs = 1000000;
  settings.awayAfterMs = 240000;
  plat::dplay8::SetSettings(settings);
  TestPeer flooder, slow, other;
  ASSERT_NO_FATAL_FAILURE(FormSession({&flooder, &slow, &other}));
  const DPNID flooderId = flooder.LocalId(), otherId = other.LocalId();
  for (TestPeer* peer : {&m_host, &flooder, &slow, &other}) peer->m_notices.clear();
  plat::dplay8::ResetLargestBacklog();
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();

  const int kFlood = 900, kPerRound = 6, kSlowEvery = 32, kOtherEvery = 5;
  Received atHost, atSlow, atOther, atFlooder;
  // For each of the other guest's messages: how many of the flood's the slow reader had
  // when it was sent, and had received when it arrived.
  std::vector<std::size_t> floodWhenSent, floodWhenReceived;
  int sent = 0, round = 0;
  // The longest time between two of the slow reader's polls, in ms.
  test::Clock::time_point lastSlowWork;
  double slowestGap = 0;
  auto done = [&] {
    return sent == kFlood && atSlow.Count(flooderId) == std::size_t(kFlood) &&
           atOther.Count(flooderId) == std::size_t(kFlood) &&
           atHost.Count(flooderId) == std::size_t(kFlood) &&
           atSlow.Count(otherId) == floodWhenSent.size() &&
           atFlooder.Count(otherId) == floodWhenSent.size();
  };
  const bool finished = test::PumpUntil(
      {&m_host, &flooder, &other},
      [&] {
        ++round;
        for (int i = 0; i < kPerRound && sent < kFlood; ++i, ++sent)
          EXPECT_EQ(DPN_OK, flooder.Send(0, Numbered(sent, kMaxMessageSize, 0x5A)));
        if (sent < kFlood && round % kOtherEvery == 0) {
          EXPECT_EQ(DPN_OK, other.Send(0, Numbered(int(floodWhenSent.size()), 8, 0x0C)));
          floodWhenSent.push_back(atSlow.Count(flooderId));
        }
        if (round % kSlowEvery == 0 || sent == kFlood) {
          const test::Clock::time_point now = test::Clock::now();
          if (lastSlowWork != test::Clock::time_point())
            slowestGap = std::max(slowestGap, test::Milliseconds(now - lastSlowWork));
          lastSlowWork = now;
          slow.m_pool->DoWork(100, 0);
        }
        const std::size_t otherBefore = atSlow.Count(otherId);
        atSlow.Take(slow);
        for (std::size_t k = otherBefore; k < atSlow.Count(otherId); ++k)
          floodWhenReceived.push_back(atSlow.Count(flooderId));
        atHost.Take(m_host);
        atOther.Take(other);
        atFlooder.Take(flooder);
        return done();
      },
      240000);
  ASSERT_TRUE(finished) << "slow reader: " << atSlow.Count(flooderId) << " of the flood, "
                        << atSlow.Count(otherId) << " of " << floodWhenSent.size()
                        << " of the other's; host: " << atHost.Count(flooderId) << "\n"
                        << Lines();

  // Everything came, in order, and nobody left.
  for (const Received* received : {&atHost, &atSlow, &atOther, &atFlooder}) {
    EXPECT_TRUE(received->InOrder(flooderId));
    EXPECT_TRUE(received->InOrder(otherId));
    EXPECT_TRUE(received->left.empty());
  }
  // The other guest's messages overtook the flood's backlog at the host: each came behind
  // what the slow reader's own endpoint had taken in (about 1 MB in its queue and 1 MB
  // inside ENet, some 64 messages) and little more.
  ASSERT_EQ(floodWhenSent.size(), floodWhenReceived.size());
  std::size_t behind = 0;
  for (std::size_t k = 0; k < floodWhenSent.size(); ++k)
    behind = std::max(behind, floodWhenReceived[k] - floodWhenSent[k]);
  std::printf(
      "[ figures  ] the other guest's messages came behind %zu of the flood's at most; the slow "
      "reader's polls were at most %.0f ms apart\n",
      behind, slowestGap);
  EXPECT_LE(behind, 150u);
  // What the host held for one player at once: the flood's share (8 MB, which no honest
  // sender fills for a slow player within the time-out) and what is on its way.
  const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
  std::printf("[ figures  ] the most the host held for one player: %llu bytes\n",
              static_cast<unsigned long long>(after.largestBacklog));
  EXPECT_LE(after.largestBacklog, (8u << 20) + (1u << 20));
  // None of the players' datagrams was taken for junk.
  EXPECT_EQ(before.junk, after.junk) << Lines();
}

// More of the largest messages than a busy game's endpoint takes in (64 MB) and a
// sender's share of what waits for a player (8 MB) together.
const int kPastWhatAStalledGuestTakes = 2400;

// A guest that stops taking what comes (its game never works again) while the host sends
// it the largest messages: once its endpoint holds all it takes in for a busy game, a
// message waits for it the peer time-out (or more waits than a player may hold), and it
// is let go, named in the log, with the reason on its DESTROY_PLAYER; the other guest
// receives every message. Before, the host queued everything for it until ENet's
// time-out ended it as a lost connection.
TEST_F(EnetServiceTest, APlayerThatTakesNothingIsLetGoAndNamedWhileTheOthersGoOn) {
  TestPeer stalled, other;
  ASSERT_NO_FATAL_FAILURE(FormSession({&stalled, &other}));
  const DPNID stalledId = stalled.LocalId(), hostId = m_host.LocalId();
  for (TestPeer* peer : {&m_host, &other}) peer->m_notices.clear();

  const int kMessages = kPastWhatAStalledGuestTakes;
  Received atHost, atOther;
  int sent = 0;
  // A message a millisecond: no more than a player may hold waits for it at once while its
  // endpoint takes in what comes. And never more than kAhead (2 MB) past what the other
  // guest has received: what waits for it stays a few round trips' worth however slowly
  // the machine carries it. (The rate alone asks the machine to carry 32 MB a second to
  // the other guest; under the thread sanitizer, on a machine at some six times its
  // cores' load, its oldest message once waited the time-out.)
  const int kAhead = 64;
  const test::Clock::time_point start = test::Clock::now();
  const bool finished = test::PumpUntil(
      {&m_host, &other},
      [&] {
        for (; sent < kMessages && sent < test::Milliseconds(test::Clock::now() - start) &&
               sent < int(atOther.Count(hostId)) + kAhead;
             ++sent)
          EXPECT_EQ(DPN_OK, m_host.Send(0, Numbered(sent, kMaxMessageSize, 0x33)));
        atHost.Take(m_host);
        atOther.Take(other);
        return !atHost.left.empty() && !atOther.left.empty() && sent == kMessages &&
               atOther.Count(hostId) == std::size_t(kMessages);
      },
      240000);
  ASSERT_TRUE(finished) << atOther.Count(hostId) << " messages came\n" << Lines();
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(stalledId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_BACKLOG, atHost.left[0].reason);
  EXPECT_EQ(1, CountLines("dplay8: player " + std::to_string(stalledId) + " at 127.0.0.1:"))
      << Lines();
  // For a message that waited the time-out, or (on a machine too loaded for its endpoint
  // to take in a message a millisecond) for more than a player may hold.
  EXPECT_EQ(1, CountLines("takes too little of what is sent to it")) << Lines();
  EXPECT_TRUE(atOther.InOrder(hostId));
  ASSERT_EQ(1u, atOther.left.size()) << "the other guest heard that it left";
  EXPECT_EQ(stalledId, atOther.left[0].player);
}

// A guest that stops taking what comes while another guest sends the largest messages to
// everybody: once its endpoint holds all it takes in for a busy game, what waits for it
// of the sender's messages stops at the sender's share, which holds the sender back at its
// connection. The stalled guest is let go and named once a message has waited the peer
// time-out for it, and the sender's messages go on reaching the others. Before, what
// waited for the stalled guest (the share) stayed below the floor under which a player
// counts as taking what comes, so it was never let go, and the sender stayed held for
// good: nobody received its messages.
TEST_F(EnetServiceTest, AGuestThatStopsTakingHoldsNoOtherGuestBackForGood) {
  TestPeer sender, stalled, watcher;
  ASSERT_NO_FATAL_FAILURE(FormSession({&sender, &stalled, &watcher}));
  const DPNID senderId = sender.LocalId(), stalledId = stalled.LocalId();
  for (TestPeer* peer : {&m_host, &sender, &watcher}) peer->m_notices.clear();

  const int kMessages = kPastWhatAStalledGuestTakes;
  Received atHost, atWatcher;
  int sent = 0;
  const bool finished = test::PumpUntil(
      {&m_host, &sender, &watcher},
      [&] {
        for (int i = 0; i < 4 && sent < kMessages; ++i, ++sent)
          EXPECT_EQ(DPN_OK, sender.Send(0, Numbered(sent, kMaxMessageSize, 0x44)));
        atHost.Take(m_host);
        atWatcher.Take(watcher);
        sender.m_notices.clear();
        return sent == kMessages && !atHost.left.empty() &&
               atWatcher.Count(senderId) == std::size_t(kMessages);
      },
      240000);
  ASSERT_TRUE(finished) << atWatcher.Count(senderId) << " of the sender's messages came\n"
                        << Lines();
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(stalledId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_BACKLOG, atHost.left[0].reason);
  EXPECT_EQ(1, CountLines("ms, the peer time-out); let go")) << Lines();
  EXPECT_TRUE(atWatcher.InOrder(senderId));
  EXPECT_TRUE(atHost.InOrder(senderId));
}

// The most a game sends at once: the host replicates a world of 100,000 objects to its
// players in one frame, an event of 23 bytes each (what "GOCtor" takes), to a guest that
// reads at its pace and to one busy for a second: both take all of it, in order, and
// neither is let go, although what waits for each is far past the floor for a while.
TEST_F(EnetServiceTest, AWorldOfAHundredThousandObjectsSentAtOnceReachesItsPlayers) {
  TestPeer reader, busy;
  ASSERT_NO_FATAL_FAILURE(FormSession({&reader, &busy}));
  const DPNID hostId = m_host.LocalId();
  for (TestPeer* peer : {&m_host, &reader, &busy}) peer->m_notices.clear();
  const int kObjects = 100000;
  for (int i = 0; i < kObjects; ++i) ASSERT_EQ(DPN_OK, m_host.Send(0, Numbered(i, 23, 0x47)));
  Received atReader, atBusy, atHost;
  const test::Clock::time_point busyUntil = test::Clock::now() + std::chrono::seconds(1);
  const bool finished = test::PumpUntil(
      {&m_host, &reader},
      [&] {
        if (test::Clock::now() >= busyUntil) busy.m_pool->DoWork(100, 0);
        atReader.Take(reader);
        atBusy.Take(busy);
        atHost.Take(m_host);
        return atReader.Count(hostId) == std::size_t(kObjects) &&
               atBusy.Count(hostId) == std::size_t(kObjects);
      },
      240000);
  ASSERT_TRUE(finished) << atReader.Count(hostId) << " and " << atBusy.Count(hostId) << " came\n"
                        << Lines();
  EXPECT_TRUE(atReader.InOrder(hostId));
  EXPECT_TRUE(atBusy.InOrder(hostId));
  EXPECT_TRUE(atHost.left.empty());
  EXPECT_EQ(0, CountLines("takes too little")) << Lines();
}

}  // namespace
