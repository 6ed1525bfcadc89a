// The ENet endpoint's reading and time-out over real sockets on 127.0.0.1: a host's
// port flooded with junk keeps serving its players at their pace, also when the host
// draws only a few frames a second, and a player who falls silent leaves when the
// silence reaches the time-out, while a player with nothing to say stays; requests for a
// connection that are never completed (their senders' addresses forged, or proven and
// then left) leave room for real guests, at any frame rate; a stranger's search probes,
// from forged addresses too, leave answers for a guest's search; a connection that
// sends faster than its messages are taken waits for them, while a guest stays and its
// messages are read a few polls after they come.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/ProbeFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace {

using namespace plat::dplay8;
using test::Bytes;
using test::ConnectionRequest;
using test::TestPeer;
typedef std::chrono::steady_clock Clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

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

// A relay on 127.0.0.1 between one guest and the host, on a thread of its own: what
// comes to its port goes on to the host from a port of its own, and what the host sends
// there goes back to the guest, until it is cut; then nothing passes either way, as with
// a killed process (whose endpoint's thread no longer answers either). It keeps the
// header field (slot, session and flags) of the last datagram it passed to the host.
class Relay {
 public:
  explicit Relay(std::uint16_t hostPort)
      : m_guestSide(Bound()), m_hostSide(Bound()), m_hostPort(hostPort) {
    m_thread = std::thread([this] { Run(); });
  }
  ~Relay() {
    m_stop = true;
    m_thread.join();
    ::close(m_guestSide);
    ::close(m_hostSide);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  std::uint16_t Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(m_guestSide, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  void Cut() { m_cut = true; }
  std::uint16_t LastHeader() const { return m_header; }
  // A datagram to the host from the relay's port: one that forges the guest's address.
  void Forge(const Bytes& bytes) const {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(m_hostPort);
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_hostSide, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&host),
             sizeof host);
  }

 private:
  static int Bound() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return s;
  }

  void Run() {
    sockaddr_in guest{}, host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(m_hostPort);
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::uint8_t> buffer(65536);
    while (!m_stop) {
      pollfd sides[2] = {{m_guestSide, POLLIN, 0}, {m_hostSide, POLLIN, 0}};
      if (::poll(sides, 2, 5) <= 0) continue;
      if (sides[0].revents & POLLIN) {
        socklen_t length = sizeof guest;
        const ssize_t size = ::recvfrom(m_guestSide, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&guest), &length);
        if (size >= 0 && !m_cut) {
          if (size >= 2) m_header = std::uint16_t((buffer[0] << 8) | buffer[1]);
          ::sendto(m_hostSide, buffer.data(), std::size_t(size), 0,
                   reinterpret_cast<sockaddr*>(&host), sizeof host);
        }
      }
      if (sides[1].revents & POLLIN) {
        const ssize_t size = ::recv(m_hostSide, buffer.data(), buffer.size(), 0);
        if (size >= 0 && !m_cut && guest.sin_port != 0)
          ::sendto(m_guestSide, buffer.data(), std::size_t(size), 0,
                   reinterpret_cast<sockaddr*>(&guest), sizeof guest);
      }
    }
  }

  int m_guestSide, m_hostSide;
  std::uint16_t m_hostPort;
  std::atomic<bool> m_cut{false}, m_stop{false};
  std::atomic<std::uint16_t> m_header{0};
  std::thread m_thread;
};

// Works the peers at a frame rate (0: as fast as test::PumpUntil) until the condition
// holds or the time is up. Games in processes of their own do not draw in step: the
// first peer (the host) works at the start of each frame, the others half a frame later.
bool PumpAtRate(const std::vector<TestPeer*>& peers, int framesPerSecond,
                const std::function<bool()>& done, int milliseconds = 60000) {
  if (framesPerSecond <= 0) return test::PumpUntil(peers, done, milliseconds);
  const auto frame = std::chrono::microseconds(1000000 / framesPerSecond);
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (Clock::time_point start = Clock::now();; start += frame) {
    peers[0]->m_pool->DoWork(100, 0);
    if (done()) return true;
    std::this_thread::sleep_until(start + frame / 2);
    for (std::size_t i = 1; i < peers.size(); ++i) peers[i]->m_pool->DoWork(100, 0);
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_until(start + frame);
  }
}

class EnetServiceTest : public ::testing::Test {
 protected:
  EnetServiceTest() : m_scope(Backend::Enet), m_application(test::MakeGuid(5353)) {
    SetLogFunction([this](const std::string& line) { m_log.push_back(line); });
  }
  ~EnetServiceTest() override { SetLogFunction(nullptr); }

  // The host and the guests, joined; the port the host answered from.
  void FormSession(const std::vector<TestPeer*>& guests) {
    std::vector<TestPeer*> all{&m_host};
    ASSERT_EQ(DPN_OK, m_host.SetData("host"));
    ASSERT_EQ(DPN_OK, m_host.Host(m_application, 4));
    for (TestPeer* guest : guests) {
      all.push_back(guest);
      JoinGuest(guest, all);
      ASSERT_FALSE(HasFailure());
    }
  }

  // The last of the peers joins the others, at m_framesPerSecond; the function runs
  // between rounds of work. Through a relay when its port is given (the search asks
  // there). The time from the join's start until the host has the guest, in ms.
  double JoinGuest(
      TestPeer* guest, const std::vector<TestPeer*>& all,
      const std::function<void()>& between = [] {}, std::uint16_t relayPort = 0) {
    EXPECT_EQ(DPNSUCCESS_PENDING, relayPort != 0
                                      ? guest->Search(m_application, "127.0.0.1", relayPort)
                                      : guest->Search(m_application));
    EXPECT_TRUE(PumpAtRate(all, m_framesPerSecond, [&] {
      between();
      return !guest->m_found.empty();
    }));
    if (guest->m_found.empty()) {
      ADD_FAILURE() << "the guest found no session";
      return -1;
    }
    if (relayPort == 0) m_port = std::uint16_t(guest->Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].port);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(DPNSUCCESS_PENDING, guest->Join(m_application, guest->m_found[0].get()));
    EXPECT_TRUE(PumpAtRate(all, m_framesPerSecond, [&] {
      between();
      return m_host.Count(DPN_MSGID_CREATE_PLAYER) == int(all.size()) &&
             guest->Count(DPN_MSGID_CONNECT_COMPLETE) == 1;
    })) << "the guest did not join";
    const double took = Milliseconds(Clock::now() - start);
    EXPECT_EQ(DPN_OK, guest->m_peer->CancelAsyncOperation(0, DPNCANCEL_ENUM));
    return took;
  }

  int CountLines(const std::string& text) const {
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }

  std::string Lines() const {
    std::string lines;
    for (const std::string& line : m_log) lines += line + "\n";
    return lines;
  }

  test::BackendScope m_scope;
  GUID m_application;
  std::vector<std::string> m_log;
  TestPeer m_host;
  std::uint16_t m_port = 0;
  int m_framesPerSecond = 0;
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
  const double left = Milliseconds(Clock::now() - since);
  std::printf("[ figures  ] left %.0f ms after it fell silent; %ld datagrams forged\n", left, sent);
  EXPECT_EQ(std::vector<DPNID>{silentId}, m_host.Players(DPN_MSGID_DESTROY_PLAYER));
  // The host last heard the silent guest a little before it fell silent (its last
  // answer to the host's keep-alive of every half second).
  EXPECT_GE(left, kTimeoutMs - 1000.0);
  // The thread sanitizer's build runs many times slower: there the figure is only printed.
#if !defined(__SANITIZE_THREAD__)
  EXPECT_LE(left, kTimeoutMs + 1500.0) << "left after " << left << " ms";
#endif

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
// too short for a frame or two and a keep-alive.
class EnetTimeOutTest : public EnetServiceTest,
                        public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(EnetTimeOutTest, AQuietGuestStaysAtAnyTimeOutTheSettingsTake) {
  Settings settings = GetSettings();
  settings.peerTimeoutMs = GetParam();
  SetSettings(settings);
  EXPECT_GE(GetSettings().peerTimeoutMs, std::max(GetParam(), 250u));
  TestPeer quiet;
  ASSERT_NO_FATAL_FAILURE(FormSession({&quiet}));
  test::PumpFor({&m_host, &quiet}, 1500);
  EXPECT_EQ(0, m_host.Count(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(0, quiet.Count(DPN_MSGID_TERMINATE_SESSION));
}
INSTANTIATE_TEST_SUITE_P(Milliseconds, EnetTimeOutTest, ::testing::Values(0u, 100u, 400u));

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

// A poll moved everything ENet had into the endpoint's queue, and the session layer
// takes a few hundred events a poll: a connection sending faster than that grew the
// queue without bound, and a later bound ended it, although a host sending a large world
// at once to a player whose game is busy does just that. Here the host's endpoint runs
// while nothing is taken from its queue: the queue stops growing once it holds its share
// (what is past it waits inside ENet and at the sender), nobody is ended, and once the
// host reads, every message comes (messages: many small ones; bytes: fewer large ones).
struct Outpacing {
  const char* name;
  std::size_t size;  // of each message
  int count;         // sent, more than the queue takes
};

// A host's endpoint and two endpoints connected to it: a guest and a sender. Serve runs
// one round: the host takes up to `hostLimit` events (into hostEvents) as the session
// layer does, and the other two read everything; neither may be let go.
struct HostGuestAndSender {
  void Connect() {
    const Settings settings = GetSettings();
    host = MakeTransport(Backend::Enet, settings);
    ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
    guest = MakeTransport(Backend::Enet, settings);
    sender = MakeTransport(Backend::Enet, settings);
    ASSERT_TRUE(guest->Open());
    ASSERT_TRUE(sender->Open());
    ASSERT_NO_FATAL_FAILURE(Connect(guest.get(), &guestSide, &guestConnection));
    ASSERT_NO_FATAL_FAILURE(Connect(sender.get(), &senderSide, &senderConnection));
    hostEvents.clear();
  }
  void Serve(std::size_t hostLimit) {
    host->Poll(&hostEvents, hostEvents.size() + hostLimit);
    host->Flush();
    for (Transport* side : {guest.get(), sender.get()}) {
      std::vector<TransportEvent> events;
      side->Poll(&events, 100000);
      for (const TransportEvent& event : events)
        ASSERT_NE(TransportEvent::Disconnected, event.kind) << "a side was let go";
      side->Flush();
    }
  }
  static Clock::time_point Until(int milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds);
  }

  std::unique_ptr<Transport> host, guest, sender;
  ConnectionId guestSide = 0, guestConnection = 0, senderSide = 0, senderConnection = 0;
  std::vector<TransportEvent> hostEvents;

 private:
  // Connects one side, and answers the host's connection for it.
  void Connect(Transport* side, ConnectionId* sideConnection, ConnectionId* hostConnection) {
    *sideConnection = side->Connect(NetAddress{0x7F000001, host->GetPort()});
    ASSERT_NE(0u, *sideConnection);
    hostEvents.clear();
    for (const auto deadline = Until(60000); hostEvents.empty() && Clock::now() < deadline;)
      ASSERT_NO_FATAL_FAILURE(Serve(100000));
    ASSERT_EQ(1u, hostEvents.size());
    ASSERT_EQ(TransportEvent::Connected, hostEvents[0].kind);
    *hostConnection = hostEvents[0].connection;
  }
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
  // Nothing is read for a while: the queue takes its share and no more.
  for (const auto deadline = until(1500); Clock::now() < deadline;)
    ASSERT_NO_FATAL_FAILURE(serve(0));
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

// A connection that keeps sending faster than the host reads shares the endpoint's queue
// with everyone else, who must not wait behind all of it: a guest's message is read within
// a few polls of the session layer while the other connection goes on sending.
TEST_F(EnetServiceTest, AGuestsMessageWaitsAFewPollsBehindAConnectionThatOutpacesTheHost) {
  HostGuestAndSender sides;
  ASSERT_NO_FATAL_FAILURE(sides.Connect());
  std::vector<TransportEvent>& hostEvents = sides.hostEvents;
  const auto until = &HostGuestAndSender::Until;

  // The sender sends four times what the host takes in a poll, frame after frame.
  const std::size_t kPoll = 256;
  const Bytes flood(4, 0x5A);
  auto frame = [&] {
    for (std::size_t i = 0; i < 4 * kPoll; ++i)
      ASSERT_TRUE(sides.sender->Send(sides.senderSide, flood.data(), flood.size()));
    hostEvents.clear();
    ASSERT_NO_FATAL_FAILURE(sides.Serve(kPoll));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  // Until the host's queue is full of the sender's messages: the sender's part of what ENet
  // received runs well ahead of what the host has read.
  std::size_t full = 0;
  for (const auto deadline = until(60000); full < 40 && Clock::now() < deadline;) {
    ASSERT_NO_FATAL_FAILURE(frame());
    full = hostEvents.size() == kPoll ? full + 1 : 0;
  }
  ASSERT_EQ(40u, full) << "the sender never outpaced the host";

  const Bytes message{'g'};
  ASSERT_TRUE(sides.guest->Send(sides.guestSide, message.data(), message.size()));
  int polls = 0;
  bool heard = false;
  for (const auto deadline = until(60000); !heard && Clock::now() < deadline;) {
    ASSERT_NO_FATAL_FAILURE(frame());
    ++polls;
    for (const TransportEvent& event : hostEvents)
      if (event.connection == sides.guestConnection) {
        EXPECT_EQ(message, event.bytes);
        heard = true;
      }
  }
  ASSERT_TRUE(heard) << "the guest's message never came";
  std::printf("[ figures  ] the guest's message came in poll %d\n", polls);
  // What the queue holds ahead of it, and a few frames for it to cross: a queue read in
  // order behind the whole backlog took some 66 polls.
  EXPECT_LE(polls, 16);
}

INSTANTIATE_TEST_SUITE_P(Senders, EnetQueueTest,
                         ::testing::Values(Outpacing{"SmallMessages", 4, 20000},
                                           Outpacing{"LargeMessages", 4096, 300}),
                         [](const ::testing::TestParamInfo<Outpacing>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
