// The ENet endpoint's queue over real sockets on 127.0.0.1: a connection that sends
// faster than its messages are taken waits for them, while a guest stays and its
// messages are read a few polls after they come.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/EnetTestSupport.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;
using test::EnetServiceTest;
using test::HostGuestAndSender;

// A poll moved everything ENet had into the endpoint's queue, and the session layer
// takes a few hundred events a poll: a connection sending faster than that grew the
// queue without bound, and a later bound ended it, although a host sending a large world
// at once to a player whose game is busy does just that. Here the host's endpoint runs
// while nothing is taken from its queue: the queue stops growing once it holds its share
// (what is past it waits inside ENet and at the sender), nobody is ended, and once the
// host reads, every message comes (messages: many small ones; bytes: fewer large ones).
// A caller that polls takes nothing past the usual bounds meanwhile; one that does not
// poll at all (away, a level loading) has its queue take up to the bound for an away
// caller (64 MB with the messages' allowances), past which the rest waits too.
struct Outpacing {
  const char* name;
  std::size_t size;  // of each message
  int count;         // sent, more than the queue takes
  bool away;         // the host does not poll at all while nothing is read
  int idleMs;        // while nothing is read
};

class EnetQueueTest : public EnetServiceTest, public ::testing::WithParamInterface<Outpacing> {};

TEST_P(EnetQueueTest, AConnectionThatOutpacesItsReaderWaitsForItAndAGuestStays) {
  const Outpacing outpacing = GetParam();
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  Transport* host = sides.host.get();
  Transport* guest = sides.guest.get();
  Transport* sender = sides.sender.get();
  std::vector<TransportEvent>& hostEvents = sides.hostEvents;
  const ConnectionId guestSide = sides.guestSide, guestConnection = sides.guestConnection;
  const ConnectionId senderSide = sides.senderSide, senderConnection = sides.senderConnection;
  auto serve = [&](std::size_t hostLimit) { sides.Serve(hostLimit); };
  const auto until = &HostGuestAndSender::Until;

  for (int i = 0; i < 10; ++i) {
    const Bytes message{std::uint8_t(i)};
    ASSERT_TRUE(guest->Send(guestSide, message.data(), message.size()));
  }
  for (int i = 0; i < outpacing.count; ++i) {
    Bytes message(outpacing.size, 0x5A);
    std::memcpy(message.data(), &i, std::min(sizeof i, message.size()));
    ASSERT_TRUE(sender->Send(senderSide, message.data(), message.size())) << i;
  }
  // Nothing is read for a while: the queue takes its share and no more. Away, its share
  // is past its usual bounds: the wait lasts until the sender has had more than half of its
  // messages acknowledged (the queue took them, but for ENet's 1 MB), however long a loaded
  // machine takes to carry them; a queue that stopped at its usual bounds would never let
  // it end. (A wait of five seconds found a loaded machine had carried 674 of the 2,200.)
  const std::size_t sent = sender->Backlog(senderSide);
  const std::size_t cost = sent / std::size_t(outpacing.count);
  const std::size_t takenInEnet = (1u << 20) / outpacing.size + 1;
  const std::size_t mustTake = std::size_t(outpacing.count / 2) + takenInEnet + 1;
  for (const auto deadline = until(outpacing.idleMs); Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(sides.Serve(0, !outpacing.away));
  for (const auto deadline = until(240000); outpacing.away &&
                                            sender->Backlog(senderSide) > sent - mustTake * cost &&
                                            Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(sides.Serve(0, false));
  // Each connection's messages come in the order sent, the two interleaved as they may.
  int guestMessages = 0, senderMessages = 0;
  auto take = [&](const TransportEvent& event) {
    ASSERT_EQ(TransportEvent::Received, event.kind);
    if (event.connection == guestConnection) {
      EXPECT_EQ(Bytes{std::uint8_t(guestMessages)}, event.bytes);
      ++guestMessages;
      return;
    }
    ASSERT_EQ(senderConnection, event.connection);
    int number = -1;
    std::memcpy(&number, event.bytes.data(), std::min(sizeof number, event.bytes.size()));
    if (outpacing.size >= sizeof number) {
      ASSERT_EQ(senderMessages, number);
    }
    ++senderMessages;
  };
  host->Poll(&hostEvents, std::size_t(-1));
  for (const TransportEvent& event : hostEvents) ASSERT_NO_FATAL_FAILURE(take(event));
  EXPECT_LT(senderMessages, outpacing.count);
  std::printf("[ figures  ] the queue took %d of the %d messages while nothing was read\n",
              senderMessages, outpacing.count);
  // Away, it took far past its usual bounds (1,024 messages, 1 MB).
  if (outpacing.away) {
    EXPECT_GT(senderMessages, outpacing.count / 2);
  }

  // Read as the session layer reads: every message comes, and nobody is ended.
  for (const auto deadline = until(60000);
       (senderMessages < outpacing.count || guestMessages < 10) && Clock::now() < deadline;) {
    hostEvents.clear();
    ASSERT_NO_FATAL_FAILURE(serve(256));
    for (const TransportEvent& event : hostEvents) ASSERT_NO_FATAL_FAILURE(take(event));
  }
  EXPECT_EQ(10, guestMessages);
  EXPECT_EQ(outpacing.count, senderMessages);
  EXPECT_EQ(0, std::count_if(m_log.begin(), m_log.end(), [](const std::string& line) {
              return line.find("it is ended") != std::string::npos;
            }));

  // The guest goes on.
  hostEvents.clear();
  const Bytes last{'z'};
  ASSERT_TRUE(guest->Send(guestSide, last.data(), last.size()));
  for (const auto deadline = until(60000); hostEvents.empty() && Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(serve(100000));
  ASSERT_EQ(1u, hostEvents.size());
  EXPECT_EQ(TransportEvent::Received, hostEvents[0].kind);
  EXPECT_EQ(guestConnection, hostEvents[0].connection);
  EXPECT_EQ(last, hostEvents[0].bytes);
}

// A caller back from a while away (a level loading) takes what its queue took meanwhile at
// its own pace, and the queue takes again what it hands over, so that the other side's
// messages go on being acknowledged; but it never grows while the caller polls: when more
// comes than the caller takes, the rest waits at the sender, which then sees that its
// reader stays behind. Here a guest that took 10,000 messages while away takes 16 a frame
// while the host sends it 64 a frame; its queue grew by the difference until it held
// 64 MB.
TEST_F(EnetServiceTest, AQueueBackFromAwayNeverHoldsMoreThanItTookWhileAway) {
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  Transport* host = sides.host.get();
  Transport* guest = sides.guest.get();
  const auto until = &HostGuestAndSender::Until;
  const Bytes message(1000, 0x5A);
  const int kAway = 10000;
  auto send = [&](int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(host->Send(sides.guestConnection, message.data(), message.size()));
    host->Flush();
  };
  auto keepOthers = [&] {
    std::vector<TransportEvent> events;
    for (Transport* side : {host, sides.sender.get()}) {
      side->Poll(&events, 100000);
      side->Flush();
    }
    for (const TransportEvent& event : events)
      ASSERT_NE(TransportEvent::Disconnected, event.kind) << "a side was let go";
  };
  // Away: the guest does not poll, and its endpoint takes all of it in.
  ASSERT_NO_FATAL_FAILURE(send(kAway));
  for (const auto deadline = until(60000);
       host->Backlog(sides.guestConnection) > 0 && Clock::now() < deadline;) {
    ASSERT_NO_FATAL_FAILURE(keepOthers());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(0u, host->Backlog(sides.guestConnection)) << "the guest's endpoint took it not in";
  // Back: 16 a frame taken, 64 a frame sent.
  std::size_t received = 0;
  for (int frame = 0; frame < 400; ++frame) {
    std::vector<TransportEvent> events;
    guest->Poll(&events, 16);
    for (const TransportEvent& event : events) {
      ASSERT_EQ(TransportEvent::Received, event.kind);
      ++received;
    }
    guest->Flush();
    ASSERT_NO_FATAL_FAILURE(send(64));
    ASSERT_NO_FATAL_FAILURE(keepOthers());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<TransportEvent> held;
  guest->Poll(&held, std::size_t(-1));
  std::printf(
      "[ figures  ] back from away, the guest took %zu messages; its queue then held %zu; "
      "%zu bytes waited for it at the host\n",
      received, held.size(), host->Backlog(sides.guestConnection));
  EXPECT_LE(held.size(), std::size_t(kAway));
  EXPECT_GT(host->Backlog(sides.guestConnection), 0u);
}

// However a connection ends, its endpoint keeps nothing of it once ENet has let go of what
// was sent on it: a host whose guests join and leave in a loop (a stranger's, or a long
// evening's) would otherwise keep a record for each, and go through all of them in every
// run of its thread. The host sends its guest messages of 1,000 bytes, taken or not yet,
// and the connection ends by either side.
struct Ending {
  const char* name;
  enum By { GuestLeaves, GuestFallsSilent, HostDisconnects, HostLetsGo } by;
  int messages;
  bool taken;  // the guest has acknowledged them all before the end
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class EnetEndingTest : public EnetServiceTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EnetEndingTest, AConnectionThatEndedLeavesNoRecordOfWhatWasSentOnIt) {
  const Ending ending = GetParam();
  // The sides keep the settings' peer time-out (10 s): the silent guest's end comes at it,
  // and no side is let go for the machine's own pauses while the connections are made.
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  Transport* host = sides.host.get();
  const auto until = &HostGuestAndSender::Until;
  const std::uint64_t before = GetEnetCounts().outboxes;
  const Bytes message(1000, 0x5A);
  for (int i = 0; i < ending.messages; ++i)
    ASSERT_TRUE(host->Send(sides.guestConnection, message.data(), message.size()));
  host->Flush();
  EXPECT_EQ(before + 1, GetEnetCounts().outboxes);
  for (const auto deadline = until(60000);
       ending.taken && host->Backlog(sides.guestConnection) > 0 && Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(sides.Serve(100000));
  if (ending.taken) {
    ASSERT_EQ(0u, host->Backlog(sides.guestConnection));
  }

  bool ended = false;  // the host heard of the end, when the guest ended it
  switch (ending.by) {
    case Ending::GuestLeaves:
      sides.guest->Disconnect(sides.guestSide);
      break;
    case Ending::GuestFallsSilent:
      sides.guest.reset();
      break;
    case Ending::HostDisconnects:
      host->Disconnect(sides.guestConnection);
      ended = true;
      break;
    case Ending::HostLetsGo:
      host->LetGo(sides.guestConnection, kFellBehind);
      ended = true;
      break;
  }
  for (const auto deadline = until(60000);
       !(ended && GetEnetCounts().outboxes == before) && Clock::now() < deadline;) {
    std::vector<TransportEvent> events;
    for (Transport* side : {host, sides.guest.get(), sides.sender.get()}) {
      if (!side) continue;
      side->Poll(&events, 100000);
      side->Flush();
    }
    for (const TransportEvent& event : events)
      if (event.kind == TransportEvent::Disconnected && event.connection == sides.guestConnection)
        ended = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ended) << "the host never heard of the end";
  EXPECT_EQ(before, GetEnetCounts().outboxes);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EnetEndingTest,
    ::testing::Values(
        Ending{"TheGuestLeavesHavingTakenAll", Ending::GuestLeaves, 10, true},
        Ending{"TheGuestLeavesWithTwoMegabytesComing", Ending::GuestLeaves, 2000, false},
        Ending{"TheGuestFallsSilentWithTwoMegabytesComing", Ending::GuestFallsSilent, 2000, false},
        Ending{"TheHostDisconnectsHavingSentAll", Ending::HostDisconnects, 10, true},
        Ending{"TheHostDisconnectsWithTwoMegabytesToSend", Ending::HostDisconnects, 2000, false},
        Ending{"TheHostLetsItGoWithTwoMegabytesToSend", Ending::HostLetsGo, 2000, false}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A connection that keeps sending faster than the host reads shares the endpoint's queue
// with everyone else, who must not wait behind all of it: a guest's message is read within
// a few polls of the session layer while the other connection goes on sending; and so
// after a while in which the host did not poll (a level loading), when its queue took
// everything that came, far past its usual bounds.
class EnetOutpacedQueueTest : public EnetServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnetOutpacedQueueTest, AGuestsMessageWaitsAFewPollsBehindAConnectionThatOutpacesTheHost) {
  const int awayMs = GetParam();
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  std::vector<TransportEvent>& hostEvents = sides.hostEvents;
  const auto until = &HostGuestAndSender::Until;

  // The sender sends four times what the host takes in a poll, frame after frame.
  const std::size_t kPoll = 256;
  const Bytes flood(4, 0x5A);
  auto frame = [&](bool hostPolls) {
    for (std::size_t i = 0; i < 4 * kPoll; ++i)
      ASSERT_TRUE(sides.sender->Send(sides.senderSide, flood.data(), flood.size()));
    hostEvents.clear();
    ASSERT_NO_FATAL_FAILURE(sides.Serve(kPoll, hostPolls));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  for (const auto deadline = until(awayMs); Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(frame(false));
  // Until the host's queue is full of the sender's messages: the sender's part of what ENet
  // received runs well ahead of what the host has read.
  std::size_t full = 0;
  for (const auto deadline = until(60000); full < 40 && Clock::now() < deadline;) {
    ASSERT_NO_FATAL_FAILURE(frame(true));
    full = hostEvents.size() == kPoll ? full + 1 : 0;
  }
  ASSERT_EQ(40u, full) << "the sender never outpaced the host";

  // The polls count from when the host's endpoint has the message (the guest heard it
  // acknowledged): before, it waits in the socket behind what the sender sent, for as long
  // as the host's thread takes to read that on a loaded machine.
  const Bytes message{'g'};
  ASSERT_TRUE(sides.guest->Send(sides.guestSide, message.data(), message.size()));
  int polls = 0, pollsBefore = 0;
  bool heard = false;
  for (const auto deadline = until(120000); !heard && Clock::now() < deadline;) {
    const bool arrived = sides.guest->Backlog(sides.guestSide) == 0;
    ASSERT_NO_FATAL_FAILURE(frame(true));
    ++(arrived ? polls : pollsBefore);
    for (const TransportEvent& event : hostEvents)
      if (event.connection == sides.guestConnection) {
        EXPECT_EQ(message, event.bytes);
        heard = true;
      }
  }
  ASSERT_TRUE(heard) << "the guest's message never came";
  std::printf("[ figures  ] the guest's message came in poll %d after it arrived (%d before)\n",
              polls, pollsBefore);
  // What the queue holds ahead of it, and a few frames for it to cross: a queue read in
  // order behind the whole backlog took some 66 polls.
  EXPECT_LE(polls, 16);
}

// The host polls throughout, or was away for a few seconds first.
INSTANTIATE_TEST_SUITE_P(HostAwayMs, EnetOutpacedQueueTest, ::testing::Values(0, 3000));

INSTANTIATE_TEST_SUITE_P(Senders, EnetQueueTest,
                         ::testing::Values(Outpacing{"SmallMessages", 4, 20000, false, 1500},
                                           Outpacing{"LargeMessages", 4096, 300, false, 1500},
                                           Outpacing{"AwayCaller", 32000, 2200, true, 0}),
                         [](const ::testing::TestParamInfo<Outpacing>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
