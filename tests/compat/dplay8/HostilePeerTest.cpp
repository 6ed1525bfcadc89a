// A hostile peer against a host and an honest client: raw datagrams, then a client
// that speaks the wire formats directly and breaks every rule it can.
#include <gtest/gtest.h>

#include <random>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::TestPeer;

// A raw endpoint driven by the test.
class Raw {
 public:
  // Uses EXPECT because gtest's ASSERT macros return from the function they stand in, which a
  // constructor does not allow. A failed Open is reported, and the test goes on to its first wait.
  explicit Raw(Backend backend) : m_transport(MakeTransport(backend, GetSettings())) {
    EXPECT_TRUE(m_transport->Open());
  }
  Transport& operator*() { return *m_transport; }
  Transport* operator->() { return m_transport.get(); }

  // Works the session's peers and this endpoint until an event of the kind arrives on
  // the connection.
  bool Await(const std::vector<TestPeer*>& peers, TransportEvent::Kind kind,
             ConnectionId connection, TransportEvent* out = nullptr) {
    // Each round adds a poll of this endpoint to the work on the peers and searches what is
    // pending. A match is erased together with every event before it, while later ones stay for
    // the next call. Waits must therefore follow the order of arrival: waiting for Disconnected
    // first would throw away a Received that came ahead of it.
    return test::PumpUntil(peers, [&] {
      m_transport->Poll(&m_pending, 100000);
      for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->kind == kind && it->connection == connection) {
          if (out) *out = *it;
          m_pending.erase(m_pending.begin(), it + 1);
          return true;
        }
      }
      return false;
    });
  }

  // Flushes after each frame, so a single frame leaves at once. The large burst below calls the
  // transport directly instead and flushes once at its end.
  bool Send(ConnectionId connection, const Bytes& frame) {
    const bool sent = m_transport->Send(connection, frame.data(), frame.size());
    m_transport->Flush();
    return sent;
  }

 private:
  std::unique_ptr<Transport> m_transport;
  std::vector<TransportEvent> m_pending;
};

class HostilePeerTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The scope is declared ahead of the two peers, so it is constructed before them and destroyed
  // after them.
  HostilePeerTest() : m_scope(GetParam()), m_application(test::MakeGuid(4242)) {
    SetLogFunction([this](const std::string& line) { m_log.push_back(line); });
  }
  // The log function holds this fixture's address, so it is taken away before the fixture goes; a
  // later line would be written through a dead object.
  ~HostilePeerTest() override { SetLogFunction(nullptr); }

  // Leaves a host and one honest client joined, with the search ended. The search goes first
  // because the join needs the address it found.
  void SetUp() override {
    ASSERT_EQ(DPN_OK, m_host.SetData("host"));
    ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
    ASSERT_EQ(DPN_OK, m_client.SetData("honest"));
    ASSERT_EQ(DPNSUCCESS_PENDING, m_client.Search(m_application));
    ASSERT_TRUE(test::PumpUntil(Peers(), [&] { return !m_client.m_found.empty(); }));
    m_hostAddress.ip = 0x7F000001;
    // The port is read from the search answer and not assumed, since a host may take any free one
    // in its range.
    m_hostAddress.port = std::uint16_t(m_client.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].port);
    ASSERT_EQ(DPNSUCCESS_PENDING, m_client.Join(m_application, m_client.m_found[0].get()));
    // Two players are the host's own and the honest client's.
    ASSERT_TRUE(
        test::PumpUntil(Peers(), [&] { return m_host.Count(DPN_MSGID_CREATE_PLAYER) == 2; }));
    // Without this the client's probes would go on raising the host's query count, which the
    // datagram test compares before and after its flood.
    ASSERT_EQ(DPN_OK, m_client.m_peer->CancelAsyncOperation(0, DPNCANCEL_ENUM));
  }

  std::vector<TestPeer*> Peers() { return {&m_host, &m_client}; }

  // The honest pair still exchange both ways, and the host lists the players.
  void ExpectTheSessionGoesOn(std::size_t players) {
    // Receive counts grow over the whole test, so the wait compares with the counts from before
    // these two messages. After a burst of 10,000, for example, it waits for number 10,001.
    const int hostHeard = m_host.Count(DPN_MSGID_RECEIVE);
    const int clientHeard = m_client.Count(DPN_MSGID_RECEIVE);
    ASSERT_EQ(DPN_OK, m_client.Send(m_host.LocalId(), Bytes{'p', 'o', 'n', 'g'}));
    ASSERT_EQ(DPN_OK, m_host.Send(m_client.LocalId(), Bytes{'p', 'i', 'n', 'g'}));
    ASSERT_TRUE(test::PumpUntil(Peers(), [&] {
      return m_host.Count(DPN_MSGID_RECEIVE) > hostHeard &&
             m_client.Count(DPN_MSGID_RECEIVE) > clientHeard;
    }));
    EXPECT_EQ((Bytes{'p', 'o', 'n', 'g'}), m_host.Of(DPN_MSGID_RECEIVE).back().bytes);
    EXPECT_EQ(m_client.LocalId(), m_host.Of(DPN_MSGID_RECEIVE).back().player);
    EXPECT_EQ(m_host.LocalId(), m_client.Of(DPN_MSGID_RECEIVE).back().player);
    // Arrivals less departures: three created and none destroyed gives 3. An endpoint that never
    // joined does not count.
    const std::size_t present =
        std::size_t(m_host.Count(DPN_MSGID_CREATE_PLAYER) - m_host.Count(DPN_MSGID_DESTROY_PLAYER));
    EXPECT_EQ(players, present);
    EXPECT_EQ(0, m_client.Count(DPN_MSGID_TERMINATE_SESSION));
    // Others may have left, but the client must not have been told that it or the host did.
    for (DPNID left : m_client.Players(DPN_MSGID_DESTROY_PLAYER)) {
      EXPECT_NE(m_client.LocalId(), left);
      EXPECT_NE(m_host.LocalId(), left);
    }
  }

  test::BackendScope m_scope;
  GUID m_application;
  std::vector<std::string> m_log;
  TestPeer m_host, m_client;
  NetAddress m_hostAddress;
};

TEST_P(HostilePeerTest, DatagramsOfEveryShapeLeaveTheHostServing) {
  Raw raw(GetParam());
  // Lets queries still under way from the cancelled search arrive before the baseline is taken.
  test::PumpFor(Peers(), 20);
  const int queries = m_host.Count(DPN_MSGID_ENUM_HOSTS_QUERY);
  // The fixed seed makes every run send the same bytes.
  std::mt19937 random(1234);
  const Bytes empty;
  raw->SendDatagram(m_hostAddress, empty.data(), 0);
  for (int i = 0; i < 2000; ++i) {
    Bytes datagram(std::size_t(1 + random() % 1400));
    for (std::uint8_t& b : datagram) b = std::uint8_t(random());
    // Some start like a search, to reach the layer's own readers.
    if (i % 4 == 0 && datagram.size() >= 6) {
      // The size check above leaves room for these six bytes; whatever follows them stays random.
      const std::uint8_t magic[6] = {'O', 'D', 'P', '8', 1, std::uint8_t(1 + i % 2)};
      std::copy(magic, magic + 6, datagram.begin());
    }
    raw->SendDatagram(m_hostAddress, datagram.data(), datagram.size());
    // The peers work every 200 datagrams, so the host reads during the flood and not just after
    // it.
    if (i % 200 == 0) test::PumpFor(Peers(), 2);
  }
  wire::Probe probe;
  probe.application = m_application;
  const Bytes good = wire::WriteProbe(probe);
  // The right application but three bytes short, so it has to fail on its length.
  raw->SendDatagram(m_hostAddress, good.data(), good.size() - 3);
  // The bytes in `good` were written before this change and still name the session's application;
  // they are sent whole further down.
  probe.application = test::MakeGuid(1);
  const Bytes stranger = wire::WriteProbe(probe);
  raw->SendDatagram(m_hostAddress, stranger.data(), stranger.size());
  test::PumpFor(Peers(), 100);
  std::vector<TransportEvent> events;
  raw->Poll(&events, 10000);
  EXPECT_TRUE(events.empty()) << "the host answers none of them";
  // An unchanged count means the host's handler was not even asked about them.
  EXPECT_EQ(queries, m_host.Count(DPN_MSGID_ENUM_HOSTS_QUERY));
  ExpectTheSessionGoesOn(2);
  // A proper probe is still answered.
  raw->SendDatagram(m_hostAddress, good.data(), good.size());
  test::PumpUntil(Peers(), [&] {
    raw->Poll(&events, 10);
    return !events.empty();
  });
  ASSERT_FALSE(events.empty());
  wire::Answer answer;
  EXPECT_TRUE(wire::ReadAnswer(events[0].bytes.data(), events[0].bytes.size(), &answer));
  EXPECT_LE(m_log.size(), 20u) << "drop reports are limited";
}

TEST_P(HostilePeerTest, BadHellosAreRefused) {
  struct Case {
    const char* what;
    Bytes hello;
  };
  // The first two lengths lie on either side of the right one. `data` has the right length, so the
  // hello for another game is wrong in its application alone.
  const Bytes data511(kPlayerDataSize - 1, 1), data4096(4096, 1), data(kPlayerDataSize, 1);
  const Case cases[] = {
      {"511-byte data", wire::WriteHello(m_application, data511.data(), data511.size())},
      {"4096-byte data", wire::WriteHello(m_application, data4096.data(), data4096.size())},
      {"another game", wire::WriteHello(test::MakeGuid(77), data.data(), data.size())},
      {"garbage first", Bytes{0xFF, 1, 2, 3}},
      {"a message before the hello", wire::WriteMessageTo(0, data.data(), 3)},
  };
  // Every case needs a new endpoint, because the host ends the connection it refuses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw(GetParam());
    const ConnectionId connection = raw->Connect(m_hostAddress);
    ASSERT_TRUE(raw.Await(Peers(), TransportEvent::Connected, connection));
    raw.Send(connection, c.hello);
    TransportEvent reply;
    // The refusal has to come before the disconnection: were it the other way round, this wait
    // would discard the Disconnected event and the last one would fail.
    ASSERT_TRUE(raw.Await(Peers(), TransportEvent::Received, connection, &reply));
    wire::Frame frame;
    ASSERT_TRUE(wire::ReadHostFrame(reply.bytes.data(), reply.bytes.size(), &frame));
    EXPECT_EQ(wire::Kind::Refuse, frame.kind);
    EXPECT_EQ(wire::RefuseReason::Refused, frame.reason);
    EXPECT_TRUE(raw.Await(Peers(), TransportEvent::Disconnected, connection));
  }
  // A bad hello is turned away before the host's handler is consulted.
  EXPECT_EQ(1, m_host.Count(DPN_MSGID_INDICATE_CONNECT)) << "only the honest client's";
  ExpectTheSessionGoesOn(2);
}

TEST_P(HostilePeerTest, AJoinedClientBreakingEveryRuleHarmsNobody) {
  Raw raw(GetParam());
  const ConnectionId connection = raw->Connect(m_hostAddress);
  ASSERT_TRUE(raw.Await(Peers(), TransportEvent::Connected, connection));
  const Bytes data = test::PlayerData("hostile");
  raw.Send(connection, wire::WriteHello(m_application, data.data(), data.size()));
  TransportEvent reply;
  ASSERT_TRUE(raw.Await(Peers(), TransportEvent::Received, connection, &reply));
  wire::Frame welcome;
  ASSERT_TRUE(wire::ReadHostFrame(reply.bytes.data(), reply.bytes.size(), &welcome));
  ASSERT_EQ(wire::Kind::Welcome, welcome.kind);
  const DPNID hostileId = welcome.id;
  const DPNID hostId = m_host.LocalId(), clientId = m_client.LocalId();
  // Waits until the honest client knows the newcomer as its third player, so the roster is settled
  // before the rules are broken.
  ASSERT_TRUE(
      test::PumpUntil(Peers(), [&] { return m_client.Count(DPN_MSGID_CREATE_PLAYER) == 3; }));

  const std::uint8_t seven[4] = {7, 0, 0, 0};
  const Bytes one{'x'};
  // Messages of bad length, kinds that tell of players or end a session, a second hello, messages
  // to itself and to an unknown id, and a cut-off frame. The temporary buffers live until the
  // writers have copied from them.
  std::vector<Bytes> hostile = {
      wire::WriteMessageTo(0, one.data(), 0),
      wire::WriteMessageTo(0, Bytes(32768, 1).data(), 32768),
      wire::WriteMessageTo(0, Bytes(65537, 1).data(), 65537),
      wire::WritePlayerDestroyed(clientId),
      wire::WritePlayerInfo(hostId, data),
      wire::WriteTerminate(wire::Kind::Terminate, seven, 4),
      wire::WriteTerminate(wire::Kind::Kick, seven, 4),
      wire::WriteMessageFrom(hostId, one.data(), 1),
      wire::WriteWelcome(9, hostId, 4, {wire::PlayerEntry{hostId, data}}),
      wire::WritePlayerCreated(99, data),
      wire::WriteHello(m_application, data.data(), data.size()),
      wire::WriteMessageTo(hostileId, one.data(), 1),
      wire::WriteMessageTo(12345, one.data(), 1),
      Bytes{std::uint8_t(wire::Kind::OwnInfo), 1, 2, 3},
  };
  // These go ahead of the burst on the same connection, so one taken for a message would shift the
  // numbering checked below.
  for (const Bytes& frame : hostile) raw.Send(connection, frame);
  // A burst of messages to everybody: each reaches the others stamped with the
  // hostile player's id.
  const int kBurst = 10000;
  for (int i = 0; i < kBurst; ++i) {
    // The number, low byte first: 300 becomes 44, 1. With 10,000 below 65,536, no two payloads are
    // alike.
    const Bytes payload{std::uint8_t(i), std::uint8_t(i >> 8)};
    const Bytes frame = wire::WriteMessageTo(0, payload.data(), payload.size());
    raw->Send(connection, frame.data(), frame.size());
  }
  raw->Flush();
  ASSERT_TRUE(test::PumpUntil(
      Peers(),
      [&] {
        std::vector<TransportEvent> events;
        raw->Poll(&events, 100000);
        return m_client.Count(DPN_MSGID_RECEIVE) >= kBurst &&
               m_host.Count(DPN_MSGID_RECEIVE) >= kBurst;
      },
      120000));
  for (TestPeer* peer : {&m_host, &m_client}) {
    const std::vector<test::Notice> received = peer->Of(DPN_MSGID_RECEIVE);
    // The wait ends at kBurst or more; equality here shows that no bad frame was delivered as a
    // message.
    EXPECT_EQ(std::size_t(kBurst), received.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(hostileId, received[i].player);
      ASSERT_EQ((Bytes{std::uint8_t(i), std::uint8_t(i >> 8)}), received[i].bytes);
    }
  }
  // The forged information about the host and the cut-off frame changed no player's data.
  EXPECT_EQ(0, m_client.Count(DPN_MSGID_PEER_INFO));
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_PEER_INFO));
  // Three players, so the hostile one has kept its place too.
  ExpectTheSessionGoesOn(3);
  EXPECT_LE(m_log.size(), 40u) << "drop reports are limited";
}

// Anything but Enet is called InProcess; a third backend would need a name of its own, since gtest
// wants them unique.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Enet ? "Enet" : "InProcess";
}

INSTANTIATE_TEST_SUITE_P(Backends, HostilePeerTest,
                         ::testing::Values(Backend::InProcess, Backend::Enet), BackendName);

}  // namespace
