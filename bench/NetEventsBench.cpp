// Three players of one network game in this process, over ENet on 127.0.0.1: the host
// sends game events of four attributes (two ints, a text, a bool) to all as fast as the
// queue allows (at most a window of events not yet received by both clients) for five
// seconds, while it times ping/pong round trips with the first client. Prints the events
// per second each client received and the median and 99th-percentile round trip. The hot
// path is the events' encoding and decoding and the transport. Then the same again while
// a stranger floods the host's port with 1,000 junk datagrams a second (empty, random,
// shaped like the session's own but broken, oversized), the figures beside the first.
// Then the host is held to 3, 10 and 60 frames a second (the clients at 60) under the
// same junk, ten seconds each, while each client sends ten events a second: datagrams
// the host read a second, datagrams the kernel dropped at its full socket, and whether
// both clients were kept. Then the second client leaves and joins again through 5,000
// requests for a connection a second from many addresses and ports (plain ones, as a
// sender with forged addresses sends, then ones that carry the tickets their addresses
// received and still never complete, then such ones from the joiner's own address),
// every peer at 5 and then at 30 frames a second: the time each join took. Last, it
// searches for the host and joins again, alone and through 5,000 search probes a second
// from 20 addresses whose answers nobody reads (as from forged addresses), at 5 and at
// 30 frames a second: the time each search and join took. Prints its figures; nothing
// here is a test.
//
// `net_events_bench flood` runs a flood instead (NetEventsFlood.cpp). The peers and what
// both share are NetEventsPeers.h.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetEventsPeers.h"
#include "compat/dplay8/Transport.h"
#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameEvent.h"
#include "net/ApplicationGuid.h"
#include "net/MPAddress.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/ProbeFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"

namespace netbench {
namespace {

const int kWindow = 256;
const std::chrono::seconds kDuration(5);

long g_received[kPeers] = {};
Clock::time_point g_pingSent;
bool g_pingOutstanding = false;
std::vector<double> g_roundTrips;

test::JunkFlood* g_flood = nullptr;
// Session ends (kicked, terminated, lost) and players leaving, as each peer heard them.
long g_ended[kPeers] = {};
long g_left[kPeers] = {};

void Frame() {
  if (g_flood) g_flood->Pump();
  for (int i = 0; i < kPeers; ++i) TickPeer(i);
}

AttributeDescriptionListPtr Schema(bool withPayload) {
  AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
  const eReplicationSource source = eReplicationSource(0);
  list->AddAttributeDescription(cString("n"), AttributeValue(std::int32_t(0)), source, true, 32, 0);
  if (withPayload) {
    list->AddAttributeDescription(cString("score"), AttributeValue(std::int32_t(0)), source, true,
                                  16, 0);
    list->AddAttributeDescription(cString("text"), AttributeValue(cString()), source, true, 8, 0);
    list->AddAttributeDescription(cString("flag"), AttributeValue(false), source, true, 1, 0);
  }
  return list;
}

class BenchEvent : public GameEvent {
 public:
  BenchEvent() : GameEvent(cString("Bench")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = Schema(true);
    return list;
  }
  void do_OnReceive() override { ++g_received[g_active]; }
};

class PingEvent : public GameEvent {
 public:
  explicit PingEvent(const char* name) : GameEvent(cString(name)) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = Schema(false);
    return list;
  }
  void do_OnReceive() override {
    if (GetName() == cString("Ping")) {
      // The first client answers the host at once.
      EventManager* events = EventManager::GetInstance();
      events->Send(events->ConstructEvent(cString("Pong")),
                   CommsSystem::GetInstance()->GetHostID());
    } else if (g_pingOutstanding) {
      g_roundTrips.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - g_pingSent).count());
      g_pingOutstanding = false;
    }
  }
};

struct Figures {
  double seconds = 0;
  long received[kPeers] = {};
  std::vector<double> idle;    // round trips alone
  std::vector<double> stream;  // round trips under the stream of events
};

// A second of round trips alone, then five seconds of the stream of events with round
// trips; what is still on its way then arrives (within a second) before the next.
Figures Measure() {
  Figures figures;
  Activate(0);
  EventManager* host = EventManager::GetInstance();
  const CommsSystem::PlayerID first = g_peers[1].comms->GetMyID();
  g_roundTrips.clear();
  g_pingOutstanding = false;
  const Clock::time_point quiet = Clock::now();
  while (Clock::now() - quiet < std::chrono::seconds(1)) {
    Activate(0);
    if (!g_pingOutstanding) {
      g_pingOutstanding = true;
      g_pingSent = Clock::now();
      host->Send(host->ConstructEvent(cString("Ping")), first);
    }
    Frame();
  }
  figures.idle = g_roundTrips;
  g_roundTrips.clear();
  g_pingOutstanding = false;

  long before[kPeers];
  std::copy(g_received, g_received + kPeers, before);
  auto slowest = [&] { return std::min(g_received[1] - before[1], g_received[2] - before[2]); };
  long sent = 0;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < kDuration) {
    Activate(0);
    while (sent - slowest() < kWindow) {
      boost::intrusive_ptr<GameEvent> event = host->ConstructEvent(cString("Bench"));
      event->SetAttribute(cString("n"), AttributeValue(std::int32_t(sent)));
      event->SetAttribute(cString("score"), AttributeValue(std::int32_t(sent & 0xFFFF)));
      event->SetAttribute(cString("text"), AttributeValue(cString("a falling block")));
      event->SetAttribute(cString("flag"), AttributeValue((sent & 1) != 0));
      host->Send(event);
      ++sent;
    }
    if (!g_pingOutstanding) {
      g_pingOutstanding = true;
      g_pingSent = Clock::now();
      host->Send(host->ConstructEvent(cString("Ping")), first);
    }
    Frame();
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int i = 0; i < kPeers; ++i) figures.received[i] = g_received[i] - before[i];
  figures.stream = g_roundTrips;
  const Clock::time_point drain = Clock::now();
  while (Clock::now() - drain < std::chrono::seconds(1) && slowest() < sent) Frame();
  return figures;
}

void Print(const char* title, const Figures& f) {
  std::printf("  %s, %.1f s:\n", title, f.seconds);
  for (int i = 1; i < kPeers; ++i)
    std::printf("    client %d received %ld events: %.0f events/s\n", i, f.received[i],
                double(f.received[i]) / f.seconds);
  std::printf("    ping/pong round trips alone: %zu, median %.3f ms, 99th percentile %.3f ms\n",
              f.idle.size(), Percentile(f.idle, 0.5), Percentile(f.idle, 0.99));
  std::printf(
      "    ping/pong round trips under the stream: %zu, median %.3f ms, 99th percentile "
      "%.3f ms\n",
      f.stream.size(), Percentile(f.stream, 0.5), Percentile(f.stream, 0.99));
}

// Ten seconds of the host at a frame rate (the clients at 60) with junk at its port,
// each client sending ten events a second to the host.
void SlowHost(int hostFramesPerSecond, std::uint16_t hostPort) {
  test::JunkFlood flood(hostPort, 1000, 20261214u);
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
  const long dropsBefore = test::KernelDrops(hostPort);
  const long receivedBefore = g_received[0];
  long ended = 0, left = 0;
  for (int i = 0; i < kPeers; ++i) ended -= g_ended[i], left -= g_left[i];
  const auto clientFrame = std::chrono::microseconds(1000000 / 60);
  const auto hostFrame = std::chrono::microseconds(1000000 / hostFramesPerSecond);
  const Clock::time_point start = Clock::now();
  Clock::time_point nextHost = start;
  long sent = 0;
  for (int frame = 0; Clock::now() - start < std::chrono::seconds(10); ++frame) {
    const Clock::time_point now = Clock::now();
    flood.Pump();
    for (int i = 1; i < kPeers; ++i) {
      if (frame % 6 == 0) {
        Activate(i);
        EventManager* events = EventManager::GetInstance();
        events->Send(events->ConstructEvent(cString("Bench")),
                     CommsSystem::GetInstance()->GetHostID());
        ++sent;
      }
      TickPeer(i);
    }
    if (now >= nextHost) {
      TickPeer(0);
      nextHost += hostFrame;
    }
    std::this_thread::sleep_until(now + clientFrame);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
  const long drops = test::KernelDrops(hostPort) - dropsBefore;
  // What is on its way arrives.
  for (const Clock::time_point drain = Clock::now();
       Clock::now() - drain < std::chrono::seconds(3) && g_received[0] - receivedBefore < sent;)
    Frame();
  for (int i = 0; i < kPeers; ++i) ended += g_ended[i], left += g_left[i];
  Activate(0);
  const bool kept =
      ended == 0 && left == 0 && CommsSystem::GetInstance()->GetNumConnectedPlayers() == kPeers;
  std::printf(
      "    host at %2d frames/s: %.0f junk datagrams sent/s, %.0f datagrams read/s, %ld dropped "
      "at the full socket; %ld of %ld client events arrived; %s\n",
      hostFramesPerSecond, double(flood.Sent()) / seconds,
      double(after.datagrams - before.datagrams) / seconds, drops, g_received[0] - receivedBefore,
      sent, kept ? "both clients kept" : "clients lost");
}

// The first peer ticks at the start of each frame, the others half a frame later (games
// in processes of their own do not draw in step). Until done() or the time is up.
bool FramesUntil(int framesPerSecond, const std::function<bool()>& done, double seconds) {
  const auto frame = std::chrono::microseconds(1000000 / framesPerSecond);
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
  for (Clock::time_point start = Clock::now(); Clock::now() < until; start += frame) {
    TickPeer(0);
    if (done()) return true;
    std::this_thread::sleep_until(start + frame / 2);
    for (int i = 1; i < kPeers; ++i) TickPeer(i);
    if (done()) return true;
    std::this_thread::sleep_until(start + frame);
  }
  return false;
}

// The last client leaves, finds the host (for up to searchSeconds) and joins again,
// every peer at the frame rate: the time from the search's start until it found the
// host, and from the join's start to its result, in ms; negative for what failed.
struct Rejoined {
  double searchMs = -1;
  double joinMs = -1;
};

Rejoined Rejoin(int framesPerSecond, double searchSeconds = 20) {
  Rejoined result;
  const int client = kPeers - 1;
  Activate(client);
  CommsSystem::GetInstance()->CloseGame();
  // The game closes on its next tick: before the search starts, also when the host
  // had no place for it (a join that failed).
  TickPeer(client);
  Activate(0);
  FramesUntil(
      framesPerSecond,
      [] { return CommsSystem::GetInstance()->GetNumConnectedPlayers() == kPeers - 1; }, 10);
  Activate(client);
  boost::weak_ptr<MPAddress> found;
  const Clock::time_point searchStart = Clock::now();
  CommsSystem::GetInstance()->FindGames(
      ConnectionType::TCPIP, cString("127.0.0.1"),
      [&](const cString&, std::int16_t, std::int16_t, boost::weak_ptr<MPAddress> a) { found = a; });
  const bool searched = FramesUntil(
      framesPerSecond, [&] { return !found.expired(); }, searchSeconds);
  Activate(client);
  CommsSystem::GetInstance()->StopFindingGames();
  if (!searched) return result;
  result.searchMs = std::chrono::duration<double, std::milli>(Clock::now() - searchStart).count();
  int joined = 1;
  const Clock::time_point start = Clock::now();
  CommsSystem::GetInstance()->JoinGameActual([&](std::int16_t r) { joined = r; }, found,
                                             cString("client"), cString());
  FramesUntil(
      framesPerSecond, [&] { return joined != 1; }, 60);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  Activate(0);
  FramesUntil(
      framesPerSecond,
      [] { return CommsSystem::GetInstance()->GetNumConnectedPlayers() == kPeers; }, 5);
  if (joined == 0) result.joinMs = took;
  return result;
}

std::string Milliseconds(double ms, const char* failed) {
  return ms >= 0 ? std::to_string(long(ms + 0.5)) + " ms" : std::string(failed);
}

void JoinThroughRequests(std::uint16_t hostPort, bool ticketed, std::uint32_t address = 0) {
  for (int framesPerSecond : {5, 30}) {
    const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
    test::RequestFlood requests(hostPort, 5000, ticketed, 20261215u, address);
    // A second of it first.
    FramesUntil(
        framesPerSecond, [] { return false; }, 1);
    const double took = Rejoin(framesPerSecond).joinMs;
    const long sent = requests.Sent(), sources = requests.Sources();
    const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
    std::printf(
        "    at %2d frames/s: %s; %ld requests from %ld addresses and ports, %llu refused, "
        "%llu given up for newer ones\n",
        framesPerSecond,
        took >= 0 ? ("joined in " + Milliseconds(took, "")).c_str() : "the join failed", sent,
        sources, static_cast<unsigned long long>(after.refusedRequests - before.refusedRequests),
        static_cast<unsigned long long>(after.givenUpRequests - before.givenUpRequests));
  }
}

// The last client searches for the host and joins again, three times at 5 and at 30
// frames a second, alone and then through 5,000 search probes a second from 20
// addresses that name the game, which the stranger never reads the answers of: the
// time each search took (given up after 40 s) and each join.
void SearchThroughProbes(std::uint16_t hostPort) {
  const int kTries = 3;
  for (bool flooding : {false, true}) {
    std::printf("    %s:\n", flooding ? "through the probes" : "alone");
    for (int framesPerSecond : {5, 30}) {
      std::string searches, joins;
      long sent = 0;
      for (int i = 0; i < kTries; ++i) {
        std::unique_ptr<test::ProbeFlood> probes;
        if (flooding) {
          probes.reset(new test::ProbeFlood(hostPort, 5000, 20, MakeApplicationGuid(),
                                            20261216u + std::uint32_t(i)));
          // A second of it first.
          FramesUntil(
              framesPerSecond, [] { return false; }, 1);
        }
        const Rejoined rejoined = Rejoin(framesPerSecond, 40);
        if (probes) sent += probes->Sent();
        searches += (i ? ", " : "") + Milliseconds(rejoined.searchMs, "none in 40 s");
        joins += (i ? ", " : "") + Milliseconds(rejoined.joinMs, "none");
      }
      std::printf("      at %2d frames/s: searches %s; joins %s", framesPerSecond, searches.c_str(),
                  joins.c_str());
      if (flooding) std::printf("; %ld probes", sent);
      std::printf("\n");
    }
  }
}

// ---------------------------------------------------------------------------
// The scene: three peers that know the events, the host's game, the clients joined.

void SetUpSessionPeers() {
  for (int i = 0; i < kPeers; ++i) {
    MakePeer(i);
    CommsSystem::GetInstance()->SetPlayerEventHandler([](CommsSystem::PlayerID, std::int16_t code) {
      if (code <= 2) ++g_ended[g_active];
      if (code == 5) ++g_left[g_active];
    });
    EventManager* events = EventManager::GetInstance();
    events->RegisterEvent(cString("Bench"),
                          [] { return boost::intrusive_ptr<GameEvent>(new BenchEvent()); });
    events->RegisterEvent(cString("Ping"),
                          [] { return boost::intrusive_ptr<GameEvent>(new PingEvent("Ping")); });
    events->RegisterEvent(cString("Pong"),
                          [] { return boost::intrusive_ptr<GameEvent>(new PingEvent("Pong")); });
  }
}

// The host's game and both clients in it; the host's port, or 0 when the session did not
// form.
std::uint16_t FormSession() {
  Activate(0);
  int created = 1;
  std::uint16_t hostPort = 0;
  CommsSystem::GetInstance()->CreateGame([&](std::int16_t r) { created = r; },
                                         ConnectionType::TCPIP, cString("Bench"), cString("host"),
                                         cString(), kPeers);
  for (int i = 1; i < kPeers && created == 0; ++i) {
    Activate(i);
    boost::weak_ptr<MPAddress> found;
    CommsSystem::GetInstance()->FindGames(ConnectionType::TCPIP, cString("127.0.0.1"),
                                          [&](const cString&, std::int16_t, std::int16_t,
                                              boost::weak_ptr<MPAddress> a) { found = a; });
    int joined = 1;
    for (int k = 0; k < 5000 && joined != 0; ++k) {
      if (joined == 1 && !found.expired()) {
        joined = 2;
        hostPort = GetPortFromAddress(found.lock()->GetAddress());
        Activate(i);
        CommsSystem::GetInstance()->JoinGameActual([&](std::int16_t r) { joined = r; }, found,
                                                   cString("client"), cString());
      }
      Frame();
      usleep(1000);
    }
    if (joined != 0) created = -1;
  }
  for (int k = 0; k < 50; ++k) Frame();
  Activate(0);
  const bool formed =
      created == 0 && CommsSystem::GetInstance()->GetNumConnectedPlayers() == kPeers;
  return formed ? hostPort : 0;
}

// ---------------------------------------------------------------------------
// The runs, each with its report.

// The stream of events and the round trips, without junk and with it.
void StreamWithAndWithoutJunk(std::uint16_t hostPort) {
  const Figures quiet = Measure();
  test::JunkFlood flood(hostPort, 1000, 20261213u);
  g_flood = &flood;
  const Figures flooded = Measure();
  g_flood = nullptr;
  Activate(0);
  const bool together = CommsSystem::GetInstance()->GetNumConnectedPlayers() == kPeers;
  std::printf("net_events_bench: 3 peers over ENet on 127.0.0.1, events of 4 attributes\n");
  Print("without junk", quiet);
  Print("with 1,000 junk datagrams a second at the host's port", flooded);
  std::printf("    junk datagrams sent: %ld; the session %s\n", flood.Sent(),
              together ? "kept its three players" : "lost players");
}

void SlowHosts(std::uint16_t hostPort) {
  std::printf(
      "  the host held to a frame rate, the clients at 60 frames/s, 1,000 junk datagrams "
      "a second at the host's port, 10 s each:\n");
  for (int framesPerSecond : {3, 10, 60}) SlowHost(framesPerSecond, hostPort);
}

void JoinsThroughRequests(std::uint16_t hostPort) {
  std::printf(
      "  a client joins again through 5,000 plain requests for a connection a second from "
      "many addresses and ports:\n");
  JoinThroughRequests(hostPort, false);
  std::printf(
      "  ... through 5,000 requests a second that carry the tickets their addresses "
      "received, none completed:\n");
  JoinThroughRequests(hostPort, true);
  std::printf(
      "  ... through 5,000 such requests a second from the joiner's own address "
      "(127.0.0.1, many ports):\n");
  JoinThroughRequests(hostPort, true, 0x7F000001);
}

void SearchesThroughProbes(std::uint16_t hostPort) {
  std::printf(
      "  a client searches for the host and joins again, alone and through 5,000 search "
      "probes a second from 20 addresses:\n");
  SearchThroughProbes(hostPort);
}

}  // namespace
}  // namespace netbench

int main(int argc, char** argv) {
  using namespace netbench;
  if (argc == 5 && std::strcmp(argv[1], "--flood-host") == 0)
    return FloodHost(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 2 && std::strcmp(argv[1], "flood") == 0) return Flood(argv[0]);
  UseSessionSettings("NetBench-" + std::to_string(getpid()), 47000 + (getpid() % 500) * 16);
  xSetDebugOutputSink([](const std::string&) {});
  SetUpSessionPeers();
  const std::uint16_t hostPort = FormSession();
  if (hostPort == 0) {
    std::printf("net_events_bench: the session did not form\n");
    return 1;
  }
  StreamWithAndWithoutJunk(hostPort);
  SlowHosts(hostPort);
  JoinsThroughRequests(hostPort);
  SearchesThroughProbes(hostPort);
  EndPeers({0, 1, 2});
  return 0;
}
