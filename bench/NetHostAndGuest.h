#pragma once
// A host and a guest of one network game in this process, each a network service of its
// own, over ENet on 127.0.0.1: the services made and removed, and the session formed.
// Shared by net_slow_player_bench and net_session_end_bench, which tick the two their way.

#include <unistd.h>

#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "tests/foundation/DetachedSingleton.h"

namespace netbench {

// The layer over ENet on a range of ports from `firstPort` (moved by the process's id), for
// an application of the name given with the process's id: no other run's session is found.
// Its lines go to standard output.
inline void SetUpLayer(int firstPort, const std::string& application) {
  plat::dplay8::UseBackend(plat::dplay8::Backend::Enet);
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.firstPort = std::uint16_t(firstPort + (getpid() % 300) * 16);
  settings.probeIntervalMs = 100;
  plat::dplay8::SetSettings(settings);
  plat::dplay8::SetLogFunction(
      [](const std::string& line) { std::printf("  %s\n", line.c_str()); });
  xSetApplicationSettings(
      nullptr,
      ApplicationSettings(cString((application + "-" + std::to_string(getpid())).c_str())));
}

// A player: a network service of its own (not the current one) that counts the game
// messages it receives.
struct Player {
  CommsSystem* comms = nullptr;
  long received = 0;
};

inline void MakeService(Player* player) {
  player->comms = test::MakeDetached<CommsSystem>();
  player->comms->SetMessageHandler([player](const std::uint8_t*, std::int16_t) {
    ++player->received;
    return true;
  });
}

inline void RemoveService(Player* player) {
  CommsSystem* saved = Singleton<CommsSystem>::ExchangeInstance(player->comms);
  CommsSystem::DestroyInstance();
  Singleton<CommsSystem>::ExchangeInstance(saved);
  player->comms = nullptr;
}

// The host hosts a session of up to four, the guest finds it by broadcast and joins it;
// `until` ticks the two until its condition holds, or answers false once its time is up.
// True once both list both players; after false the caller removes both services.
inline bool FormSession(CommsSystem* host, CommsSystem* guest,
                        const std::function<bool(const std::function<bool()>&)>& until) {
  std::int16_t hosted = 99;
  host->CreateGame([&hosted](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP,
                   cString("Bench"), cString("Host"), cString("h"), 4);
  if (hosted != 0) return false;
  boost::weak_ptr<MPAddress> found;
  guest->FindGames(ConnectionType::TCPIP, cString(),
                   [&found](const cString&, std::int16_t, std::int16_t,
                            boost::weak_ptr<MPAddress> address) { found = address; });
  const bool seen = until([&found] { return !found.expired(); });
  // The search's callback keeps this call's found address: it goes now.
  guest->StopFindingGames();
  if (!seen) return false;
  std::int16_t joined = 99;
  guest->JoinGameActual([&joined](std::int16_t r) { joined = r; }, found, cString("Guest"),
                        cString("g"));
  return until([&] {
           return joined == 0 && host->GetNumConnectedPlayers() == 2 &&
                  guest->GetNumConnectedPlayers() == 2;
         }) &&
         joined == 0;
}

}  // namespace netbench
