// Sessions between processes: net_peer children (each with its own home, runtime,
// configuration and documents folders) play the scenarios of peer.lua over ENet on
// 127.0.0.1, on a port range and application name of this test's own. Each step waits
// for the line it expects, generously (a loaded machine may be slow; a wait ends as soon
// as the line comes); the children are ended by their ids.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "net/ApplicationGuid.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"
#include "tests/support/Paths.h"

extern char** environ;

namespace {

using namespace plat::dplay8;
typedef std::vector<std::uint8_t> Bytes;
typedef std::chrono::steady_clock Clock;

const int kStepMs = 30000;
// The peers' time-out: a killed peer is noticed after this.
const int kPeerTimeoutMs = 3000;

std::uint16_t PortBase() { return std::uint16_t(40000 + (getpid() % 1000) * 16); }

// One net_peer process; its standard output and error come through one pipe.
class Child {
 public:
  Child(const std::string& application, const std::string& role, const std::string& scenario,
        const std::string& folder, const std::vector<std::string>& extra = {})
      : m_role(role) {
    for (const char* sub : {"/home", "/runtime", "/config", "/documents"})
      std::filesystem::create_directories(folder + sub);
    int pipe[2];
    EXPECT_EQ(0, ::pipe2(pipe, O_CLOEXEC));
    m_output = pipe[0];
    ::fcntl(m_output, F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    const std::string overrides[] = {
        "HOME=" + folder + "/home",
        "XDG_RUNTIME_DIR=" + folder + "/runtime",
        "XDG_CONFIG_HOME=" + folder + "/config",
        "VANTRELL_DOCUMENTS_DIR=" + folder + "/documents",
        "VANTRELL_NET_PORT_BASE=" + std::to_string(PortBase()),
        "VANTRELL_NET_TIMEOUT_MS=" + std::to_string(kPeerTimeoutMs),
        "VANTRELL_TEST_DEADLINE_MS=600000",
        "NET_PEER_SCENARIO=" + scenario,
    };
    for (const std::string& value : overrides) environment.push_back(value);
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& value : environment) envp.push_back(&value[0]);
    envp.push_back(nullptr);
    std::string program = vantrelltest::NetPeerProgram(),
                script = std::string(vantrelltest::SourceDir()) + "/tests/net/peer.lua",
                app = application, r = role;
    char* argv[] = {&program[0], &app[0], &script[0], &r[0], nullptr};
    // A process group of its own: a stopped child in the test's group would be hung up
    // (and go on) as soon as any other process left that group, were the group orphaned
    // (under a test runner, it mostly is).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    EXPECT_EQ(0, posix_spawn(&m_pid, vantrelltest::NetPeerProgram(), &actions, &attributes, argv,
                             envp.data()));
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
  }
  ~Child() {
    Kill();
    ::close(m_output);
  }

  // Waits for a line that starts with the text (from anything the child wrote so far);
  // the line, or an empty string after the time.
  std::string Await(const std::string& text, int milliseconds = kStepMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::size_t checked = 0;
    for (;;) {
      for (; checked < m_lines.size(); ++checked)
        if (m_lines[checked].rfind("peer: " + text, 0) == 0) return m_lines[checked].substr(6);
      const int left =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0 || !Read(left)) break;
    }
    ADD_FAILURE() << m_role << " never wrote \"" << text << "\"; it wrote:\n" << Transcript();
    return std::string();
  }

  bool Wrote(const std::string& text) {
    Read(0);
    for (const std::string& line : m_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  int Count(const std::string& text) {
    Read(0);
    int n = 0;
    for (const std::string& line : m_lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  // The exit code, or -1 (after the time), or 128 + the signal that ended it.
  int Wait(int milliseconds = kStepMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_pid > 0) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_pid = 0;
        Read(0);
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() > until) return -1;
      Read(20);
    }
    return m_status;
  }

  // Stops the child as a debugger or a job control would, and lets it go on.
  void Stop() { ::kill(m_pid, SIGSTOP); }
  void Continue() { ::kill(m_pid, SIGCONT); }

  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
    m_status = 128 + SIGKILL;
  }

  std::string Transcript() const {
    std::string text;
    for (const std::string& line : m_lines) text += "  " + line + "\n";
    return text;
  }

 private:
  // Reads what has come, waiting up to the time for something; false at the end.
  bool Read(int milliseconds) {
    pollfd waiting{m_output, POLLIN, 0};
    if (::poll(&waiting, 1, milliseconds) <= 0) return milliseconds == 0;
    char buffer[4096];
    const ssize_t got = ::read(m_output, buffer, sizeof buffer);
    if (got <= 0) return got < 0;
    m_partial.append(buffer, std::size_t(got));
    for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
      m_lines.push_back(m_partial.substr(0, end));
      m_partial.erase(0, end + 1);
    }
    return true;
  }

  std::string m_role;
  pid_t m_pid = 0;
  int m_output = -1;
  int m_status = -1;
  std::string m_partial;
  std::vector<std::string> m_lines;
};

class MultiProcessSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-net-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    m_application = "NetPeerTest-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    m_children.clear();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  Child& Start(const std::string& role, const std::string& scenario,
               const std::vector<std::string>& extra = {}) {
    m_children.emplace_back(new Child(m_application, role, scenario, m_folder + "/" + role, extra));
    return *m_children.back();
  }

  // Waits until the client has joined and heard the host's first ping; its player id.
  static long JoinedAndPinged(Child& client) {
    EXPECT_FALSE(client.Await("join 0").empty());
    const long id = Field(client.Await("event 4 "), 2);
    EXPECT_FALSE(client.Await("ping 1 ").empty());
    return id;
  }

  // The number in the line's field (0-based, blank-separated).
  static long Field(const std::string& line, int index) {
    std::size_t at = 0;
    for (int i = 0; i < index && at != std::string::npos; ++i) {
      at = line.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? -999 : std::strtol(line.c_str() + at, nullptr, 10);
  }

  std::string m_folder;
  std::string m_application;
  std::vector<std::unique_ptr<Child>> m_children;
};

TEST_F(MultiProcessSessionTest, HostFindJoinExchangeLeaveAndEnd) {
  Child& host = Start("host", "happy");
  ASSERT_FALSE(host.Await("created 0").empty());
  const long hostId = Field(host.Await("event 4 "), 2);
  Child& c1 = Start("C1", "happy");
  EXPECT_FALSE(c1.Await("found T 3 1").empty());
  ASSERT_FALSE(c1.Await("join 0").empty());
  Child& c2 = Start("C2", "happy");
  EXPECT_FALSE(c2.Await("found T 3 2").empty());
  ASSERT_FALSE(c2.Await("join 0").empty());
  for (Child* child : {&host, &c1, &c2}) {
    EXPECT_FALSE(child->Await("count 3").empty());
    EXPECT_EQ(3, child->Count("event 4 "));
    EXPECT_TRUE(child->Wrote("event 4 " + std::to_string(hostId) + " Host"));
  }
  // The object replicated with the ping maps to the host's object on every client.
  const long hostObject = Field(host.Await("object "), 1);
  for (Child* client : {&c1, &c2}) {
    const std::string ping = client->Await("ping 1 h\xc3\xa9llo ");
    EXPECT_GE(Field(ping, 3), 0);
    EXPECT_EQ(hostObject, Field(ping, 4)) << ping;
  }
  // C1's answer went to the host alone: C2 saw the barrier and never the answer.
  EXPECT_FALSE(host.Await("pong 1").empty());
  EXPECT_FALSE(c2.Await("barrier 0").empty());
  const long c2Id = Field(c2.Await("event 4 "), 2);
  EXPECT_FALSE(host.Await("event 5 " + std::to_string(c2Id) + " C2").empty());
  EXPECT_FALSE(c1.Await("event 5 " + std::to_string(c2Id) + " C2").empty());
  EXPECT_FALSE(host.Await("terminate 0").empty());
  EXPECT_FALSE(c1.Await("event 1 0").empty());
  for (Child* child : {&host, &c1, &c2}) EXPECT_EQ(0, child->Wait()) << child->Transcript();
  EXPECT_FALSE(c2.Wrote("pong seen"));
}

TEST_F(MultiProcessSessionTest, AKilledClientLeavesAfterTheTimeOutAndTheGameGoesOn) {
  Child& host = Start("host", "kill-client");
  ASSERT_FALSE(host.Await("created 0").empty());
  Child& c1 = Start("C1", "kill-client");
  ASSERT_FALSE(c1.Await("join 0").empty());
  Child& c2 = Start("C2", "kill-client");
  const long c2Id = JoinedAndPinged(c2);
  ASSERT_FALSE(HasFailure());
  c2.Kill();
  const std::string left = "event 5 " + std::to_string(c2Id) + " C2";
  ASSERT_FALSE(host.Await(left, kPeerTimeoutMs + kStepMs).empty());
  EXPECT_FALSE(c1.Await(left).empty());
  // C1 keeps receiving pings, with rising numbers, until the host ends the session.
  EXPECT_FALSE(host.Await("terminate 0").empty());
  EXPECT_EQ(0, host.Wait()) << host.Transcript();
  EXPECT_EQ(0, c1.Wait()) << c1.Transcript();
  const std::string transcript = c1.Transcript();
  const std::size_t leave = transcript.find(left);
  ASSERT_NE(std::string::npos, leave);
  long before = 0, after = 0;
  for (std::size_t at = transcript.find("peer: ping "); at != std::string::npos;
       at = transcript.find("peer: ping ", at + 1)) {
    const long n = std::strtol(transcript.c_str() + at + 11, nullptr, 10);
    if (at < leave) before = std::max(before, n);
    if (at > leave) after = std::max(after, n);
  }
  EXPECT_GT(after, before) << transcript;
}

TEST_F(MultiProcessSessionTest, AKilledHostLeavesTheClientAloneToPlayOn) {
  Child& host = Start("host", "kill-host");
  ASSERT_FALSE(host.Await("created 0").empty());
  Child& c1 = Start("C1", "kill-host");
  ASSERT_FALSE(c1.Await("join 0").empty());
  ASSERT_FALSE(c1.Await("ping 1 ").empty());
  host.Kill();
  EXPECT_FALSE(c1.Await("event 2 0", kPeerTimeoutMs + kStepMs).empty());
  EXPECT_FALSE(c1.Await("single 0").empty());
  EXPECT_FALSE(c1.Await("self alone").empty());
  EXPECT_EQ(0, c1.Wait()) << c1.Transcript();
}

// A guest stopped past the peer time-out (twice it and more: its keep-alives go
// unacknowledged all that while), with nothing of the host's waiting for it (else it
// could as well be let go for falling behind): the host hears nothing from it and lets it
// go, naming the player, its address and the cause in its log and the reason to its
// script; the guest, once it goes on, hears from the host why it was let go. Before, the
// host's script saw a plain leave, the guest a plain loss, and no line said why.
TEST_F(MultiProcessSessionTest, AGuestStoppedPastTheTimeOutHearsWhyOnceItGoesOn) {
  Child& host = Start("host", "stop");
  ASSERT_FALSE(host.Await("created 0").empty());
  Child& c1 = Start("C1", "stop");
  const long c1Id = JoinedAndPinged(c1);
  ASSERT_FALSE(HasFailure());
  c1.Stop();
  const Clock::time_point stopped = Clock::now();
  EXPECT_FALSE(
      host.Await("event 5 " + std::to_string(c1Id) + " C1", kPeerTimeoutMs + kStepMs).empty());
  EXPECT_FALSE(host.Await("reason 5 let go: the host heard nothing from it for 3 s").empty());
  EXPECT_TRUE(host.Wrote("dplay8: player " + std::to_string(c1Id) + " at 127.0.0.1:"));
  EXPECT_TRUE(host.Wrote(": nothing heard from it for the peer time-out (3000 ms); let go"));
  std::this_thread::sleep_until(stopped + std::chrono::milliseconds(2 * kPeerTimeoutMs + 1500));
  c1.Continue();
  EXPECT_FALSE(
      c1.Await("reason 2 let go by the host: the host heard nothing from this game for 3 s")
          .empty());
  EXPECT_TRUE(
      c1.Wrote("dplay8: the host let this player go: it heard nothing from this game "
               "for the peer time-out (3000 ms)"));
  EXPECT_EQ(0, c1.Wait()) << c1.Transcript();
  EXPECT_EQ(0, host.Wait()) << host.Transcript();
}

// A raw endpoint of the test's own on ENet.
class Raw {
 public:
  Raw() {
    Settings settings = GetSettings();
    settings.peerTimeoutMs = kPeerTimeoutMs;
    m_transport = MakeEnetTransport(settings);
    EXPECT_TRUE(m_transport->Open());
  }
  ~Raw() {
    m_transport->Shutdown();
    for (int i = 0; i < 200 && !m_transport->Linger(); ++i) ::usleep(5000);
  }
  Transport* operator->() { return m_transport.get(); }

  bool Await(TransportEvent::Kind kind, ConnectionId connection, TransportEvent* out = nullptr) {
    const auto until = Clock::now() + std::chrono::milliseconds(kStepMs);
    while (Clock::now() < until) {
      m_transport->Poll(&m_pending, 100000);
      for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->kind == kind && (connection == 0 || it->connection == connection)) {
          if (out) *out = *it;
          m_pending.erase(m_pending.begin(), it + 1);
          return true;
        }
      }
      ::usleep(2000);
    }
    return false;
  }

  void Send(ConnectionId connection, const Bytes& frame) {
    m_transport->Send(connection, frame.data(), frame.size());
    m_transport->Flush();
  }

 private:
  std::unique_ptr<Transport> m_transport;
  std::vector<TransportEvent> m_pending;
};

// The host of the application's session, found as any searcher would.
bool FindHost(Raw& raw, const std::string& application, NetAddress* host) {
  wire::Probe probe;
  probe.application = MakeApplicationGuid(cString(application.c_str()));
  probe.nonce = 99;
  const Bytes good = wire::WriteProbe(probe);
  for (int i = 0; i < 16; ++i)
    raw->SendDatagram(NetAddress{0x7F000001, std::uint16_t(PortBase() + i)}, good.data(),
                      good.size());
  TransportEvent answer;
  if (!raw.Await(TransportEvent::Datagram, 0, &answer)) return false;
  *host = answer.from;
  return true;
}

Bytes EventBytes(const std::string& name, const Bytes& rest = Bytes()) {
  const std::uint32_t n = std::uint32_t(name.size());
  Bytes out(4 + name.size() + rest.size());
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::uint8_t(n >> (8 * i));
  std::copy(name.begin(), name.end(), out.begin() + 4);
  std::copy(rest.begin(), rest.end(), out.begin() + 4 + std::ptrdiff_t(name.size()));
  return out;
}

TEST_F(MultiProcessSessionTest, AHostilePeerLeavesTheHostAndTheHonestClientPlaying) {
  Child& host = Start("host", "hostile");
  ASSERT_FALSE(host.Await("created 0").empty());
  Child& c1 = Start("C1", "hostile");
  ASSERT_FALSE(c1.Await("join 0").empty());
  ASSERT_FALSE(host.Await("pong 1").empty());

  // Find the host's port as any searcher would.
  Raw raw;
  wire::Probe probe;
  probe.application = MakeApplicationGuid(cString(m_application.c_str()));
  probe.nonce = 99;
  const Bytes good = wire::WriteProbe(probe);
  NetAddress hostAddress;
  ASSERT_TRUE(FindHost(raw, m_application, &hostAddress));

  // Datagrams of every shape at the host's port.
  std::mt19937 random(77);
  raw->SendDatagram(hostAddress, good.data(), 0);
  for (int i = 0; i < 2000; ++i) {
    Bytes datagram(std::size_t(1 + random() % 1400));
    for (std::uint8_t& b : datagram) b = std::uint8_t(random());
    raw->SendDatagram(hostAddress, datagram.data(), datagram.size());
    if (i % 100 == 0) ::usleep(1000);
  }
  raw->SendDatagram(hostAddress, good.data(), good.size() - 5);
  wire::Probe stranger = probe;
  stranger.application.Data1 ^= 1;
  const Bytes strangerBytes = wire::WriteProbe(stranger);
  raw->SendDatagram(hostAddress, strangerBytes.data(), strangerBytes.size());

  // Hellos the host must refuse.
  const Bytes data511(kPlayerDataSize - 1, 'x'), data4096(4096, 'x'), data(kPlayerDataSize, 0);
  const Bytes hellos[] = {wire::WriteHello(probe.application, data511.data(), data511.size()),
                          wire::WriteHello(probe.application, data4096.data(), data4096.size()),
                          wire::WriteHello(stranger.application, data.data(), data.size())};
  for (const Bytes& hello : hellos) {
    const ConnectionId connection = raw->Connect(hostAddress);
    ASSERT_NE(0u, connection);
    ASSERT_TRUE(raw.Await(TransportEvent::Connected, connection));
    raw.Send(connection, hello);
    TransportEvent refusal;
    ASSERT_TRUE(raw.Await(TransportEvent::Received, connection, &refusal));
    wire::Frame frame;
    ASSERT_TRUE(wire::ReadHostFrame(refusal.bytes.data(), refusal.bytes.size(), &frame));
    EXPECT_EQ(wire::Kind::Refuse, frame.kind);
    // The refused connection ends, which frees its place in the endpoint for the next.
    EXPECT_TRUE(raw.Await(TransportEvent::Disconnected, connection));
  }

  // A proper join, then every rule broken.
  Bytes name(kPlayerDataSize, 0);
  name[0] = 'X';
  const ConnectionId connection = raw->Connect(hostAddress);
  ASSERT_NE(0u, connection);
  ASSERT_TRUE(raw.Await(TransportEvent::Connected, connection));
  raw.Send(connection, wire::WriteHello(probe.application, name.data(), name.size()));
  TransportEvent reply;
  ASSERT_TRUE(raw.Await(TransportEvent::Received, connection, &reply));
  wire::Frame welcome;
  ASSERT_TRUE(wire::ReadHostFrame(reply.bytes.data(), reply.bytes.size(), &welcome));
  ASSERT_EQ(wire::Kind::Welcome, welcome.kind);
  DPNID c1Id = 0;
  for (const wire::PlayerEntry& player : welcome.players)
    if (player.id != welcome.hostId) c1Id = player.id;
  ASSERT_NE(0u, c1Id);
  ASSERT_FALSE(host.Await("table 3 ").empty());

  const Bytes goctor = EventBytes("GOCtor", {'A', 'B', 'C', 'D', 9, 0, 0, 0});
  const Bytes godtor = EventBytes("GODtor", {1, 0, 0, 0});
  const std::uint8_t seven[4] = {7, 0, 0, 0};
  std::vector<Bytes> frames = {
      wire::WriteMessageTo(0, data.data(), 0),
      wire::WriteMessageTo(0, data.data(), 1),
      wire::WriteMessageTo(0, Bytes(32768, 'a').data(), 32768),
      wire::WriteMessageTo(0, Bytes(65537, 'a').data(), 65537),
      wire::WriteMessageTo(0, Bytes{0xE8, 3, 0, 0, 'G', 'O'}.data(), 6),
      wire::WriteMessageTo(0, EventBytes(std::string(10000, 'u')).data(), 10004),
      wire::WriteMessageTo(0, goctor.data(), goctor.size()),
      wire::WriteMessageTo(0, godtor.data(), godtor.size()),
      wire::WritePlayerDestroyed(c1Id),
      wire::WritePlayerInfo(welcome.hostId, data),
      wire::WriteTerminate(wire::Kind::Terminate, seven, 4),
  };
  ASSERT_EQ(18u, goctor.size());
  for (const Bytes& frame : frames) raw.Send(connection, frame);
  const Bytes flood = EventBytes("Flood");
  for (int i = 0; i < 10000; ++i) {
    const Bytes frame = wire::WriteMessageTo(0, flood.data(), flood.size());
    raw->Send(connection, frame.data(), frame.size());
    if (i % 500 == 0) raw->Flush();
  }
  raw->Flush();
  // Let the host take it all in, then leave.
  for (int i = 0; i < 400; ++i) {
    std::vector<TransportEvent> events;
    raw->Poll(&events, 100000);
    ::usleep(5000);
  }
  raw->Disconnect(connection);
  raw->Flush();

  // The host lists the right players again, and the honest pair still exchange; C1 heard
  // of the attacker's leave and of nothing the attacker claimed.
  EXPECT_FALSE(host.Await("table 2 C1,Host").empty());
  EXPECT_FALSE(c1.Await("event 5 " + std::to_string(welcome.id)).empty());
  EXPECT_FALSE(c1.Wrote("event 5 " + std::to_string(c1Id)));
  EXPECT_FALSE(c1.Wrote("event 2 "));
  EXPECT_FALSE(host.Await("terminate 0").empty());
  EXPECT_EQ(0, host.Wait()) << host.Transcript();
  // C1's answers went on after the attacker had left (the host ends the session after
  // three of them); counted in the transcript, whose lines may all have come in one read.
  const std::string hostLines = host.Transcript();
  const std::size_t left = hostLines.find("peer: event 5 " + std::to_string(welcome.id) + " ");
  ASSERT_NE(std::string::npos, left) << hostLines;
  // The host lists C1 and itself as the attacker leaves.
  const std::size_t table = hostLines.find("peer: table ", left);
  ASSERT_NE(std::string::npos, table) << hostLines;
  const std::string tableLine = hostLines.substr(table, hostLines.find('\n', table) - table);
  EXPECT_EQ(" C1,Host", tableLine.substr(tableLine.rfind(' '))) << hostLines;
  int pongsAfter = 0;
  for (std::size_t at = hostLines.find("peer: pong ", left); at != std::string::npos;
       at = hostLines.find("peer: pong ", at + 1))
    ++pongsAfter;
  EXPECT_GE(pongsAfter, 3) << hostLines;
  EXPECT_EQ(0, c1.Wait()) << c1.Transcript();
  EXPECT_TRUE(c1.Wrote("dropped GOCtor from player " + std::to_string(welcome.id)));
  // A bounded number of drop reports, however many messages came.
  EXPECT_LT(host.Count("dropped") + host.Count("dplay8:"), 60) << host.Transcript();
  EXPECT_LT(c1.Count("dropped") + c1.Count("Couldnt resolve"), 60) << c1.Transcript();
}

// A host drawing three frames a second, its port flooded with 1,000 junk datagrams and
// 1,000 requests for a connection from many addresses a second: its two guests, at
// their usual pace, answer each of its pings (one a second) and are never dropped. At
// 3.5 frames a second a host read a few hundred of the junk datagrams a second; the
// kernel dropped the rest, and the guests' datagrams with them, and both guests were
// dropped within half a minute.
TEST_F(MultiProcessSessionTest, AHostAtThreeFramesASecondKeepsItsGuestsThroughAFlood) {
  Child& host = Start("host", "flood", {"NET_PEER_FRAME_MS=333"});
  ASSERT_FALSE(host.Await("created 0").empty());
  Raw raw;
  NetAddress hostAddress;
  ASSERT_TRUE(FindHost(raw, m_application, &hostAddress));
  Child& c1 = Start("C1", "flood");
  ASSERT_FALSE(c1.Await("join 0").empty());
  Child& c2 = Start("C2", "flood");
  ASSERT_FALSE(c2.Await("join 0").empty());

  // The flood runs until the host has had every answer and ended the session.
  std::atomic<bool> stop{false};
  long junkSent = 0;
  std::thread junk([&] {
    test::JunkFlood flood(hostAddress.port, 1000, 20260162u);
    while (!stop) {
      flood.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    junkSent = flood.Sent();
  });
  long requestsSent = 0;
  {
    test::RequestFlood requests(hostAddress.port, 1000, false, 20260163u);
    EXPECT_FALSE(host.Await("terminate 0", 120000).empty());
    requestsSent = requests.Sent();
  }
  stop = true;
  junk.join();
  EXPECT_GE(junkSent, 10000) << "the junk flood ran";
  EXPECT_GE(requestsSent, 10000) << "the request flood ran";

  // Every answer came (so both guests stayed to the end); nobody left before the end,
  // whose notices list every player as leaving (the host's before it writes
  // "terminate", a guest's before the end's own code).
  for (Child* child : {&host, &c1, &c2}) {
    EXPECT_EQ(0, child->Wait()) << child->Transcript();
    EXPECT_FALSE(child->Wrote("event 2 ")) << child->Transcript();
  }
  EXPECT_EQ(40, host.Count("peer: pong "));
  const std::string hostLines = host.Transcript();
  EXPECT_GT(hostLines.find("peer: event 5 "), hostLines.rfind("peer: pong ")) << hostLines;
  for (Child* client : {&c1, &c2}) {
    EXPECT_EQ(20, client->Count("peer: ping "));
    const std::string lines = client->Transcript();
    EXPECT_GT(lines.find("peer: event 5 "), lines.rfind("peer: ping ")) << lines;
    EXPECT_TRUE(client->Wrote("event 1 0")) << lines;
  }
}

}  // namespace
