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
// `net_events_bench flood` runs a flood instead: a host in a process of its own (this
// program, started again with --flood-host) and two guests in this one, one of which sends
// game events of 32,759 bytes to everybody, six a frame at 60 frames a second (11.8 MB/s),
// for 20 s, while the other works 4 frames a second (taking in at most some 8 MB/s) and
// sends a time-stamped event to everybody at each, as the host does every 100 ms. Prints the
// stamps' latencies (the host's at the slow guest, the slow guest's at the flooder through the
// host), the host's resident memory before and during the flood, and what the host's log said.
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

#include "bench/ResidentMemory.h"
#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "net/ApplicationGuid.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/ProbeFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"
#include "tests/foundation/DetachedSingleton.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kPeers = 3;
const int kWindow = 256;
const std::chrono::seconds kDuration(5);

struct Peer {
  CommsSystem* comms;
  EventManager* events;
};
Peer g_peers[kPeers];
int g_active = 0;
long g_received[kPeers] = {};
Clock::time_point g_pingSent;
bool g_pingOutstanding = false;
std::vector<double> g_roundTrips;

void Activate(int i) {
  g_active = i;
  Singleton<CommsSystem>::ExchangeInstance(g_peers[i].comms);
  Singleton<EventManager>::ExchangeInstance(g_peers[i].events);
}

test::JunkFlood* g_flood = nullptr;
// Session ends (kicked, terminated, lost) and players leaving, as each peer heard them.
long g_ended[kPeers] = {};
long g_left[kPeers] = {};

void TickPeer(int i) {
  const int active = g_active;
  Activate(i);
  CommsSystem::GetInstance()->Tick(true);
  EventManager::GetInstance()->Update(0);
  Activate(active);
}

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

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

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

// --- The flood ---

std::uint32_t NowMs() {
  return std::uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

// By receiving peer and sender kind (0 the host, 1 the slow guest): the stamps' ages, ms.
std::vector<double> g_stampAges[kPeers][2];
long g_floodReceived[kPeers] = {};
const int kFloodBlob = 32750;  // 4 + 5 + this = 32,759 bytes a message

class FloodEvent : public GameEvent {
 public:
  FloodEvent() : GameEvent(cString("Flood")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
      l->AddAttributeDescription(cString("blob"), AttributeValue(cString()), eReplicationSource(0),
                                 true, 8, kFloodBlob);
      return l;
    }();
    return list;
  }
  void do_OnReceive() override { ++g_floodReceived[g_active]; }
};

class StampEvent : public GameEvent {
 public:
  StampEvent() : GameEvent(cString("Stamp")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
      const eReplicationSource source = eReplicationSource(0);
      l->AddAttributeDescription(cString("ms"), AttributeValue(std::int32_t(0)), source, true, 32,
                                 0);
      l->AddAttributeDescription(cString("from"), AttributeValue(std::int32_t(0)), source, true, 8,
                                 0);
      return l;
    }();
    return list;
  }
  void do_OnReceive() override {
    const std::int32_t* ms = boost::get<std::int32_t>(&GetAttribute(cString("ms")));
    const std::int32_t* sender = boost::get<std::int32_t>(&GetAttribute(cString("from")));
    if (!ms || !sender) return;
    const std::uint32_t sent = std::uint32_t(*ms);
    const int from = *sender != 0 ? 1 : 0;
    g_stampAges[g_active][from].push_back(double(std::int32_t(NowMs() - sent)));
  }
};

void SetUpFloodPeer(int i) {
  g_peers[i] = Peer{test::MakeDetached<CommsSystem>(), test::MakeDetached<EventManager>()};
  Activate(i);
  CommsSystem::GetInstance()->SetMessageHandler(&CommsMessageHandler);
  EventManager* events = EventManager::GetInstance();
  events->RegisterEvent(cString("Flood"),
                        [] { return boost::intrusive_ptr<GameEvent>(new FloodEvent()); });
  events->RegisterEvent(cString("Stamp"),
                        [] { return boost::intrusive_ptr<GameEvent>(new StampEvent()); });
}

// The active peer sends a stamp to everybody.
void SendStamp(int from) {
  EventManager* events = EventManager::GetInstance();
  boost::intrusive_ptr<GameEvent> stamp = events->ConstructEvent(cString("Stamp"));
  stamp->SetAttribute(cString("ms"), AttributeValue(std::int32_t(NowMs())));
  stamp->SetAttribute(cString("from"), AttributeValue(std::int32_t(from)));
  events->Send(stamp, 0u);
}

void UseFloodSettings(const std::string& name, int portBase) {
  plat::dplay8::UseBackend(plat::dplay8::Backend::Enet);
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.firstPort = std::uint16_t(portBase);
  plat::dplay8::SetSettings(settings);
  xSetApplicationSettings(nullptr, ApplicationSettings(cString(name.c_str())));
}

// The host of the flood, in a process of its own: works 60 frames a second for the
// given time, sends a stamp every 100 ms, and prints its resident memory every 500 ms
// ("rss <ms> <MB>") and the log lines of players let go or left ("log <line>").
int FloodHost(const std::string& name, int portBase, int seconds) {
  UseFloodSettings(name, portBase);
  xSetDebugOutputSink([](const std::string& line) {
    if (line.find("let go") != std::string::npos || line.find("left") != std::string::npos) {
      std::printf("log %s", line.c_str());
      if (line.empty() || line.back() != '\n') std::printf("\n");
      std::fflush(stdout);
    }
  });
  SetUpFloodPeer(0);
  int created = 1;
  CommsSystem::GetInstance()->CreateGame([&](std::int16_t r) { created = r; },
                                         ConnectionType::TCPIP, cString("Flood"), cString("host"),
                                         cString(), kPeers);
  if (created != 0) return 1;
  const auto frame = std::chrono::microseconds(1000000 / 60);
  const Clock::time_point start = Clock::now();
  Clock::time_point nextStamp = start, nextRss = start;
  for (Clock::time_point at = start; at - start < std::chrono::seconds(seconds); at += frame) {
    TickPeer(0);
    const Clock::time_point now = Clock::now();
    if (now >= nextStamp && CommsSystem::GetInstance()->GetNumConnectedPlayers() > 1) {
      SendStamp(0);
      nextStamp = now + std::chrono::milliseconds(100);
    }
    if (now >= nextRss) {
      std::printf("rss %u %.1f\n", NowMs(), bench::ResidentMB());
      std::fflush(stdout);
      nextRss = now + std::chrono::milliseconds(500);
    }
    std::this_thread::sleep_until(at + frame);
  }
  CommsSystem::GetInstance()->CloseGame();
  TickPeer(0);
  return 0;
}

void PrintAges(const char* what, const std::vector<double>& ages) {
  std::printf("    %s: %zu stamps, median %.0f ms, 99th percentile %.0f ms, latest %.0f ms\n", what,
              ages.size(), Percentile(ages, 0.5), Percentile(ages, 0.99),
              ages.empty() ? 0.0 : *std::max_element(ages.begin(), ages.end()));
}

int Flood(const char* program) {
  const std::string name = "NetFlood-" + std::to_string(getpid());
  const int portBase = 45000 + (getpid() % 100) * 16;
  UseFloodSettings(name, portBase);
  xSetDebugOutputSink([](const std::string&) {});
  const int kHostSeconds = 45, kFloodSeconds = 20;
  const std::string command = std::string(program) + " --flood-host " + name + " " +
                              std::to_string(portBase) + " " + std::to_string(kHostSeconds);
  FILE* host = popen(command.c_str(), "r");
  if (!host) return 1;
  const int flooder = 1, slow = 2;
  for (int i : {flooder, slow}) SetUpFloodPeer(i);
  // Each guest finds the host and joins.
  for (int i : {flooder, slow}) {
    boost::weak_ptr<MPAddress> found;
    int joined = 1;
    Activate(i);
    CommsSystem::GetInstance()->FindGames(ConnectionType::TCPIP, cString("127.0.0.1"),
                                          [&](const cString&, std::int16_t, std::int16_t,
                                              boost::weak_ptr<MPAddress> a) { found = a; });
    for (const Clock::time_point until = Clock::now() + std::chrono::seconds(15);
         joined != 0 && Clock::now() < until;) {
      if (joined == 1 && !found.expired()) {
        joined = 2;
        Activate(i);
        CommsSystem::GetInstance()->JoinGameActual([&](std::int16_t r) { joined = r; }, found,
                                                   cString(i == flooder ? "flooder" : "slow"),
                                                   cString());
      }
      TickPeer(flooder);
      TickPeer(slow);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (joined != 0) {
      std::printf("net_events_bench flood: guest %d did not join\n", i);
      pclose(host);
      return 1;
    }
  }
  // A second of stamps before the flood.
  const auto frame = std::chrono::microseconds(1000000 / 60);
  auto run = [&](double seconds, bool flooding) {
    const Clock::time_point start = Clock::now();
    int n = 0;
    for (Clock::time_point at = start;
         Clock::now() - start < std::chrono::duration<double>(seconds); at += frame, ++n) {
      if (flooding) {
        Activate(flooder);
        EventManager* events = EventManager::GetInstance();
        for (int k = 0; k < 6; ++k) events->Send(events->ConstructEvent(cString("Flood")), 0u);
      }
      TickPeer(flooder);
      if (n % 15 == 0) {
        Activate(slow);
        SendStamp(1);
        TickPeer(slow);
      }
      std::this_thread::sleep_until(at + frame);
    }
  };
  run(1, false);
  for (int i = 0; i < kPeers; ++i)
    for (auto& ages : g_stampAges[i]) ages.clear();
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
  const std::uint32_t floodStart = NowMs();
  run(kFloodSeconds, true);
  const std::uint32_t floodEnd = NowMs();
  const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
  const long slowHad = g_floodReceived[slow];
  for (int i : {flooder, slow}) {
    Activate(i);
    CommsSystem::GetInstance()->CloseGame();
    TickPeer(i);
  }
  // The host's lines, until it ends.
  double rssBefore = 0, rssMost = 0, rssEnd = 0;
  std::vector<std::string> lines;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, host)) {
    unsigned at = 0;
    double mb = 0;
    if (std::sscanf(buffer, "rss %u %lf", &at, &mb) == 2) {
      if (std::int32_t(at - floodStart) < 0) rssBefore = mb;
      if (std::int32_t(at - floodStart) >= 0 && std::int32_t(at - floodEnd) <= 0) {
        rssMost = std::max(rssMost, mb);
        rssEnd = mb;
      }
    } else if (std::strncmp(buffer, "log ", 4) == 0) {
      lines.push_back(buffer + 4);
    }
  }
  pclose(host);
  std::printf(
      "net_events_bench flood: a host in its own process, a guest sending 6 events of 32,759 "
      "bytes a frame to everybody at 60 frames a second for %d s, another guest at 4 frames "
      "a second:\n",
      kFloodSeconds);
  PrintAges("the host's stamps at the slow guest", g_stampAges[slow][0]);
  PrintAges("the slow guest's stamps at the flooder, through the host", g_stampAges[flooder][1]);
  std::printf("    the slow guest received %ld of the flood's %d events by its end\n", slowHad,
              6 * 60 * kFloodSeconds);
  std::printf(
      "    the host's resident memory: %.1f MB before the flood, %.1f MB at most during it, "
      "%.1f MB at its end\n",
      rssBefore, rssMost, rssEnd);
  std::printf("    junk datagrams counted at the guests: %llu\n",
              static_cast<unsigned long long>(after.junk - before.junk));
  for (const std::string& line : lines) std::printf("    host: %s", line.c_str());
  for (int i : {flooder, slow}) {
    Activate(i);
    CommsSystem::DestroyInstance();
    EventManager::DestroyInstance();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--flood-host") == 0)
    return FloodHost(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 2 && std::strcmp(argv[1], "flood") == 0) return Flood(argv[0]);
  plat::dplay8::UseBackend(plat::dplay8::Backend::Enet);
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.firstPort = std::uint16_t(47000 + (getpid() % 500) * 16);
  plat::dplay8::SetSettings(settings);
  // A name of this run's own, so that no other session on these ports is found.
  xSetApplicationSettings(
      nullptr, ApplicationSettings(cString(("NetBench-" + std::to_string(getpid())).c_str())));
  xSetDebugOutputSink([](const std::string&) {});
  for (int i = 0; i < kPeers; ++i) {
    g_peers[i] = Peer{test::MakeDetached<CommsSystem>(), test::MakeDetached<EventManager>()};
    Activate(i);
    CommsSystem::GetInstance()->SetMessageHandler(&CommsMessageHandler);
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
  if (created != 0 || CommsSystem::GetInstance()->GetNumConnectedPlayers() != kPeers) {
    std::printf("net_events_bench: the session did not form\n");
    return 1;
  }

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
  std::printf(
      "  the host held to a frame rate, the clients at 60 frames/s, 1,000 junk datagrams "
      "a second at the host's port, 10 s each:\n");
  for (int framesPerSecond : {3, 10, 60}) SlowHost(framesPerSecond, hostPort);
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
  std::printf(
      "  a client searches for the host and joins again, alone and through 5,000 search "
      "probes a second from 20 addresses:\n");
  SearchThroughProbes(hostPort);
  for (int i = 0; i < kPeers; ++i) {
    Activate(i);
    CommsSystem::DestroyInstance();
    EventManager::DestroyInstance();
  }
  return 0;
}
