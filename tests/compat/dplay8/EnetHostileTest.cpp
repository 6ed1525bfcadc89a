// Strangers that join a session as games do and then send datagrams of their own making on
// their connections (HostileGuest.h), beside a host and two honest guests that keep sending
// each other numbered messages at a game's pace, over ENet on 127.0.0.1 at the default
// time-out. ENet files every reliable message it reads into the list of those held behind a
// gap by walking the list: a stranger that kept thousands of empty messages there (they cost
// no bytes), numbered so that each new one went below the others, made every datagram cost
// thousands of entries a command, held the host's endpoint for seconds at a time, and honest
// players waited and were let go; it was never let go itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/HostileGuest.h"
#include "tests/compat/dplay8/HostileShapes.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;
using test::EnetServiceTest;
using test::HostileGuest;
using test::Shape;
using test::TestPeer;

class EnetHostileTest : public EnetServiceTest {
 protected:
  static constexpr std::uint32_t kTimeoutMs = 4000;
  // The host's log line of a stranger let go for a gap it left open, or for its work.
  static std::string GapLine() {
    return "what it sent waited behind a message it never sent, for twice the peer time-out (" +
           std::to_string(kTimeoutMs) + " ms); let go";
  }
  static std::string WorkLine() {
    return "what it sent cost more work than a game's messages, for the peer time-out (" +
           std::to_string(kTimeoutMs) + " ms); let go";
  }

  std::vector<TestPeer*> Peers() { return {&m_host, &m_guestA, &m_guestB}; }

  void SetUp() override {
    // A time-out of 4 s (the hostile strangers are let go at it or twice it), which the
    // honest games keep on a loaded machine.
    Settings settings = GetSettings();
    settings.peerTimeoutMs = kTimeoutMs;
    SetSettings(settings);
    ASSERT_NO_FATAL_FAILURE(FormSession({&m_guestA, &m_guestB}, 8));
    // Each game knows the others before they send to each other.
    ASSERT_TRUE(test::PumpUntil(Peers(), [this] {
      for (TestPeer* peer : Peers())
        if (peer->Count(DPN_MSGID_CREATE_PLAYER) < 3) return false;
      return true;
    }));
    // Read before the notices are taken (Received).
    for (TestPeer* peer : Peers()) m_ids[peer] = peer->LocalId();
  }

  // A stranger joins with its shape.
  void Join(std::unique_ptr<Shape> shape) {
    m_strangers.emplace_back(new HostileGuest(m_port, m_application));
    m_shapes.push_back(std::move(shape));
    ASSERT_TRUE(m_strangers.back()->Join([this] {
      for (TestPeer* peer : Peers()) peer->m_pool->DoWork(100, 0);
    })) << Lines();
  }

  // The games play at some 50 frames a second, each honest one sending the others a
  // numbered message every 100 ms, while each stranger reads what comes and sends a datagram
  // of its shape every 5 ms, until every stranger was let go (or the time is up).
  bool PlayUntilTheStrangersAreLetGo() {
    const Clock::time_point until = Clock::now() + std::chrono::minutes(3);
    Clock::time_point nextMessage = Clock::now(), nextDatagram = Clock::now();
    while (Clock::now() < until) {
      for (TestPeer* peer : Peers()) peer->m_pool->DoWork(100, 0);
      if (Clock::now() >= nextMessage) {
        nextMessage += std::chrono::milliseconds(100);
        for (TestPeer* from : Peers()) {
          for (TestPeer* to : Peers()) {
            if (from == to) continue;
            EXPECT_EQ(DPN_OK, from->Send(m_ids[to], test::Numbered(m_sent[{from, to}]++, 24, 1)));
          }
        }
      }
      bool all = true;
      for (std::size_t i = 0; i < m_strangers.size(); ++i) {
        HostileGuest& stranger = *m_strangers[i];
        stranger.Service();
        if (stranger.Ended()) continue;
        all = false;
        if (Clock::now() >= nextDatagram) m_shapes[i]->SendNext(stranger);
      }
      if (Clock::now() >= nextDatagram) nextDatagram += std::chrono::milliseconds(5);
      for (TestPeer* peer : Peers()) m_received[peer].Take(*peer);
      // Each stranger heard its end, and the host's game took each leave (with the log
      // lines of the same run).
      if (all && m_received[&m_host].left.size() >= m_strangers.size()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Every honest game received every message the others sent it, in order, and nobody
  // honest left or was let go.
  void ExpectTheHonestPlayersWentOn() {
    for (TestPeer* peer : Peers()) {
      for (TestPeer* from : Peers()) {
        if (from == peer) continue;
        EXPECT_TRUE(m_received[peer].InOrder(m_ids[from]));
        EXPECT_GT(m_received[peer].Count(m_ids[from]), 20u);
      }
      for (const test::Notice& left : m_received[peer].left) {
        for (TestPeer* honest : Peers()) EXPECT_NE(m_ids[honest], left.player) << Lines();
      }
      EXPECT_TRUE(m_received[peer].ended.empty());
    }
  }

  TestPeer m_guestA, m_guestB;
  std::vector<std::unique_ptr<HostileGuest>> m_strangers;
  std::vector<std::unique_ptr<Shape>> m_shapes;
  // Numbered by sender and receiver.
  std::map<std::pair<TestPeer*, TestPeer*>, int> m_sent;
  std::map<TestPeer*, DPNID> m_ids;
  std::map<TestPeer*, test::Received> m_received;
};

// Three strangers at once, each keeping messages behind a gap it never fills: each is let
// go, hearing why, and the host's log says why: at twice the time-out for the gap, or at the
// time-out for the work its datagrams cost (messages numbered at random ahead of a gap cost
// ENet a walk past half of those held each, some thousands).
TEST_F(EnetHostileTest, StrangersWhoLeaveAGapOpenAreLetGoWhileTheHonestPlayersGoOn) {
  Join(std::unique_ptr<Shape>(new test::AheadAtRandom));
  Join(std::unique_ptr<Shape>(new test::Descending));
  Join(std::unique_ptr<Shape>(new test::Duplicates));
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(PlayUntilTheStrangersAreLetGo()) << Lines();
  int gaps = 0, work = 0;
  for (const auto& stranger : m_strangers) {
    EXPECT_TRUE(stranger->EndData() == kLeftAGap || stranger->EndData() == kTooCostly)
        << stranger->EndData();
    gaps += stranger->EndData() == kLeftAGap;
    work += stranger->EndData() == kTooCostly;
  }
  EXPECT_EQ(gaps, CountLines(GapLine())) << Lines();
  EXPECT_EQ(work, CountLines(WorkLine())) << Lines();
  // Copies of one held message ahead of the gap cost a walk past little.
  EXPECT_EQ(kLeftAGap, m_strangers[2]->EndData());
  ExpectTheHonestPlayersWentOn();
}

// A stranger whose datagrams cost the host more work than any game's, with no gap left open
// (the message it holds up keeps coming): let go when its datagrams were cut for their work
// for the time-out.
TEST_F(EnetHostileTest, AStrangerWhoseDatagramsCostTooMuchWorkIsLetGo) {
  Join(std::unique_ptr<Shape>(new test::UnfinishedFragments));
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(PlayUntilTheStrangersAreLetGo()) << Lines();
  EXPECT_EQ(kTooCostly, m_strangers[0]->EndData());
  EXPECT_EQ(1, CountLines(WorkLine())) << Lines();
  ExpectTheHonestPlayersWentOn();
}

// Strangers whose datagrams hold a datagram's worth of commands that bring nothing but each
// draw an answer from ENet (an acknowledgement): keep-alives (f), copies of a message taken
// long ago (g), bandwidth and throttle settings (h), 4,000 datagrams a second. Unanswered,
// each datagram drew some 32 datagrams of answers, and a host on a quiet machine drew 15
// frames a second instead of 35. Each answer is charged as work: what the host answers a
// stranger stays within its share of work (some 1,000 datagrams of answers a second), the
// stranger is let go for the work it costs, and the honest games go on.
TEST_F(EnetHostileTest, StrangersWhoseCommandsDrawOnlyAnswersAreLetGoAndAnsweredWithinTheirShare) {
  const Clock::time_point joined = Clock::now();
  for (test::Answered::Kind kind :
       {test::Answered::kPings, test::Answered::kCopies, test::Answered::kSettings})
    Join(std::unique_ptr<Shape>(new test::Answered(kind)));
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(PlayUntilTheStrangersAreLetGo()) << Lines();
  const double seconds = test::Milliseconds(Clock::now() - joined) / 1000;
  // The endpoint's share of work (EnetTransport.h): a burst of twice a datagram's, 4 M units a
  // second, 128 an answer, 32 answers a datagram; twice that, for what else the host sends.
  const double share = 2 * (2.7e6 + 4.2e6 * seconds) / 128 / 32;
  for (const auto& stranger : m_strangers) {
    std::printf("[ figures  ] a stranger sent %ld datagrams and read %ld in %.1f s\n",
                stranger->Sent(), stranger->DatagramsRead(), seconds);
    EXPECT_EQ(kTooCostly, stranger->EndData());
    EXPECT_LT(double(stranger->DatagramsRead()), share)
        << stranger->DatagramsRead() << " answers to " << stranger->Sent() << " datagrams in "
        << seconds << " s";
  }
  EXPECT_EQ(3, CountLines(WorkLine())) << Lines();
  ExpectTheHonestPlayersWentOn();
}

// Empty messages in order cost their records: an endpoint whose caller takes nothing for
// now acknowledges what its queue and ENet may hold of them (counted as messages), and no
// more: before, it took in every one, since they cost no bytes.
TEST(EnetEmptyMessagesTest, MessagesThatCostNoBytesStillCostTheirRecords) {
  test::BackendScope scope(Backend::Enet);
  Settings settings = GetSettings();
  // The caller never counts as away (which takes far more in).
  settings.peerTimeoutMs = 600000;
  settings.awayAfterMs = 600000;
  SetSettings(settings);
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 4));
  HostileGuest stranger(host->GetPort(), test::MakeGuid(7));
  ASSERT_TRUE(stranger.Join([] {}, 120000, false));
  const std::size_t kSent = 60000;
  for (std::size_t i = 0; i < kSent; ++i) stranger.SendMessage(HostileGuest::Bytes());
  stranger.Flush();
  // Until the host has acknowledged them all, or refused the rest twice.
  const Clock::time_point until = Clock::now() + std::chrono::minutes(5);
  while (stranger.Unacknowledged() > 0 && stranger.MostSendAttempts() < 3 && Clock::now() < until) {
    stranger.Service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::size_t taken = kSent - stranger.Unacknowledged();
  // The endpoint's queue (1,024 messages) and ENet (32,768 ready to be taken, and 20,480
  // held behind the first it refused), and those of the datagram on its way.
  EXPECT_LE(taken, 1024u + 32768u + 20480u + 300u);
  EXPECT_GE(taken, 1024u);
}

}  // namespace
