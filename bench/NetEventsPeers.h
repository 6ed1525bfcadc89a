#pragma once
// The peers of net_events_bench: the players of one network game in this process, each a
// network service and an event manager of its own, made current in turn (Activate) and
// ticked one after the other (TickPeer), over ENet on a range of ports and under an
// application name of the run's own, so that no other session is found. Shared by the
// session's runs (NetEventsBench.cpp) and the flood (NetEventsFlood.cpp).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "net/CommsSystem.h"
#include "tests/foundation/DetachedSingleton.h"

namespace netbench {

using Clock = std::chrono::steady_clock;
constexpr int kPeers = 3;

struct Peer {
  CommsSystem* comms;
  EventManager* events;
};
inline Peer g_peers[kPeers];
// The peer whose services are current: the one an event received was sent to.
inline int g_active = 0;

inline void Activate(int i) {
  g_active = i;
  Singleton<CommsSystem>::ExchangeInstance(g_peers[i].comms);
  Singleton<EventManager>::ExchangeInstance(g_peers[i].events);
}

// A peer of its own services, current, which hands the messages it receives to its events.
inline void MakePeer(int i) {
  g_peers[i] = Peer{test::MakeDetached<CommsSystem>(), test::MakeDetached<EventManager>()};
  Activate(i);
  CommsSystem::GetInstance()->SetMessageHandler(&CommsMessageHandler);
}

// One frame of the peer's network and events; the current peer stays current.
inline void TickPeer(int i) {
  const int active = g_active;
  Activate(i);
  CommsSystem::GetInstance()->Tick(true);
  EventManager::GetInstance()->Update(0);
  Activate(active);
}

// The ENet backend from the first port given, under the application name given.
inline void UseSessionSettings(const std::string& name, int portBase) {
  plat::dplay8::UseBackend(plat::dplay8::Backend::Enet);
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.firstPort = std::uint16_t(portBase);
  plat::dplay8::SetSettings(settings);
  xSetApplicationSettings(nullptr, ApplicationSettings(cString(name.c_str())));
}

inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

inline std::uint32_t NowMs() {
  return std::uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

// Every peer's services let go.
inline void EndPeers(std::initializer_list<int> peers) {
  for (int i : peers) {
    Activate(i);
    CommsSystem::DestroyInstance();
    EventManager::DestroyInstance();
  }
}

// net_events_bench flood (NetEventsFlood.cpp): the host of the flood, in a process of its
// own, and the flood itself, which starts the host by running the program again.
int FloodHost(const std::string& name, int portBase, int seconds);
int Flood(const char* program);

}  // namespace netbench
