// net_events_bench flood: a host in a process of its own (this program, started again with
// --flood-host) and two guests in this one, one of which sends game events of 32,759 bytes
// to everybody, six a frame at 60 frames a second (11.8 MB/s), for 20 s, while the other
// works 4 frames a second (taking in at most some 8 MB/s) and sends a time-stamped event to
// everybody at each, as the host does every 100 ms. Prints the stamps' latencies (the
// host's at the slow guest, the slow guest's at the flooder through the host), the host's
// resident memory before and during the flood, and what the host's log said.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetEventsPeers.h"
#include "bench/ResidentMemory.h"
#include "compat/dplay8/Transport.h"
#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameEvent.h"
#include "net/MPAddress.h"

namespace netbench {
namespace {

constexpr int kHostSeconds = 45;
constexpr int kFloodSeconds = 20;
constexpr int kFlooder = 1;
constexpr int kSlow = 2;
constexpr int kFloodEventsAFrame = 6;
const auto kFrame = std::chrono::microseconds(1000000 / 60);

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
  MakePeer(i);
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

// Writes the host's log lines about players let go or gone ("log <line>").
void PrintPlayersLeaving(const std::string& line) {
  if (line.find("let go") == std::string::npos && line.find("left") == std::string::npos) return;
  std::printf("log %s", line.c_str());
  if (line.empty() || line.back() != '\n') std::printf("\n");
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// The scene: the guests find the host and join.

bool JoinGuests() {
  for (int i : {kFlooder, kSlow}) {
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
                                                   cString(i == kFlooder ? "flooder" : "slow"),
                                                   cString());
      }
      TickPeer(kFlooder);
      TickPeer(kSlow);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (joined != 0) {
      std::printf("net_events_bench flood: guest %d did not join\n", i);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The run: the guests' frames for the time, the flooder sending its events when flooding,
// the slow guest a stamp at each of its frames.

void GuestFrames(double seconds, bool flooding) {
  const Clock::time_point start = Clock::now();
  int n = 0;
  for (Clock::time_point at = start; Clock::now() - start < std::chrono::duration<double>(seconds);
       at += kFrame, ++n) {
    if (flooding) {
      Activate(kFlooder);
      EventManager* events = EventManager::GetInstance();
      for (int k = 0; k < kFloodEventsAFrame; ++k)
        events->Send(events->ConstructEvent(cString("Flood")), 0u);
    }
    TickPeer(kFlooder);
    if (n % 15 == 0) {
      Activate(kSlow);
      SendStamp(1);
      TickPeer(kSlow);
    }
    std::this_thread::sleep_until(at + kFrame);
  }
}

struct FloodFigures {
  std::uint32_t start = 0, end = 0;  // NowMs
  long slowHad = 0;                  // the flood's events the slow guest received
  unsigned long long junk = 0;       // junk datagrams counted at the guests
};

// A second of stamps, then the flood.
FloodFigures RunFlood() {
  GuestFrames(1, false);
  for (int i = 0; i < kPeers; ++i)
    for (auto& ages : g_stampAges[i]) ages.clear();
  FloodFigures figures;
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
  figures.start = NowMs();
  GuestFrames(kFloodSeconds, true);
  figures.end = NowMs();
  figures.junk = plat::dplay8::GetEnetCounts().junk - before.junk;
  figures.slowHad = g_floodReceived[kSlow];
  for (int i : {kFlooder, kSlow}) {
    Activate(i);
    CommsSystem::GetInstance()->CloseGame();
    TickPeer(i);
  }
  return figures;
}

// ---------------------------------------------------------------------------
// The report.

// What the host printed, until it ended: its resident memory before the flood, at most
// during it and at its end, and its lines about players.
struct HostReport {
  double rssBefore = 0, rssMost = 0, rssEnd = 0;
  std::vector<std::string> lines;
};

HostReport ReadHost(FILE* host, const FloodFigures& flood) {
  HostReport report;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, host)) {
    unsigned at = 0;
    double mb = 0;
    if (std::sscanf(buffer, "rss %u %lf", &at, &mb) == 2) {
      if (std::int32_t(at - flood.start) < 0) report.rssBefore = mb;
      if (std::int32_t(at - flood.start) >= 0 && std::int32_t(at - flood.end) <= 0) {
        report.rssMost = std::max(report.rssMost, mb);
        report.rssEnd = mb;
      }
    } else if (std::strncmp(buffer, "log ", 4) == 0) {
      report.lines.push_back(buffer + 4);
    }
  }
  return report;
}

void PrintAges(const char* what, const std::vector<double>& ages) {
  std::printf("    %s: %zu stamps, median %.0f ms, 99th percentile %.0f ms, latest %.0f ms\n", what,
              ages.size(), Percentile(ages, 0.5), Percentile(ages, 0.99),
              ages.empty() ? 0.0 : *std::max_element(ages.begin(), ages.end()));
}

void PrintFlood(const FloodFigures& flood, const HostReport& host) {
  std::printf(
      "net_events_bench flood: a host in its own process, a guest sending 6 events of 32,759 "
      "bytes a frame to everybody at 60 frames a second for %d s, another guest at 4 frames "
      "a second:\n",
      kFloodSeconds);
  PrintAges("the host's stamps at the slow guest", g_stampAges[kSlow][0]);
  PrintAges("the slow guest's stamps at the flooder, through the host", g_stampAges[kFlooder][1]);
  std::printf("    the slow guest received %ld of the flood's %d events by its end\n",
              flood.slowHad, kFloodEventsAFrame * 60 * kFloodSeconds);
  std::printf(
      "    the host's resident memory: %.1f MB before the flood, %.1f MB at most during it, "
      "%.1f MB at its end\n",
      host.rssBefore, host.rssMost, host.rssEnd);
  std::printf("    junk datagrams counted at the guests: %llu\n", flood.junk);
  for (const std::string& line : host.lines) std::printf("    host: %s", line.c_str());
}

}  // namespace

// Works 60 frames a second for the given time, sends a stamp every 100 ms, and prints its
// resident memory every 500 ms ("rss <ms> <MB>") and the log lines of players let go or
// left ("log <line>").
int FloodHost(const std::string& name, int portBase, int seconds) {
  UseSessionSettings(name, portBase);
  xSetDebugOutputSink(&PrintPlayersLeaving);
  SetUpFloodPeer(0);
  int created = 1;
  CommsSystem::GetInstance()->CreateGame([&](std::int16_t r) { created = r; },
                                         ConnectionType::TCPIP, cString("Flood"), cString("host"),
                                         cString(), kPeers);
  if (created != 0) return 1;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextStamp = start, nextRss = start;
  for (Clock::time_point at = start; at - start < std::chrono::seconds(seconds); at += kFrame) {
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
    std::this_thread::sleep_until(at + kFrame);
  }
  CommsSystem::GetInstance()->CloseGame();
  TickPeer(0);
  return 0;
}

int Flood(const char* program) {
  const std::string name = "NetFlood-" + std::to_string(getpid());
  const int portBase = 45000 + (getpid() % 100) * 16;
  UseSessionSettings(name, portBase);
  xSetDebugOutputSink([](const std::string&) {});
  const std::string command = std::string(program) + " --flood-host " + name + " " +
                              std::to_string(portBase) + " " + std::to_string(kHostSeconds);
  FILE* host = popen(command.c_str(), "r");
  if (!host) return 1;
  for (int i : {kFlooder, kSlow}) SetUpFloodPeer(i);
  if (!JoinGuests()) {
    pclose(host);
    return 1;
  }
  const FloodFigures flood = RunFlood();
  const HostReport report = ReadHost(host, flood);
  pclose(host);
  PrintFlood(flood, report);
  EndPeers({kFlooder, kSlow});
  return 0;
}

}  // namespace netbench
