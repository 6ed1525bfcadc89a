/*
 * Builds several CommsSystem services side by side and drives them by hand. The constructor sets
 * aside process-wide state (backend, layer settings, application settings, the current
 * CommsSystem) and the destructor puts it back, so one set can live inside another. The handlers
 * it installs write into each player's record, and the services advance when Until or Ticks calls
 * Tick. A test normally calls Session, or Find and then Join, before it sends; Join merely starts
 * the join, and its result is awaited in joined.
 */
#pragma once
// Network services of several players in one process, each recording the game messages
// and player events it receives; sessions run on the session layer's in-process
// backend (no sockets) unless a test asks for ENet.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "tests/foundation/DetachedSingleton.h"

namespace test {

struct CommsPlayer {
  CommsSystem* comms = nullptr;
  // Each entry holds a copy of the bytes and the sender as GetMessageSender gave it inside the
  // handler.
  std::vector<std::pair<std::vector<std::uint8_t>, CommsSystem::PlayerID>> received;
  std::vector<std::pair<CommsSystem::PlayerID, int>> events;
  // Grows in step with sessions: the same index in both is the same search answer. The pointers
  // are weak, so a later search can leave old entries expired.
  std::vector<boost::weak_ptr<MPAddress>> found;
  std::vector<std::string> sessions;
  int joined = 99;  // the join's result, 99 until it arrives

  int Count(int code) const {
    int n = 0;
    for (const auto& event : events) n += event.second == code ? 1 : 0;
    return n;
  }
  bool Has(CommsSystem::PlayerID player, int code) const {
    for (const auto& event : events)
      if (event.first == player && event.second == code) return true;
    return false;
  }
};

class CommsPeers {
 public:
  explicit CommsPeers(int count, plat::dplay8::Backend backend = plat::dplay8::Backend::InProcess)
      : m_backend(plat::dplay8::GetBackend()),
        m_settings(plat::dplay8::GetSettings()),
        m_application(xGetApplication()),
        m_applicationSettings(GetApplicationSettings()) {
    plat::dplay8::UseBackend(backend);
    if (backend == plat::dplay8::Backend::Enet) {
      plat::dplay8::Settings settings = m_settings;
      // Process ids that differ modulo 600 get port ranges 16 apart: id 1234 gives 20000 + 34 * 16
      // = 20544. The highest start is 20000 + 599 * 16 = 29584, which fits in 16 bits.
      settings.firstPort = std::uint16_t(20000 + (getpid() % 600) * 16);
      settings.peerTimeoutMs = 2000;
      settings.probeIntervalMs = 100;
      plat::dplay8::SetSettings(settings);
      // An application name of this process's own: another test's sessions on the
      // same ports are never found.
      xSetApplicationSettings(
          nullptr,
          ApplicationSettings(cString(("CommsPeers-" + std::to_string(getpid())).c_str())));
    }
    m_saved = Singleton<CommsSystem>::ExchangeInstance(nullptr);
    // The vector is filled before the next loop takes addresses of its elements; a push_back after
    // that could move them and leave the handlers with dangling pointers.
    for (int i = 0; i < count; ++i) {
      m_players.push_back(CommsPlayer());
      m_players.back().comms = MakeDetached<CommsSystem>();
    }
    for (CommsPlayer& player : m_players) {
      CommsPlayer* p = &player;
      p->comms->SetMessageHandler([p](const std::uint8_t* data, std::int16_t length) {
        // The length is signed 16 bits; the cast brings back sizes above 32767, so -25536 counts
        // as 40000 bytes instead of ending before data.
        p->received.emplace_back(std::vector<std::uint8_t>(data, data + std::uint16_t(length)),
                                 p->comms->GetMessageSender());
        return true;
      });
      p->comms->SetPlayerEventHandler([p](CommsSystem::PlayerID player, std::int16_t code) {
        p->events.emplace_back(player, code);
      });
    }
  }
  ~CommsPeers() {
    for (CommsPlayer& player : m_players) {
      // DestroyInstance takes no argument, so the service to destroy is made the current one
      // first.
      Singleton<CommsSystem>::ExchangeInstance(player.comms);
      CommsSystem::DestroyInstance();
    }
    Singleton<CommsSystem>::ExchangeInstance(m_saved);
    plat::dplay8::UseBackend(m_backend);
    plat::dplay8::SetSettings(m_settings);
    xSetApplicationSettings(m_application, m_applicationSettings);
  }

  CommsPlayer& operator[](int i) { return m_players[std::size_t(i)]; }
  CommsSystem& operator()(int i) { return *m_players[std::size_t(i)].comms; }
  int size() const { return int(m_players.size()); }

  // Ticks every player until the condition holds; false after the time.
  // The waits are generous: they end as soon as the condition holds.
  bool Until(const std::function<bool()>& done, int milliseconds = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      // Ticks before the first check and checks the condition before the deadline, so a condition
      // met in the last round still counts.
      for (CommsPlayer& player : m_players) player.comms->Tick(true);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Ticks(int count) {
    for (int k = 0; k < count; ++k)
      for (CommsPlayer& player : m_players) player.comms->Tick(true);
  }

  // Player 0 hosts; each other player searches (by broadcast) and joins.
  void Session(int maxPlayers = 8) {
    std::int16_t hosted = 99;
    (*this)(0).CreateGame([&hosted](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP,
                          cString("T"), cString("Host"), cString("h"), maxPlayers);
    ASSERT_EQ(0, hosted);
    // One player at a time: the next search starts after the previous join reported 0. A failed
    // ASSERT leaves Session alone, and the calling test runs on.
    for (int i = 1; i < size(); ++i) {
      ASSERT_TRUE(Find(i));
      Join(i, (*this)[i].found.back());
      ASSERT_TRUE(Until([&] { return (*this)[i].joined != 99; }));
      ASSERT_EQ(0, (*this)[i].joined);
    }
    ASSERT_TRUE(Until([&] {
      for (CommsPlayer& player : m_players)
        if (player.comms->GetNumConnectedPlayers() != size()) return false;
      return true;
    }));
  }

  bool Find(int i, const char* host = "", int milliseconds = 60000) {
    CommsPlayer* p = &(*this)[i];
    EXPECT_EQ(0, p->comms->FindGames(ConnectionType::TCPIP, cString(host),
                                     [p](const cString& name, std::int16_t maxPlayers,
                                         std::int16_t players, boost::weak_ptr<MPAddress> address) {
                                       p->found.push_back(address);
                                       p->sessions.push_back(name.ToUTF8() + " " +
                                                             std::to_string(maxPlayers) + " " +
                                                             std::to_string(players));
                                     }));
    // Counted here, so addresses kept from an earlier search do not end the wait.
    const std::size_t before = p->found.size();
    return Until([&] { return p->found.size() > before; }, milliseconds);
  }

  void Join(int i, boost::weak_ptr<MPAddress> address) {
    CommsPlayer* p = &(*this)[i];
    // Back to the unanswered value, so a second join can be awaited like the first.
    p->joined = 99;
    const std::string name = "C" + std::to_string(i);
    p->comms->JoinGameActual([p](std::int16_t r) { p->joined = r; }, address, cString(name.c_str()),
                             cString(("c" + std::to_string(i)).c_str()));
  }

 private:
  plat::dplay8::Backend m_backend;
  plat::dplay8::Settings m_settings;
  OrinApplication* m_application;
  ApplicationSettings m_applicationSettings;
  CommsSystem* m_saved;
  std::vector<CommsPlayer> m_players;
};

}  // namespace test
