// The ends of connections and sessions over real sockets on 127.0.0.1: whatever a side sent
// before it ended the session, its part in it or its connection reaches the other side
// before the end, however long that side takes to read it; the end gives up only on a
// side the layer lets go anyway (a message unacknowledged, or nothing heard, for the peer
// time-out), which hears why; and a game that quits meanwhile logs what it leaves
// undelivered, and to whom. Everything is waited for by events.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Commands.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/UdpRelay.h"

namespace {

using namespace plat::dplay8;
using test::EnetServiceTest;
using test::HostGuestAndSender;
using test::TestPeer;

// A peer time-out no load of the machine comes near: the session tests below decide by
// what arrives, never by a time-out that a slow machine could bring on.
const std::uint32_t kLongTimeOutMs = 600000;

void SetPeerTimeOut(std::uint32_t milliseconds) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = milliseconds;
  SetSettings(settings);
}

// A side that ends the session, or its part in it, right after sending much (a game's
// closing state: 100,000 messages) has everything it sent received, in order, and then the
// end with its code, though the other side takes a game's share a frame (the layer's 256
// notices) at 100 frames a second, some four seconds of reading (many more on a loaded
// machine), and the end comes while most of it still waits at the sender: the host
// terminates the session and closes (as the network service does), kicks the guest (and
// goes on, or closes), or closes; or the guest closes. At the default peer time-out: a
// reader that keeps reading is not let go, however long the burst takes it. Before, a
// closed peer's endpoint gave its ends two seconds, and a close dropped a kick's at once:
// the rest, with the end, was lost; later, an end handed everything to ENet at once, whose
// sends then slowed to a crawl, and let go a reader the burst took past the time-out.
struct SessionEnd {
  const char* name;
  test::Ending how;
};

void PrintTo(const SessionEnd& end, std::ostream* out) { *out << end.name; }

// Works the peers until `at` has heard an end (its session's, or a player's); false after
// the time. What it received meanwhile goes into `received`.
bool UntilAnEnd(const std::vector<TestPeer*>& peers, TestPeer& at, test::Received* received) {
  return test::PumpUntil(
      peers,
      [&] {
        received->Take(at);
        return !received->ended.empty() || !received->left.empty();
      },
      240000);
}

class EnetSessionEndTest : public EnetServiceTest,
                           public ::testing::WithParamInterface<SessionEnd> {};

TEST_P(EnetSessionEndTest, EverythingSentBeforeTheEndComesThenTheEnd) {
  const SessionEnd end = GetParam();
  TestPeer guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&guest}));
  const bool byGuest = end.how == test::Ending::GuestCloses;
  TestPeer& sender = byGuest ? guest : m_host;
  TestPeer& receiver = byGuest ? m_host : guest;
  const DPNID senderId = sender.LocalId(), guestId = guest.LocalId(), hostId = m_host.LocalId();
  receiver.m_notices.clear();
  const int kMessages = 100000;
  for (int i = 0; i < kMessages; ++i)
    ASSERT_EQ(DPN_OK, sender.Send(byGuest ? hostId : 0, test::Numbered(i, 40, 0x45)));
  ASSERT_TRUE(test::EndSession(end.how, m_host, guest, guestId));
  test::Received atReceiver;
  const test::Clock::time_point start = test::Clock::now();
  EXPECT_TRUE(test::PumpAtRate(
      {&receiver, &sender}, 100,
      [&] {
        atReceiver.Take(receiver);
        return byGuest ? !atReceiver.left.empty() : !atReceiver.ended.empty();
      },
      240000))
      << atReceiver.Count(senderId) << " came\n"
      << Lines();
  std::printf("[ figures  ] %ld of the %d messages came before the end, in %.1f s\n",
              atReceiver.beforeAnEnd, kMessages,
              test::Milliseconds(test::Clock::now() - start) / 1000);
  EXPECT_EQ(kMessages, atReceiver.beforeAnEnd);
  EXPECT_EQ(std::size_t(kMessages), atReceiver.Count(senderId));
  EXPECT_TRUE(atReceiver.InOrder(senderId));
  // The end with its code: the terminate's and the kick's data; a closing host says no
  // more than that the session is over; a closing guest leaves as any guest does.
  if (byGuest) {
    ASSERT_EQ(1u, atReceiver.left.size());
    EXPECT_EQ(DPNDESTROYPLAYERREASON_NORMAL, atReceiver.left[0].reason);
  } else if (end.how == test::Ending::HostCloses) {
    ASSERT_EQ(1u, atReceiver.ended.size());
    EXPECT_EQ(DPNERR_CONNECTIONLOST, atReceiver.ended[0].result);
    EXPECT_FALSE(atReceiver.ended[0].hasData);
  } else {
    ASSERT_EQ(1u, atReceiver.ended.size());
    EXPECT_EQ(DPN_OK, atReceiver.ended[0].result);
    EXPECT_EQ((test::Bytes{7, 0, 0, 0}), atReceiver.ended[0].bytes);
  }
  EXPECT_EQ(0, CountLines("let go")) << Lines();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EnetSessionEndTest,
    ::testing::Values(SessionEnd{"HostTerminates", test::Ending::HostTerminates},
                      SessionEnd{"HostKicks", test::Ending::HostKicks},
                      SessionEnd{"HostKicksAndCloses", test::Ending::HostKicksAndCloses},
                      SessionEnd{"HostCloses", test::Ending::HostCloses},
                      SessionEnd{"GuestCloses", test::Ending::GuestCloses}),
    [](const ::testing::TestParamInfo<SessionEnd>& info) { return std::string(info.param.name); });

// The host ends the session right after sending its guest more than a player may hold
// (64 MB): the end does not wait for a player the host lets go anyway. The guest is let go
// at once and told why, as it would be without the end; before, the end handed it all to
// ENet and the guest lost it with the end two seconds later. (The guest's game takes
// nothing meanwhile, and is never taken for away, so that its endpoint takes in only its
// usual share however long the machine takes to send.)
TEST_F(EnetServiceTest, AnEndLetsGoAtOnceAPlayerWithMoreWaitingThanAPlayerMayHold) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = kLongTimeOutMs;
  settings.awayAfterMs = kLongTimeOutMs;
  SetSettings(settings);
  TestPeer guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&guest}));
  const DPNID guestId = guest.LocalId(), hostId = m_host.LocalId();
  guest.m_notices.clear();
  for (int i = 0; i < 2200; ++i)
    ASSERT_EQ(DPN_OK, m_host.Send(0, test::Numbered(i, kMaxMessageSize, 0x71)));
  const std::uint32_t code = 1;
  ASSERT_EQ(DPN_OK, m_host.m_peer->TerminateSession(&code, 4, 0));
  test::Received atGuest;
  EXPECT_TRUE(UntilAnEnd({&m_host, &guest}, guest, &atGuest)) << Lines();
  ASSERT_EQ(1u, atGuest.ended.size());
  EXPECT_EQ(DPNERR_BACKLOG, atGuest.ended[0].result);
  EXPECT_TRUE(atGuest.InOrder(hostId));
  EXPECT_EQ(1, CountLines("dplay8: player " + std::to_string(guestId) + " at 127.0.0.1:"))
      << Lines();
  EXPECT_EQ(1, CountLines("more than 67108864); let go")) << Lines();
  EXPECT_EQ(1, CountLines("dplay8: the host let this player go: more waited for this player"))
      << Lines();
}

// A guest closes right after sending its host more than the host's busy endpoint takes in
// (64 MB) while the host's game does not work: the guest's end gives up once a message has
// waited the peer time-out, and the host, back at work, has what came in order, then hears
// that the guest left and why. Before, the guest's endpoint went after two seconds, and the
// host heard of its leaving only from its silence.
TEST_F(EnetServiceTest, AGuestsEndGivesUpOnAHostThatTakesTooLittleAndTheHostHearsWhy) {
  SetPeerTimeOut(2000);
  TestPeer guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&guest}));
  const DPNID guestId = guest.LocalId(), hostId = m_host.LocalId();
  m_host.m_notices.clear();
  for (int i = 0; i < 2200; ++i)
    ASSERT_EQ(DPN_OK, guest.Send(hostId, test::Numbered(i, kMaxMessageSize, 0x72)));
  ASSERT_EQ(DPN_OK, guest.m_peer->Close(0));
  const std::string gaveUp =
      "the host (player " + std::to_string(hostId) + ") at 127.0.0.1:" + std::to_string(m_port) +
      " takes too little of what was sent to it before the end of its connection (";
  EXPECT_TRUE(test::PumpUntil(
      {&guest}, [&] { return CountLines(gaveUp) == 1; }, 240000))
      << Lines();
  test::Received atHost;
  EXPECT_TRUE(UntilAnEnd({&m_host}, m_host, &atHost)) << Lines();
  ASSERT_EQ(1u, atHost.left.size());
  EXPECT_EQ(guestId, atHost.left[0].player);
  EXPECT_EQ(DPNDESTROYPLAYERREASON_HOSTBEHIND, atHost.left[0].reason);
  EXPECT_TRUE(atHost.InOrder(guestId));
  EXPECT_LT(atHost.Count(guestId), 2200u);
  EXPECT_EQ(1, CountLines("dplay8: player " + std::to_string(guestId) +
                          " at 127.0.0.1:"))  // and its port
      << Lines();
  EXPECT_EQ(1, CountLines(" left: what it sent before it left waited its peer time-out for this "
                          "host to take it"))
      << Lines();
}

// One endpoint ends its connection to the other after sending it more than the other's
// endpoint takes in for a game away (64 MB), while the other's game polls but takes
// nothing: once a message has waited the peer time-out, the end gives up, the other side
// hears why (kFellBehind), after what it had taken in, and the log names the other side
// and what waited. The host ends it as a kick does (Disconnect); the guest as a close does
// (Shutdown, then Linger until the endpoint may go). Before, the end went after two
// seconds without a reason.
struct GivingUp {
  const char* name;
  bool byHost;
};

void PrintTo(const GivingUp& ender, std::ostream* out) { *out << ender.name; }

class EnetEndGiveUpTest : public EnetServiceTest, public ::testing::WithParamInterface<GivingUp> {};

//
// The time-out leaves the reader's polls seconds apart before it counts as away (a
// quarter of the time-out): at 2 s, polls 500 ms apart (a loaded machine, the thread
// sanitizer's build) made it a game away, whose endpoint takes in up to 64 MB, and in
// such a run no end gave up within four minutes.
TEST_P(EnetEndGiveUpTest, AnEndGivesUpOnASideThatTakesNothingAndSaysWhy) {
  const GivingUp ender = GetParam();
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 20000;
  settings.awayAfterMs = settings.peerTimeoutMs;
  SetSettings(settings);
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  Transport* ending = ender.byHost ? sides.host.get() : sides.guest.get();
  Transport* reader = ender.byHost ? sides.guest.get() : sides.host.get();
  const ConnectionId on = ender.byHost ? sides.guestConnection : sides.guestSide;
  const ConnectionId heard = ender.byHost ? sides.guestSide : sides.guestConnection;
  ending->Name(on, "player 9 of the test");
  const int kMessages = 2200;
  const test::Bytes message(32000, 0x5A);
  for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(ending->Send(on, message.data(), message.size()));
  ending->Flush();
  if (ender.byHost)
    ending->Disconnect(on);
  else
    ending->Shutdown();
  const std::string line =
      "dplay8: player 9 of the test takes too little of what was sent to it before the end of "
      "its connection (";
  bool done = false;
  for (const auto deadline = HostGuestAndSender::Until(240000);
       !(done && CountLines(line) == 1) && test::Clock::now() < deadline;) {
    std::vector<TransportEvent> none;
    reader->Poll(&none, 0);
    reader->Flush();
    if (ender.byHost)
      ending->Flush();
    else
      done = ending->Linger();
    done = done || ender.byHost;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(1, CountLines(line)) << Lines();
  // What the reader's endpoint took in, in order, then the end with its reason.
  std::vector<TransportEvent> events;
  int received = 0;
  for (const auto deadline = HostGuestAndSender::Until(240000);
       (events.empty() || events.back().kind != TransportEvent::Disconnected) &&
       test::Clock::now() < deadline;) {
    std::vector<TransportEvent> more;
    reader->Poll(&more, 100000);
    reader->Flush();
    for (TransportEvent& event : more) {
      if (event.connection != heard) continue;
      if (event.kind == TransportEvent::Received) ++received;
      if (event.kind == TransportEvent::Received && !events.empty()) continue;
      events.push_back(std::move(event));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(TransportEvent::Disconnected, events.back().kind);
  EXPECT_EQ(std::uint32_t(kFellBehind), events.back().reason);
  EXPECT_LT(received, kMessages);
  std::printf("[ figures  ] %d of the %d messages came before the end gave up\n", received,
              kMessages);
}

INSTANTIATE_TEST_SUITE_P(Enders, EnetEndGiveUpTest,
                         ::testing::Values(GivingUp{"TheHostDisconnects", true},
                                           GivingUp{"TheGuestShutsDown", false}),
                         [](const ::testing::TestParamInfo<GivingUp>& info) {
                           return std::string(info.param.name);
                         });

// The other side's game is gone when a connection ends with messages waiting: the end
// gives up once nothing has come from that side for the peer time-out, and says what waited;
// the endpoint, shut down, may then go. Before, it went after two seconds, saying nothing.
TEST_F(EnetServiceTest, AnEndGivesUpOnASilentSideAndSaysWhatWaited) {
  SetPeerTimeOut(2000);
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  Transport* host = sides.host.get();
  host->Name(sides.guestConnection, "player 9 of the test");
  sides.guest.reset();
  const test::Bytes message(1000, 0x5A);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(host->Send(sides.guestConnection, message.data(), message.size()));
  host->Shutdown();
  bool done = false;
  for (const auto deadline = HostGuestAndSender::Until(240000);
       !done && test::Clock::now() < deadline;) {
    done = host->Linger();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(1, CountLines("dplay8: player 9 of the test: nothing heard from it for the peer "
                          "time-out (2000 ms) while the end of its connection waited, behind 10 "
                          "messages (10000 bytes); let go"))
      << Lines();
}

// A relay that passes everything but the host's ends of the connection (its disconnect
// commands), which it drops. The layer's own datagrams (the ticket that answers a knock)
// pass whole: read as ENet's, their bytes may look like anything.
class EndlessRelay : public test::UdpRelay {
 public:
  explicit EndlessRelay(std::uint16_t hostPort) : UdpRelay(hostPort) {
    Start([this] {
      Shuttle([this](const std::uint8_t* data, std::size_t size) { ToHost(data, size); },
              [](const std::uint8_t* data, std::size_t size, const auto& toGuest) {
                bool end = false;
                if (!wire::LooksLikeSearch(data, size))
                  EachEnetCommand(data, size, [&end](const ENetProtocol& command, std::size_t) {
                    end = (command.header.command & ENET_PROTOCOL_COMMAND_MASK) ==
                          ENET_PROTOCOL_COMMAND_DISCONNECT;
                    return !end;
                  });
                if (!end) toGuest(data, size);
              });
    });
  }
  ~EndlessRelay() { Finish(); }
};

// The other side takes everything sent before the end and keeps acknowledging and answering,
// but never the end itself (its line loses every one): the end gives up at the peer
// time-out, counted from when it went (once all before it was taken), and the log says that
// what waited was the end alone. Before, it said "0 messages, 0 bytes wait for it, the oldest
// for" the whole time since the end was given. The line loses whole datagrams, so that the
// guest hears nothing more of the host once the end goes: it keeps a long time-out of its
// own, and so stays to be let go rather than end the connection itself first.
TEST_F(EnetServiceTest, AnEndGivesUpOnASideThatTakesAllButTheEndAndSaysSo) {
  SetPeerTimeOut(2000);
  Settings settings = GetSettings();
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
  Settings patient = settings;
  patient.peerTimeoutMs = 600000;
  std::unique_ptr<Transport> guest = MakeTransport(Backend::Enet, patient);
  ASSERT_TRUE(guest->Open());
  EndlessRelay relay(host->GetPort());
  ASSERT_NE(0u, guest->Connect(NetAddress{0x7F000001, relay.Port()}));
  ConnectionId toGuest = 0;
  int received = 0;
  auto serve = [&] {
    std::vector<TransportEvent> events;
    host->Poll(&events, 100000);
    for (const TransportEvent& event : events)
      if (event.kind == TransportEvent::Connected) toGuest = event.connection;
    host->Flush();
    events.clear();
    guest->Poll(&events, 100000);
    for (const TransportEvent& event : events) received += event.kind == TransportEvent::Received;
    guest->Flush();
  };
  for (const auto deadline = HostGuestAndSender::Until(60000);
       toGuest == 0 && test::Clock::now() < deadline;)
    serve();
  ASSERT_NE(0u, toGuest);
  host->Name(toGuest, "player 9 of the test");
  const test::Bytes message(1000, 0x5A);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(host->Send(toGuest, message.data(), message.size()));
  host->Disconnect(toGuest);
  const std::string line =
      "dplay8: player 9 of the test took all that was sent to it, but not the end of its "
      "connection, which waited for it ";
  for (const auto deadline = HostGuestAndSender::Until(240000);
       CountLines(line) == 0 && test::Clock::now() < deadline;) {
    serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(10, received);
  EXPECT_EQ(1, CountLines(line)) << Lines();
  EXPECT_EQ(1, CountLines(" ms, the peer time-out; let go")) << Lines();
  EXPECT_EQ(0, CountLines("takes too little")) << Lines();
}

// A game that quits while an end still waits for the other side (here gone, and the peer
// time-out long) waits a little, then says what it leaves undelivered, and to whom: once
// before the wait (a second signal would end the game in it) and once after. Before, the
// endpoint went without a word.
TEST_F(EnetServiceTest, AGameThatQuitsDuringAnEndSaysWhatItLeavesUndelivered) {
  SetPeerTimeOut(kLongTimeOutMs);
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  sides.host->Name(sides.guestConnection, "player 9 of the test");
  sides.guest.reset();
  const test::Bytes message(1000, 0x5A);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(sides.host->Send(sides.guestConnection, message.data(), message.size()));
  RetireEndpoint(std::move(sides.host));
  FinishEndpoints();
  EXPECT_EQ(1, CountLines("dplay8: the game ends while player 9 of the test has yet to take what "
                          "was sent to it: 10 messages (10000 bytes) and the end of its "
                          "connection; it waits 250 ms at most"))
      << Lines();
  EXPECT_EQ(1, CountLines("dplay8: the game ended before player 9 of the test took what was sent "
                          "to it: 10 messages (10000 bytes) and the end of its connection are not "
                          "delivered"))
      << Lines();
}

}  // namespace
