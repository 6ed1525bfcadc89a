// The ENet endpoint's reading and time-out over real sockets on 127.0.0.1: a host's
// port flooded with junk keeps serving its players at their pace, also when the host
// draws only a few frames a second, and a player who falls silent leaves when the
// silence reaches the time-out, while a player with nothing to say stays; datagrams that
// forge a guest's address neither end it nor speak for it, and a joiner drawing a frame
// every few seconds joins.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Commands.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/HostileGuest.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/TestPeer.h"
#include "tests/compat/dplay8/UdpRelay.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;
using test::EnetServiceTest;
using test::Milliseconds;
using test::TestPeer;

// A relay on 127.0.0.1 between one guest and the host, on a thread of its own: what
// comes to its port goes on to the host from a port of its own, and what the host sends
// there goes back to the guest, until it is cut; then nothing passes either way, as with
// a killed process (whose endpoint's thread no longer answers either). It keeps the
// header field (slot, session and flags) of the last datagram it passed to the host.
class Relay : public test::UdpRelay {
 public:
  explicit Relay(std::uint16_t hostPort) : UdpRelay(hostPort) {
    Start([this] { Run(); });
  }
  ~Relay() { Finish(); }

  void Cut() { m_cut = true; }
  // Drops every datagram to the host that holds a run of 64 bytes of `marker` until it
  // has passed `bytes` bytes to the host after the first one dropped, or until less
  // than a message's worth (16 KB) has passed in `stall`, acknowledgements and pings
  // alone (PassedAll tells which).
  void DropMarkedUntilPast(std::uint8_t marker, std::size_t bytes,
                           std::chrono::milliseconds stall) {
    m_marker = marker;
    m_stall = stall;
    m_dropUntil = bytes;
  }
  bool PassedAll() const { return m_passedAll; }
  // The messages (by their numbers) that passed while marked ones were dropped.
  long MessagesPassedWhileDropping() const { return m_messagesPassed; }
  // When the last datagram to the host went.
  Clock::time_point LastToHost() const { return Clock::time_point(Clock::duration(m_lastToHost)); }
  // The keep-alives (ENet's pings) passed either way, and how many came less than 400 ms
  // after the one before of the same side, as the relay read them.
  long Pings() const { return m_pings; }
  long QuickPings() const { return m_quickPings; }
  std::uint16_t LastHeader() const { return m_header; }
  // A datagram to the host from the relay's port: one that forges the guest's address.
  void Forge(const Bytes& bytes) const { ToHost(bytes.data(), bytes.size()); }

 private:
  void Run() {
    Shuttle(
        [this](const std::uint8_t* data, std::size_t size) {
          if (m_cut || Dropped(data, size)) return;
          if (size >= 2) m_header = std::uint16_t((data[0] << 8) | data[1]);
          ToHost(data, size);
          m_lastToHost = Clock::now().time_since_epoch().count();
          NotePing(data, size, &m_guestPinged);
        },
        [this](const std::uint8_t* data, std::size_t size, const auto& toGuest) {
          if (m_cut) return;
          toGuest(data, size);
          NotePing(data, size, &m_hostPinged);
        });
  }

  // A keep-alive sent again (its answer late) has the number of the first: not a new one.
  struct Pinged {
    Clock::time_point last;
    int number = -1;
  };
  void NotePing(const std::uint8_t* data, std::size_t size, Pinged* side) {
    // The layer's own datagrams (a knock, its ticket) are no ENet's.
    if (wire::LooksLikeSearch(data, size)) return;
    int number = -1;
    EachEnetCommand(data, size, [&](const ENetProtocol& command, std::size_t) {
      if ((command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_PING)
        number = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
      return number < 0;
    });
    if (number < 0 || number == side->number) return;
    const Clock::time_point now = Clock::now();
    if (side->number >= 0) {
      if (now - side->last < std::chrono::milliseconds(400)) ++m_quickPings;
    }
    side->last = now;
    side->number = number;
    ++m_pings;
  }

  bool Dropped(const std::uint8_t* data, std::size_t size) {
    if (m_dropUntil == 0) return false;
    const Clock::time_point now = Clock::now();
    if (m_dropping && (m_passed >= m_dropUntil || now - m_progressed > m_stall)) {
      m_passedAll = m_passed >= m_dropUntil;
      m_dropUntil = 0;
      return false;
    }
    const std::vector<std::uint8_t> run(64, m_marker);
    if (std::search(data, data + size, run.begin(), run.end()) != data + size) {
      if (!m_dropping) m_progressed = now;
      m_dropping = true;
      return true;
    }
    if (m_dropping) {
      m_passed += size;
      EachEnetCommand(data, size, [this](const ENetProtocol& command, std::size_t) {
        if ((command.header.command & ENET_PROTOCOL_COMMAND_MASK) ==
                ENET_PROTOCOL_COMMAND_SEND_RELIABLE &&
            command.header.channelID == 0) {
          const enet_uint16 number = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
          if (!m_numbers[number]) ++m_messagesPassed;
          m_numbers[number] = true;
        }
        return true;
      });
      if (m_passed - m_progressMark >= 16 * 1024) {
        m_progressMark = m_passed;
        m_progressed = now;
      }
    }
    return false;
  }

  std::atomic<std::uint8_t> m_marker{0};
  std::atomic<std::size_t> m_dropUntil{0};
  std::chrono::milliseconds m_stall{0};
  bool m_dropping = false;
  std::size_t m_passed = 0, m_progressMark = 0;
  Clock::time_point m_progressed;
  std::atomic<bool> m_passedAll{false};
  std::vector<bool> m_numbers = std::vector<bool>(65536);
  std::atomic<long> m_messagesPassed{0};
  std::atomic<bool> m_cut{false};
  std::atomic<std::uint16_t> m_header{0};
  Pinged m_guestPinged, m_hostPinged;
  std::atomic<long> m_pings{0};
  std::atomic<long> m_quickPings{0};
  std::atomic<Clock::rep> m_lastToHost{0};
};

// Frames of 20 ms, as a game's: a flood of 1,000 datagrams a second (a quarter of them
// empty) is more than one a frame, so an endpoint that stopped reading at a bad
// datagram fell behind by the second and its players' messages waited for seconds.
TEST_F(EnetServiceTest, AGuestsMessagesKeepTheirPaceWhileJunkFloodsTheHostsPort) {
  TestPeer guest;
  ASSERT_NO_FATAL_FAILURE(FormSession({&guest}));
  test::JunkFlood flood(m_port, 1000, 20261213u);
  ASSERT_TRUE(flood.IsOpen());

  const auto kFrame = std::chrono::milliseconds(20);
  const auto kFlood = std::chrono::seconds(4);
  std::vector<Clock::time_point> sent, heard;
  std::vector<int> sentFrame, heardFrame;
  const int before = m_host.Count(DPN_MSGID_RECEIVE);
  const Clock::time_point start = Clock::now();
  for (int frame = 0;; ++frame) {
    const Clock::time_point now = Clock::now();
    const bool flooding = now - start < kFlood;
    if (flooding) {
      flood.Pump();
      // Ten messages a second from the guest.
      if (frame % 5 == 0) {
        const std::uint16_t n = std::uint16_t(sent.size());
        ASSERT_EQ(DPN_OK,
                  guest.Send(m_host.LocalId(), Bytes{std::uint8_t(n), std::uint8_t(n >> 8)}));
        sent.push_back(now);
        sentFrame.push_back(frame);
      }
    }
    guest.m_pool->DoWork(100, 0);
    m_host.m_pool->DoWork(100, 0);
    while (int(heard.size()) < m_host.Count(DPN_MSGID_RECEIVE) - before) {
      heard.push_back(Clock::now());
      heardFrame.push_back(frame);
    }
    if (!flooding && heard.size() >= sent.size()) break;
    if (now - start > kFlood + std::chrono::seconds(20)) break;
    std::this_thread::sleep_until(now + kFrame);
  }

  EXPECT_GE(flood.Sent(), 3000) << "the flood ran at about 1,000 datagrams a second";
  ASSERT_EQ(sent.size(), heard.size()) << "every message of the guest arrived";
  double slowest = 0;
  int slowestFrames = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    slowest = std::max(slowest, Milliseconds(heard[i] - sent[i]));
    slowestFrames = std::max(slowestFrames, heardFrame[i] - sentFrame[i]);
  }
  std::printf("[ figures  ] the slowest message took %.0f ms, %d frames\n", slowest, slowestFrames);
  // A message takes a frame or two; counted in frames, which a loaded machine stretches
  // along with the endpoint's work. The thread sanitizer's build runs many times slower:
  // there the figure is only printed.
#if !defined(__SANITIZE_THREAD__)
  EXPECT_LE(slowestFrames, 50) << "the slowest message took " << slowest << " ms";
#endif
  const std::vector<test::Notice> received = m_host.Of(DPN_MSGID_RECEIVE);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(guest.LocalId(), received[before + i].player);
    ASSERT_EQ((Bytes{std::uint8_t(i), std::uint8_t(i >> 8)}), received[before + i].bytes);
  }
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, guest.Count(DPN_MSGID_TERMINATE_SESSION));
  // The junk is reported, a line now and then.
  const auto junk = std::count_if(m_log.begin(), m_log.end(), [](const std::string& line) {
    return line.find("junk") != std::string::npos;
  });
  std::string lines;
  for (const std::string& line : m_log) lines += line + "\n";
  EXPECT_GE(junk, 1) << lines;
  EXPECT_LE(m_log.size(), 8u) << lines;
}

// A guest falls silent while datagrams keep coming from its address that name its slot
// and session but not its connection's checksum (a stranger forging its address, at the
// pace given): each one counted as hearing from it, and a dead guest stayed until ENet's
// own time-out, twice the time-out and more later.
struct Forgery {
  const char* name;
  int perSecond;
};

class EnetSilenceTest : public EnetServiceTest, public ::testing::WithParamInterface<Forgery> {};

TEST_P(EnetSilenceTest, ASilentGuestLeavesAtTheTimeOutWhileAQuietOneStays) {
  const std::uint32_t kTimeoutMs = 3000;
  const Forgery forgery = GetParam();
  Settings settings = GetSettings();
  settings.peerTimeoutMs = kTimeoutMs;
  SetSettings(settings);
  TestPeer quiet, silent;
  ASSERT_NO_FATAL_FAILURE(FormSession({&quiet}));
  // The silent guest's datagrams pass a relay that can be cut.
  Relay relay(m_port);
  JoinGuest(
      &silent, {&m_host, &quiet, &silent}, [] {}, relay.Port());
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(test::PumpUntil({&m_host, &quiet, &silent},
                              [&] { return quiet.Count(DPN_MSGID_CREATE_PLAYER) == 3; }));
  test::PumpFor({&m_host, &quiet, &silent}, 200);

  // From now on nothing passes between the silent guest and the host, as with a killed
  // process; the quiet one is served and sends nothing of its own.
  const DPNID silentId = silent.LocalId(), quietId = quiet.LocalId();
  relay.Cut();
  const Clock::time_point since = Clock::now();
  // A keep-alive (command 5) asking for an acknowledgement, without the sent-time and
  // compression flags and with a checksum of its own.
  const std::uint16_t header = relay.LastHeader() & 0x3FFF;
  const Bytes forged{std::uint8_t(header >> 8),
                     std::uint8_t(header),
                     0x5A,
                     0x5A,
                     0x5A,
                     0x5A,
                     0x80 | 5,
                     0xFF,
                     0x7F,
                     0xFF};
  long sent = 0;
  ASSERT_TRUE(test::PumpUntil({&m_host, &quiet}, [&] {
    for (const long due = long(Milliseconds(Clock::now() - since) * forgery.perSecond / 1000);
         sent < due; ++sent)
      relay.Forge(forged);
    return m_host.Count(DPN_MSGID_DESTROY_PLAYER) > 0;
  }));
  const Clock::time_point now = Clock::now();
  const double left = Milliseconds(now - since);
  const double heard = Milliseconds(now - relay.LastToHost());
  std::printf(
      "[ figures  ] left %.0f ms after it fell silent, %.0f ms after its last datagram; "
      "%ld datagrams forged\n",
      left, heard, sent);
  EXPECT_EQ(std::vector<DPNID>{silentId}, m_host.Players(DPN_MSGID_DESTROY_PLAYER));
  // Not before the time-out since the last datagram of the guest went to the host: the
  // host's clock of silence runs no faster than the steady one.
  EXPECT_GE(heard, double(kTimeoutMs));
  // Let go by the host's own judgement of silence, which the forgeries do not put off;
  // ENet's own end of a connection whose keep-alives go unanswered (at twice the time-out)
  // is a plain leave. Told by the reason, not by the time it took: a loaded machine
  // stretches that.
  EXPECT_EQ(DWORD(DPNDESTROYPLAYERREASON_NOTHEARD), m_host.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason)
      << "left after " << left << " ms";

  // The quiet guest, silent in words as long as the other, hears of the leave and stays.
  ASSERT_TRUE(test::PumpUntil({&m_host, &quiet},
                              [&] { return quiet.Count(DPN_MSGID_DESTROY_PLAYER) > 0; }));
  test::PumpFor({&m_host, &quiet}, 1500);
  EXPECT_EQ(std::vector<DPNID>{silentId}, m_host.Players(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(std::vector<DPNID>{silentId}, quiet.Players(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, quiet.Count(DPN_MSGID_TERMINATE_SESSION));
  ASSERT_EQ(DPN_OK, quiet.Send(m_host.LocalId(), Bytes{'h', 'i'}));
  ASSERT_TRUE(
      test::PumpUntil({&m_host, &quiet}, [&] { return m_host.Count(DPN_MSGID_RECEIVE) == 1; }));
  EXPECT_EQ(quietId, m_host.Of(DPN_MSGID_RECEIVE)[0].player);
}

INSTANTIATE_TEST_SUITE_P(Forgeries, EnetSilenceTest,
                         ::testing::Values(Forgery{"NothingForged", 0},
                                           Forgery{"TwentyBadChecksumsASecond", 20}),
                         [](const ::testing::TestParamInfo<Forgery>& info) {
                           return std::string(info.param.name);
                         });

// ENet's header names the host's slot for a connection and a number of the session
// (two bits); a datagram from the connection's address that names them is taken as the
// connection's. A stranger that forged a guest's address ended the guest's connection
// with one end-of-connection command for each slot and session number (288 datagrams),
// and could have spoken in the guest's name likewise. Datagrams carry a checksum that
// starts from the connection's id, which the stranger does not know.
// Messages lost on the way while the ones behind them come: the receiving endpoint holds
// those (at most what may be held behind a gap) until the lost ones are sent again. This
// layer's sender never has more than that on its way past a message not acknowledged (its
// window), but a sender without it (an older build's endpoint, here an ENet host of its own)
// sends on as far as ENet's own window of numbers lets it. Here the relay keeps the marked
// messages away until more than that limit has passed behind them (what the endpoint took
// in, then what it refused and was sent again); once they pass, everything is received in
// order.
// - One large message missing: before, the endpoint refused it at the limit, since what
//   waited behind it filled it, and the connection stayed wedged; the sender, its message
//   never acknowledged, ended the connection at the time-out.
// - A run of 300 small ones missing (a burst's, lost on a full socket): before, what
//   waited behind them filled the limit, and the endpoint let the run in a message at a
//   time, one each time the sender tried them again (a second apart): some five minutes
//   for the run, the connection all but stopped.
//
// While the messages are kept away, the sender's ENet may close its window to one
// datagram (it narrows it when round trips vary, as on a loaded machine, and widens it
// only on acknowledgements): then only the missing messages are sent again and nothing
// passes behind them. The relay then lets them pass after a pause; such a try must still
// bring everything in order, and the test tries again until one has passed the limit.
// A host's endpoint that receives numbered messages from one sender, and what came of them;
// `sender` runs the sender's side between the host's polls.
struct Receiver {
  std::unique_ptr<Transport> host;
  std::vector<Bytes> received;
  bool connected = false, ended = false;
  std::function<void()> sender;

  void Serve() {
    std::vector<TransportEvent> events;
    host->Poll(&events, 100000);
    for (TransportEvent& event : events) {
      connected = connected || event.kind == TransportEvent::Connected;
      ended = ended || event.kind == TransportEvent::Disconnected;
      if (event.kind == TransportEvent::Received) received.push_back(std::move(event.bytes));
    }
    host->Flush();
    sender();
  }
  bool ServeUntil(const std::function<bool()>& done, int milliseconds) {
    for (const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);;) {
      Serve();
      if (done()) return true;
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Serves until `count` came or an end; then they came numbered 0, 1, 2, ...
  void ExpectAllInOrder(int count, const std::function<std::string()>& lines) {
    ASSERT_TRUE(ServeUntil([&] { return received.size() == std::size_t(count) || ended; }, 240000))
        << received.size() << " of " << count << " messages came";
    ASSERT_FALSE(ended) << received.size() << " of " << count << " messages came\n" << lines();
    for (int i = 0; i < count; ++i) {
      int number = -1;
      std::memcpy(&number, received[std::size_t(i)].data(), sizeof number);
      ASSERT_EQ(i, number);
    }
  }
};

// A message of `size` bytes numbered `i`, of the marked run (0xE7) or not.
Bytes Marked(int i, std::size_t size, bool marked) {
  Bytes message(size, marked ? 0xE7 : std::uint8_t(i % 64));
  std::memcpy(message.data(), &i, sizeof i);
  return message;
}

struct LostRun {
  int messages;                // sent, numbered
  std::size_t size;            // bytes each
  int missingFrom, missingTo;  // the marked ones, kept away
};

// `lines`: what the layer logged, told with a failure.
void LostMessagesStillCome(const LostRun& lost, const std::function<std::string()>& lines) {
  // The missing messages are sent again less and less often while they are kept away
  // (each wait twice the one before), so on a slow machine they may come back seconds
  // after the relay lets them pass: the time-out is far above that, for it is whether the
  // connection wedges that is asked here, not whether it stays silent.
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 60000;
  const int kTries = 20;
  bool filled = false;
  for (int attempt = 0; attempt < kTries && !filled; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt + 1));
    Receiver at;
    at.host = MakeTransport(Backend::Enet, settings);
    ASSERT_TRUE(at.host->Listen(settings.firstPort, settings.portCount, 8));
    Relay relay(at.host->GetPort());
    test::HostileGuest sender(relay.Port(), test::MakeGuid(77));
    at.sender = [&] {
      sender.Service();
      sender.Flush();
      at.ended = at.ended || sender.Ended();
    };
    ASSERT_TRUE(sender.Join([&] { at.Serve(); }, 60000, false));
    ASSERT_TRUE(at.ServeUntil([&] { return at.connected; }, 60000));

    // Kept away until 1.125 MB have passed behind them, more than what a connection may have
    // held behind a gap (1 MB of messages). Past what the endpoint takes in, what passes are
    // messages it refused, sent again less and less often: a larger margin only makes a try
    // slower.
    relay.DropMarkedUntilPast(0xE7, (1u << 20) + (1u << 17), std::chrono::seconds(2));
    for (int i = 0; i < lost.messages; ++i)
      sender.SendMessage(Marked(i, lost.size, i >= lost.missingFrom && i < lost.missingTo));
    sender.Flush();
    ASSERT_NO_FATAL_FAILURE(at.ExpectAllInOrder(lost.messages, lines));
    filled = relay.PassedAll();
  }
  EXPECT_TRUE(filled) << "in each of " << kTries
                      << " tries the sender's window closed before the limit was passed";
}

// This layer's sender has at most its window on its way past a message not acknowledged: 1 MB
// as it goes on the wire, so that the other side never holds more behind a gap than it may.
// A run of messages kept away while 20,000 of 100 bytes (2.1 MB on the wire) are sent: some
// 9,900 pass behind it, then only the run goes again, until the relay lets it pass; then all
// arrive in order.
TEST_F(EnetServiceTest, ASenderHasNoMoreThanItsWindowOnItsWayPastAMissingMessage) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 60000;
  Receiver at;
  at.host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(at.host->Listen(settings.firstPort, settings.portCount, 8));
  std::unique_ptr<Transport> sender = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(sender->Open());
  Relay relay(at.host->GetPort());
  const ConnectionId connection = sender->Connect(NetAddress{0x7F000001, relay.Port()});
  ASSERT_NE(0u, connection);
  at.sender = [&] {
    std::vector<TransportEvent> events;
    sender->Poll(&events, 100000);
    for (const TransportEvent& event : events)
      at.ended = at.ended || event.kind == TransportEvent::Disconnected;
    sender->Flush();
  };
  ASSERT_TRUE(at.ServeUntil([&] { return at.connected; }, 60000));
  // Kept away until nothing but them has passed for 2 s.
  relay.DropMarkedUntilPast(0xE7, std::size_t(1) << 30, std::chrono::seconds(2));
  const int kMessages = 20000;
  for (int i = 0; i < kMessages; ++i) {
    const Bytes message = Marked(i, 100, i >= 10 && i < 310);
    ASSERT_TRUE(sender->Send(connection, message.data(), message.size()));
  }
  ASSERT_NO_FATAL_FAILURE(at.ExpectAllInOrder(kMessages, [this] { return Lines(); }));
  // 1 MB of messages costing 106 bytes each on the wire from the first one missing: the run
  // of 300 and those behind it (give or take a datagram of the ones around the run).
  const long window = (1 << 20) / 106;
  EXPECT_NEAR(window - 300, relay.MessagesPassedWhileDropping(), 64);
  EXPECT_FALSE(relay.PassedAll());
}

TEST_F(EnetServiceTest, AMessageLostWhileTheOnesBehindItFillTheLimitStillComes) {
  // Message 10 of 120, of 32,000 bytes each: 33 messages and their headers (about
  // 1.09 MB) fill the limit.
  LostMessagesStillCome(LostRun{120, 32000, 10, 11}, [this] { return Lines(); });
}

TEST_F(EnetServiceTest, ARunOfMessagesLostWhileTheOnesBehindFillTheLimitStillComes) {
  // Messages 10 to 309 of 20,000, of 100 bytes each: the run (some 36 KB with ENet's
  // headers) goes within the sender's window, and some 9,000 behind it fill the limit.
  LostMessagesStillCome(LostRun{20000, 100, 10, 310}, [this] { return Lines(); });
}

TEST_F(EnetServiceTest, DatagramsForgingAGuestsAddressNeitherEndNorSpeakForIt) {
  TestPeer first, forged;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));
  Relay relay(m_port);
  JoinGuest(
      &forged, {&m_host, &first, &forged}, [] {}, relay.Port());
  ASSERT_FALSE(HasFailure());
  const std::vector<TestPeer*> all{&m_host, &first, &forged};
  ASSERT_TRUE(test::PumpUntil(all, [&] { return first.Count(DPN_MSGID_CREATE_PLAYER) == 3; }));

  // Each slot and session number: an end of the connection (unsequenced, and asking for
  // an acknowledgement), and an unreliable message.
  auto command = [](int slot, int session, std::vector<std::uint8_t> body) {
    const std::uint16_t field = std::uint16_t(slot | (session << 12));
    Bytes bytes{std::uint8_t(field >> 8), std::uint8_t(field)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  for (int slot = 0; slot < 72; ++slot) {
    for (int session = 0; session < 4; ++session) {
      relay.Forge(command(slot, session, {0, 0, 0, 0, 4, 0xFF, 0, 1, 0, 0, 0, 0}));
      relay.Forge(command(slot, session, {4, 0xFF, 0, 1, 0, 0, 0, 0}));
      relay.Forge(command(slot, session, {0x80 | 4, 0xFF, 0, 1, 0, 0, 0, 0}));
      relay.Forge(command(slot, session, {7, 0, 0, 1, 0, 1, 0, 2, 'h', 'i'}));
    }
  }
  // Forged before the messages below, on the same socket: read before them.
  const int hostHeard = m_host.Count(DPN_MSGID_RECEIVE);
  ASSERT_EQ(DPN_OK, forged.Send(m_host.LocalId(), Bytes{'r', 'e', 'a', 'l'}));
  ASSERT_EQ(DPN_OK, m_host.Send(forged.LocalId(), Bytes{'h', 'o', 's', 't'}));
  ASSERT_TRUE(test::PumpUntil(all, [&] {
    return m_host.Count(DPN_MSGID_RECEIVE) > hostHeard && forged.Count(DPN_MSGID_RECEIVE) > 0;
  }));
  test::PumpFor(all, 500);
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, forged.Count(DPN_MSGID_TERMINATE_SESSION));
  ASSERT_EQ(1u, m_host.Of(DPN_MSGID_RECEIVE).size());
  EXPECT_EQ((Bytes{'r', 'e', 'a', 'l'}), m_host.Of(DPN_MSGID_RECEIVE)[0].bytes);
}

// A quiet guest is heard through ENet's keep-alive, which went after half a second of
// silence: at a shorter time-out the host dropped it. The settings take no time-out
// too short for a frame or two and a keep-alive, and none past what a peer adds up.
struct TimeOut {
  std::uint32_t asked, taken;
};
class EnetTimeOutTest : public EnetServiceTest, public ::testing::WithParamInterface<TimeOut> {};

TEST_P(EnetTimeOutTest, TheSettingsTakeATimeOutLongEnoughForKeepAlives) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = GetParam().asked;
  SetSettings(settings);
  EXPECT_EQ(GetParam().taken, GetSettings().peerTimeoutMs);
}
INSTANTIATE_TEST_SUITE_P(Milliseconds, EnetTimeOutTest,
                         ::testing::Values(TimeOut{0, 250}, TimeOut{100, 250}, TimeOut{249, 250},
                                           TimeOut{250, 250}, TimeOut{400, 400},
                                           TimeOut{0xFFFFFFFFu, 65536 * 16 - 1}),
                         [](const ::testing::TestParamInfo<TimeOut>& info) {
                           return "Asked" + std::to_string(info.param.asked);
                         });

// The keep-alive goes a few times within the time-out: at a time-out of a second, a side
// that heard nothing for a quarter of it sends one, not after ENet's own half second.
// Counted through a relay: the keep-alives that come less than 400 ms after the one
// before of the same side. A loaded machine only makes such times longer, and of the
// twenty or more a quiet connection sends here nearly all come near the interval, a few
// quick ones even on a machine kept busy. With ENet's interval kept, a side sends its
// next only half a second after it heard the answer to its last: in a few runs one came
// sooner, never more.
TEST_F(EnetServiceTest, KeepAlivesComeAsOftenAsTheTimeOutAsks) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 1000;
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
  std::unique_ptr<Transport> guest = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(guest->Open());
  Relay relay(host->GetPort());
  ASSERT_NE(0u, guest->Connect(NetAddress{0x7F000001, relay.Port()}));
  bool connected = false, ended = false;
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (relay.Pings() < 20 && !ended && Clock::now() < until) {
    for (Transport* side : {host.get(), guest.get()}) {
      std::vector<TransportEvent> events;
      side->Poll(&events, 1000);
      for (const TransportEvent& event : events) {
        connected = connected || event.kind == TransportEvent::Connected;
        ended = ended || event.kind == TransportEvent::Disconnected;
      }
      side->Flush();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("[ figures  ] %ld keep-alives, %ld of them within 400 ms of the one before\n",
              relay.Pings(), relay.QuickPings());
  EXPECT_TRUE(connected);
  EXPECT_FALSE(ended);
  ASSERT_GE(relay.Pings(), 20);
  EXPECT_GE(relay.QuickPings(), 4);
}

// Stops this whole process (every thread) for the time given, as a machine that stands
// still does: a child process stops it and lets it go on. False when that failed.
bool PauseThisProcess(std::chrono::milliseconds pause) {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const timespec wait{time_t(pause.count() / 1000), long(pause.count() % 1000) * 1000000L};
    const bool stopped = ::kill(parent, SIGSTOP) == 0;
    ::nanosleep(&wait, nullptr);
    const bool resumed = ::kill(parent, SIGCONT) == 0;
    ::_exit(stopped && resumed ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two games in one process (or on one machine that stands still a while): when the
// process went on after a pause past the time-out, each endpoint's first run had read
// nothing of the other, whose thread had not run either, and ended the connection as
// silent for the whole pause. The pause counts on neither endpoint's clock now.
//
// What does count is the time one endpoint's thread runs while the other's waits for a
// processor, as it would if the other game were silent: on a loaded machine that is
// hundreds of milliseconds, and a time-out of 400 ms let the guest go there. The
// time-out here leaves seconds for that, as the default's ten do.
TEST_F(EnetServiceTest, AQuietGuestStaysThroughAPauseOfTheWholeProcess) {
  const int kTimeoutMs = 4000;
  Settings settings = GetSettings();
  settings.peerTimeoutMs = kTimeoutMs;
  SetSettings(settings);
  TestPeer quiet;
  ASSERT_NO_FATAL_FAILURE(FormSession({&quiet}));
  test::PumpFor({&m_host, &quiet}, 300);
  // Past the time-out, and short of ENet's own for what goes unacknowledged (twice it).
  ASSERT_TRUE(PauseThisProcess(std::chrono::milliseconds(kTimeoutMs * 5 / 4)));
  test::PumpFor({&m_host, &quiet}, 1500);
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, quiet.Count(DPN_MSGID_TERMINATE_SESSION));
}

// The host waits a few seconds for a joiner's hello. A joiner drawing a frame every few
// seconds (a loaded machine, a sanitizer's build) sent it on its first frame after the
// connection came up, too late; the hello now goes as the connection comes up.
TEST_F(EnetServiceTest, AJoinerDrawingAFrameEveryFewSecondsJoins) {
  Settings settings = GetSettings();
  settings.joinTimeoutMs = 1000;
  SetSettings(settings);
  ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
  TestPeer slow;
  ASSERT_EQ(DPNSUCCESS_PENDING, slow.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&m_host, &slow}, [&] { return !slow.m_found.empty(); }));
  ASSERT_EQ(DPN_OK, slow.m_peer->CancelAsyncOperation(0, DPNCANCEL_ENUM));
  ASSERT_EQ(DPNSUCCESS_PENDING, slow.Join(m_application, slow.m_found[0].get()));
  // The host works as fast as it can, the joiner every 2.5 s.
  const auto kSlowFrame = std::chrono::milliseconds(2500);
  Clock::time_point nextSlowFrame = Clock::now() + kSlowFrame;
  ASSERT_TRUE(test::PumpUntil({&m_host}, [&] {
    if (Clock::now() >= nextSlowFrame) {
      slow.m_pool->DoWork(100, 0);
      nextSlowFrame = Clock::now() + kSlowFrame;
    }
    return slow.Count(DPN_MSGID_CONNECT_COMPLETE) == 1;
  }));
  EXPECT_EQ(DPN_OK, slow.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  EXPECT_EQ(2, m_host.Count(DPN_MSGID_CREATE_PLAYER));
  EXPECT_EQ(0, CountLines("sent no hello in time")) << Lines();
}

// At 3.5 frames a second a host read 130-300 of 1,000 junk datagrams a second, four
// milliseconds a frame; the kernel dropped the rest at the full socket, the guests'
// datagrams with them, and both guests were dropped within half a minute. The host's
// endpoint now reads on its own thread whatever its frame rate; its guests, at 30
// frames a second, send ten messages a second each.
class EnetSlowHostTest : public EnetServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnetSlowHostTest, AHostAtAFewFramesASecondKeepsItsGuestsThroughAJunkFlood) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 3000;  // a guest unheard for 3 s is lost
  SetSettings(settings);
  TestPeer a, b;
  ASSERT_NO_FATAL_FAILURE(FormSession({&a, &b}));
  test::JunkFlood flood(m_port, 1000, 20260161u);
  ASSERT_TRUE(flood.IsOpen());

  const int hostFramesPerSecond = GetParam();
  const auto kGuestFrame = std::chrono::milliseconds(33);
  const auto kHostFrame = std::chrono::milliseconds(1000 / hostFramesPerSecond);
  const auto kFlood = std::chrono::seconds(15);
  const EnetCounts before = GetEnetCounts();
  const long dropsBefore = test::KernelDrops(m_port);
  std::map<DPNID, int> sent;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextHostFrame = start;
  for (int frame = 0; Clock::now() - start < kFlood; ++frame) {
    const Clock::time_point now = Clock::now();
    flood.Pump();
    for (TestPeer* guest : {&a, &b}) {
      if (frame % 3 == 0) {
        const int n = sent[guest->LocalId()]++;
        ASSERT_EQ(DPN_OK,
                  guest->Send(m_host.LocalId(), Bytes{std::uint8_t(n), std::uint8_t(n >> 8)}));
      }
      guest->m_pool->DoWork(100, 0);
    }
    if (now >= nextHostFrame) {
      m_host.m_pool->DoWork(100, 0);
      nextHostFrame += kHostFrame;
    }
    std::this_thread::sleep_until(now + kGuestFrame);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const EnetCounts after = GetEnetCounts();
  const int total = sent[a.LocalId()] + sent[b.LocalId()];
  ASSERT_TRUE(
      test::PumpUntil({&m_host, &a, &b}, [&] { return m_host.Count(DPN_MSGID_RECEIVE) >= total; }))
      << m_host.Count(DPN_MSGID_RECEIVE) << " of " << total << " messages arrived";
  std::printf(
      "[ figures  ] host at %d frames a second: %.0f junk datagrams sent a second, "
      "%.0f datagrams read a second, %ld dropped at the full socket\n",
      hostFramesPerSecond, double(flood.Sent()) / seconds,
      double(after.datagrams - before.datagrams) / seconds,
      test::KernelDrops(m_port) - dropsBefore);

  // Every guest kept, every message in order from its sender.
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  for (TestPeer* guest : {&a, &b}) {
    EXPECT_EQ(0, guest->Count(DPN_MSGID_DESTROY_PLAYER));
    EXPECT_EQ(0, guest->Count(DPN_MSGID_TERMINATE_SESSION));
  }
  std::map<DPNID, int> heard;
  for (const test::Notice& notice : m_host.Of(DPN_MSGID_RECEIVE)) {
    const int n = heard[notice.player]++;
    ASSERT_EQ((Bytes{std::uint8_t(n), std::uint8_t(n >> 8)}), notice.bytes);
  }
  EXPECT_EQ(sent, heard);
}
INSTANTIATE_TEST_SUITE_P(FramesPerSecond, EnetSlowHostTest, ::testing::Values(2, 5));

}  // namespace
