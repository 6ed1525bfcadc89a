// Three players of one network game in this process, over ENet on 127.0.0.1: the host
// sends game events of four attributes (two ints, a text, a bool) to all as fast as the
// queue allows (at most a window of events not yet received by both clients) for five
// seconds, while it times ping/pong round trips with the first client. Prints the events
// per second each client received and the median and 99th-percentile round trip. The hot
// path is the events' encoding and decoding and the transport. Prints its figures;
// nothing here is a test.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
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

void Frame() {
  const int active = g_active;
  for (int i = 0; i < kPeers; ++i) {
    Activate(i);
    CommsSystem::GetInstance()->Tick(true);
    EventManager::GetInstance()->Update(0);
  }
  Activate(active);
}

AttributeDescriptionList* Schema(bool withPayload) {
  AttributeDescriptionList* list = new AttributeDescriptionList();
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
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList* list = Schema(true);
    return list;
  }
  void do_OnReceive() override { ++g_received[g_active]; }
};

class PingEvent : public GameEvent {
 public:
  explicit PingEvent(const char* name) : GameEvent(cString(name)) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList* list = Schema(false);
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

}  // namespace

int main() {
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

  EventManager* host = EventManager::GetInstance();
  const CommsSystem::PlayerID first = g_peers[1].comms->GetMyID();
  // Round trips alone first, for a second.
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
  const std::vector<double> idle = g_roundTrips;
  g_roundTrips.clear();
  g_pingOutstanding = false;

  long sent = 0;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < kDuration) {
    Activate(0);
    const long slowest = std::min(g_received[1], g_received[2]);
    while (sent - slowest < kWindow) {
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
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("net_events_bench: 3 peers over ENet on 127.0.0.1, %.1f s, events of 4 attributes\n",
              seconds);
  for (int i = 1; i < kPeers; ++i)
    std::printf("  client %d received %ld events: %.0f events/s\n", i, g_received[i],
                double(g_received[i]) / seconds);
  std::printf("  ping/pong round trips alone: %zu, median %.3f ms, 99th percentile %.3f ms\n",
              idle.size(), Percentile(idle, 0.5), Percentile(idle, 0.99));
  std::printf(
      "  ping/pong round trips under the stream: %zu, median %.3f ms, 99th percentile "
      "%.3f ms\n",
      g_roundTrips.size(), Percentile(g_roundTrips, 0.5), Percentile(g_roundTrips, 0.99));
  for (int i = 0; i < kPeers; ++i) {
    Activate(i);
    CommsSystem::DestroyInstance();
    EventManager::DestroyInstance();
  }
  return 0;
}
