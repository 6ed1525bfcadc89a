// The ENet endpoint's admission over real sockets on 127.0.0.1: requests for a
// connection that are never completed (their senders' addresses forged, or proven and
// then left) leave room for real guests, at any frame rate, as do strangers that connect
// and never say hello; a stranger's search probes, from forged addresses too, leave
// answers for a guest's search.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/ProbeFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::Clock;
using test::ConnectionRequest;
using test::EnetServiceTest;
using test::Milliseconds;
using test::PumpAtRate;
using test::TestPeer;

// A UDP socket of its own on 127.0.0.1, a new port each: a stranger with many
// addresses, as one that forges its senders' addresses is.
class Stranger {
 public:
  explicit Stranger(std::uint32_t ip = INADDR_LOOPBACK)
      : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(ip);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Stranger() {
    if (m_socket >= 0) ::close(m_socket);
  }
  Stranger(const Stranger&) = delete;
  Stranger& operator=(const Stranger&) = delete;

  // A datagram that has come, without waiting.
  bool Receive(Bytes* bytes) const {
    bytes->resize(2048);
    const ssize_t size = ::recv(m_socket, bytes->data(), bytes->size(), MSG_DONTWAIT);
    bytes->resize(size > 0 ? std::size_t(size) : 0);
    return size > 0;
  }

  void SendTo(std::uint16_t port, const Bytes& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

 private:
  int m_socket;
};

// ENet answers a request with a slot of its own and waits seconds for the
// acknowledgement a forged sender never gives: a stranger that sent more requests than
// the host has slots (72) shut every later guest out, while its players stayed. A
// request without a ticket for its sender's address now takes no slot at all.
TEST_F(EnetServiceTest, RequestsNeverCompletedLeaveRoomForAGuest) {
  TestPeer first;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));
  const EnetCounts before = GetEnetCounts();
  const Clock::time_point start = Clock::now();

  // Before the join, 200 requests; during it, ten more between rounds of work.
  std::uint32_t requests = 0;
  auto request = [&] { Stranger().SendTo(m_port, ConnectionRequest(1000 + requests++)); };
  for (int i = 0; i < 200; ++i) {
    request();
    if (i % 20 == 19) test::PumpFor({&m_host, &first}, 20);
  }
  test::PumpFor({&m_host, &first}, 100);
  TestPeer second;
  JoinGuest(&second, {&m_host, &first, &second}, [&] {
    for (int i = 0; i < 10; ++i) request();
  });
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, first.Count(DPN_MSGID_TERMINATE_SESSION));
  // The requests are refused, and reported apart from junk; none took a slot.
  const EnetCounts after = GetEnetCounts();
  EXPECT_GE(after.refusedRequests - before.refusedRequests, 200u);
  EXPECT_EQ(after.givenUpRequests, before.givenUpRequests);
  // Reported once, and again at most every 10 s (a loaded machine may take that long).
  const int seconds = int(std::chrono::duration<double>(Clock::now() - start).count());
  const int reports = CountLines("requests for a connection without a valid ticket");
  EXPECT_GE(reports, 1) << Lines();
  EXPECT_LE(reports, 1 + seconds / 10) << Lines();
  EXPECT_EQ(0, CountLines("junk")) << Lines();
}

// A stranger that knocks from an address of its own (so that it receives the ticket) and
// never completes its requests. One address holds a few waiting requests at most; a
// request asked again keeps its slot; a ticket holds only for its own address; and a
// guest still joins. Requests given up are counted apart from those refused.
TEST_F(EnetServiceTest, TicketsHoldForTheirAddressAndAnAddressHoldsAFewRequests) {
  TestPeer first;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));
  Stranger stranger(0x7F000009), other(0x7F00000A);  // 127.0.0.9, 127.0.0.10
  stranger.SendTo(m_port, wire::WriteKnock(42));
  std::uint32_t ticket = 0;
  ASSERT_TRUE(test::PumpUntil({&m_host, &first}, [&] {
    Bytes answer;
    std::uint64_t nonce = 0;
    return stranger.Receive(&answer) &&
           wire::ReadTicket(answer.data(), answer.size(), &nonce, &ticket) && nonce == 42;
  }));
  // Until the host has read what the address sent: a knock after it is answered.
  std::uint64_t mark = 42;
  auto settle = [&](const Stranger& from) {
    from.SendTo(m_port, wire::WriteKnock(++mark));
    EXPECT_TRUE(test::PumpUntil({&m_host, &first}, [&] {
      Bytes answer;
      std::uint64_t nonce = 0;
      std::uint32_t any = 0;
      while (from.Receive(&answer))
        if (wire::ReadTicket(answer.data(), answer.size(), &nonce, &any) && nonce == mark)
          return true;
      return false;
    }));
  };

  struct Case {
    const char* what;
    const Stranger* from;
    std::uint32_t connectId, ticket;
    std::uint64_t refused, givenUp;  // counted for it
  };
  const Case cases[] = {
      {"the first four requests of an address take free slots", &stranger, 1, ticket, 0, 0},
      {"", &stranger, 2, ticket, 0, 0},
      {"", &stranger, 3, ticket, 0, 0},
      {"", &stranger, 4, ticket, 0, 0},
      {"a request asked again keeps its slot", &stranger, 4, ticket, 0, 0},
      {"a fifth request of the address takes the slot of its oldest", &stranger, 5, ticket, 0, 1},
      {"another address with this ticket is refused", &other, 6, ticket, 1, 0},
      {"a request without a ticket is refused", &stranger, 7, 0, 1, 0},
      {"a request with a wrong ticket is refused", &stranger, 8, ticket ^ 0x10000, 1, 0},
  };
  for (const Case& c : cases) {
    const EnetCounts before = GetEnetCounts();
    c.from->SendTo(m_port, ConnectionRequest(c.connectId, c.ticket));
    settle(*c.from);
    const EnetCounts after = GetEnetCounts();
    EXPECT_EQ(c.refused, after.refusedRequests - before.refusedRequests) << c.what;
    EXPECT_EQ(c.givenUp, after.givenUpRequests - before.givenUpRequests) << c.what;
  }
  TestPeer second;
  JoinGuest(&second, {&m_host, &first, &second});
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
}

// A probe shows that its sender receives at its address with the ticket a knock from
// that address brought back (in the upper half of its nonce): it waits in the host's
// queue apart from the probes without one, which senders that forge their addresses
// fill, and reaches the layer marked. A ticket holds only for its own address. Nothing
// is taken from the queue until every probe has been read.
TEST_F(EnetServiceTest, AProbeWithItsAddresssTicketWaitsApartFromTheOthers) {
  const Settings settings = GetSettings();
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
  const std::uint16_t port = host->GetPort();
  Stranger a(0x7F000009), b(0x7F00000A);  // 127.0.0.9, 127.0.0.10
  // Knocks until the ticket comes; with it, everything sent before has been read.
  std::uint64_t knocks = 0;
  auto ticketOf = [&](const Stranger& from) {
    const std::uint64_t mark = ++knocks;
    from.SendTo(port, wire::WriteKnock(mark));
    std::uint32_t ticket = 0;
    EXPECT_TRUE(test::PumpUntil({}, [&] {
      Bytes answer;
      std::uint64_t nonce = 0;
      while (from.Receive(&answer))
        if (wire::ReadTicket(answer.data(), answer.size(), &nonce, &ticket) && nonce == mark)
          return true;
      return false;
    }));
    return ticket;
  };
  const std::uint32_t ticketA = ticketOf(a), ticketB = ticketOf(b);
  ASSERT_NE(ticketA, ticketB);

  wire::Probe probe;
  probe.application = m_application;
  // Probes without a ticket from 20 addresses, 16 each: more than may wait.
  std::vector<std::unique_ptr<Stranger>> crowd;
  for (std::uint32_t i = 0; i < 20; ++i) {
    crowd.push_back(std::make_unique<Stranger>(0x7F000100 + i));  // 127.0.1.i
    for (int k = 0; k < 16; ++k) crowd.back()->SendTo(port, wire::WriteProbe(probe));
  }
  struct Case {
    const char* what;
    const Stranger* from;
    std::uint32_t ticket;
    bool proven;
  };
  const Case cases[] = {
      {"a probe with its address's ticket", &a, ticketA, true},
      {"a probe with another address's ticket", &b, ticketA, false},
      {"a probe with a wrong ticket", &a, ticketA ^ 0x10000, false},
      {"a probe without a ticket", &a, 0, false},
      {"another address's probe with its own ticket", &b, ticketB, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    probe.nonce = wire::TicketedNonce(1000 + i, cases[i].ticket);
    cases[i].from->SendTo(port, wire::WriteProbe(probe));
  }
  ticketOf(a);

  std::vector<TransportEvent> events;
  host->Poll(&events, 100000);
  std::size_t plain = 0;
  std::map<std::uint64_t, const TransportEvent*> marked;
  for (const TransportEvent& event : events) {
    ASSERT_EQ(TransportEvent::Datagram, event.kind);
    ASSERT_TRUE(wire::ReadProbe(event.bytes.data(), event.bytes.size(), &probe));
    if (event.proven)
      marked[probe.nonce & 0xFFFFFFFFu] = &event;
    else
      ++plain;
  }
  EXPECT_EQ(256u, plain) << "the probes without a ticket filled their share of the queue";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto it = marked.find(1000 + i);
    EXPECT_EQ(cases[i].proven, it != marked.end()) << cases[i].what;
    if (it != marked.end()) {
      EXPECT_EQ(cases[i].from == &a ? 0x7F000009u : 0x7F00000Au, it->second->from.ip)
          << cases[i].what;
    }
  }
}

// 5,000 requests a second from many addresses and ports, none of them completed, while a
// guest joins; the host and the players at 5 and at 30 frames a second. The time the
// join took is printed.
class EnetRequestFloodTest : public EnetServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnetRequestFloodTest, AGuestJoinsThroughAFloodOfForgedRequests) {
  TestPeer first;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));
  const EnetCounts before = GetEnetCounts();
  test::RequestFlood flood(m_port, 5000, false, 20260160u);
  m_framesPerSecond = GetParam();
  PumpAtRate({&m_host, &first}, m_framesPerSecond, [&] { return flood.Sent() >= 5000; });
  TestPeer second;
  const double took = JoinGuest(&second, {&m_host, &first, &second});
  ASSERT_FALSE(HasFailure());
  const long sent = flood.Sent(), sources = flood.Sources();
  std::printf(
      "[ figures  ] at %d frames a second a guest joined in %.0f ms; %ld requests from "
      "%ld addresses and ports\n",
      m_framesPerSecond, took, sent, sources);
  RecordProperty("join_ms", int(took));
  // Each player is told of all three; the first may hear of the second only after the
  // second has heard of everyone.
  PumpAtRate({&m_host, &first, &second}, m_framesPerSecond, [&] {
    return second.Count(DPN_MSGID_CREATE_PLAYER) == 3 && first.Count(DPN_MSGID_CREATE_PLAYER) == 3;
  });
  EXPECT_EQ(3, second.Count(DPN_MSGID_CREATE_PLAYER));
  EXPECT_EQ(3, first.Count(DPN_MSGID_CREATE_PLAYER));
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  // None took a slot; they are counted apart from junk.
  const EnetCounts after = GetEnetCounts();
  EXPECT_GT(after.refusedRequests, before.refusedRequests);
  EXPECT_EQ(after.givenUpRequests, before.givenUpRequests);
  EXPECT_EQ(0, CountLines("junk")) << Lines();
}
INSTANTIATE_TEST_SUITE_P(FramesPerSecond, EnetRequestFloodTest, ::testing::Values(5, 30));

// Strangers that connect (the whole handshake, from real addresses) and never say
// hello held the host's connections until the hello's deadline, so a guest could not
// join meanwhile; strangers that stop answering held them longer still, since a
// connection let go waits for the end to be acknowledged.
class EnetStrangersTest : public EnetServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EnetStrangersTest, StrangersThatNeverSayHelloLeaveRoomForAGuest) {
  const bool answering = GetParam();
  Settings settings = GetSettings();
  // Longer than the test waits for the guest.
  settings.joinTimeoutMs = 60000;
  settings.peerTimeoutMs = 60000;
  SetSettings(settings);
  TestPeer first;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));

  // More strangers than the host has connections (72).
  std::vector<std::unique_ptr<Transport>> strangers;
  for (int i = 0; i < 80; ++i) {
    strangers.push_back(MakeTransport(Backend::Enet, GetSettings()));
    ASSERT_TRUE(strangers.back()->Open());
    ASSERT_NE(0u, strangers.back()->Connect(NetAddress{0x7F000001, m_port}));
  }
  int connected = 0;
  std::vector<TransportEvent> events;
  auto serve = [&] {
    for (const std::unique_ptr<Transport>& stranger : strangers) {
      events.clear();
      stranger->Poll(&events, 1000);
      connected += int(std::count_if(events.begin(), events.end(), [](const TransportEvent& e) {
        return e.kind == TransportEvent::Connected;
      }));
      stranger->Flush();
    }
  };
  ASSERT_TRUE(test::PumpUntil({&m_host, &first}, [&] {
    serve();
    return connected >= 60;
  }));
  test::PumpFor({&m_host, &first}, 100);

  TestPeer second;
  JoinGuest(&second, {&m_host, &first, &second}, [&] {
    if (answering) serve();
  });
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, first.Count(DPN_MSGID_TERMINATE_SESSION));
}
INSTANTIATE_TEST_SUITE_P(Answering, EnetStrangersTest, ::testing::Bool());

// The host answers 64 searches a second, 16 of them from one address. A stranger that
// sent many more, from one address and naming the game's own application, made the host
// unfindable for everybody else; it now has a quarter of the answers at most. Probes
// from 20 addresses whose answers nobody reads (as from forged addresses) still took
// every answer, and a guest searched for half a minute; a guest's probe with the ticket
// its knock brought back is answered apart. The searcher probes at a real guest's pace,
// every peer at a frame rate (0: as fast as it can); the time the search took is printed.
struct ProbeStorm {
  const char* name;
  int addresses;
  int perSecond;
  int framesPerSecond;
};

class EnetSearchFloodTest : public EnetServiceTest,
                            public ::testing::WithParamInterface<ProbeStorm> {};

TEST_P(EnetSearchFloodTest, AGuestFindsTheHostThroughAStrangersProbes) {
  const ProbeStorm storm = GetParam();
  TestPeer first;
  ASSERT_NO_FATAL_FAILURE(FormSession({&first}));
  Settings settings = GetSettings();
  settings.probeIntervalMs = 500;
  SetSettings(settings);
  test::ProbeFlood flood(m_port, storm.perSecond, storm.addresses, m_application, 20261216u);
  ASSERT_EQ(storm.addresses, flood.Addresses());
  m_framesPerSecond = storm.framesPerSecond;
  // A second of it before the search, and all through it.
  PumpAtRate({&m_host, &first}, m_framesPerSecond, [&] { return flood.Sent() >= storm.perSecond; });
  TestPeer searcher;
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(DPNSUCCESS_PENDING, searcher.Search(m_application));
  EXPECT_TRUE(PumpAtRate(
      {&m_host, &first, &searcher}, m_framesPerSecond, [&] { return !searcher.m_found.empty(); },
      20000));
  std::printf("[ figures  ] the search took %.0f ms through %ld probes from %d addresses\n",
              Milliseconds(Clock::now() - start), flood.Sent(), flood.Addresses());
}

INSTANTIATE_TEST_SUITE_P(Strangers, EnetSearchFloodTest,
                         ::testing::Values(ProbeStorm{"OneAddress", 1, 20000, 0},
                                           ProbeStorm{"TwentyAddresses", 20, 5000, 30},
                                           ProbeStorm{"TwentyAddressesAtFiveFrames", 20, 5000, 5}),
                         [](const ::testing::TestParamInfo<ProbeStorm>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
