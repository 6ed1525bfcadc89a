#pragma once

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Singleton.h"
#include "game/BuiltinEvents.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "tests/foundation/DetachedSingleton.h"
#include "tests/game/TestObjects.h"

namespace test {
// Attribute values compare by alternative and content; references by the
// object they lead to now.
inline bool SameValue(const AttributeValue& a, const AttributeValue& b) {
  if (a.which() != b.which()) return false;
  switch (a.which()) {
    case ATTRIBUTE_INT:
      return boost::get<std::int32_t>(a) == boost::get<std::int32_t>(b);
    case ATTRIBUTE_STRING:
      return boost::get<cString>(a) == boost::get<cString>(b);
    case ATTRIBUTE_GAMEOBJECT:
      return boost::get<boost::weak_ptr<GameObject>>(a).lock() ==
             boost::get<boost::weak_ptr<GameObject>>(b).lock();
    default:
      return boost::get<bool>(a) == boost::get<bool>(b);
  }
}

// Uses a backend of the session layer while it lives: the in-process one (no sockets)
// unless a test asks for ENet, which then gets a port range of this process's own.
class InProcessNetwork {
 public:
  explicit InProcessNetwork(plat::dplay8::Backend backend = plat::dplay8::Backend::InProcess)
      : m_backend(plat::dplay8::GetBackend()),
        m_settings(plat::dplay8::GetSettings()),
        m_application(xGetApplication()),
        m_applicationSettings(GetApplicationSettings()) {
    plat::dplay8::UseBackend(backend);
    plat::dplay8::Settings settings = m_settings;
    settings.firstPort = std::uint16_t(24000 + (getpid() % 400) * 16);
    settings.probeIntervalMs = 100;
    plat::dplay8::SetSettings(settings);
    // On ENet, an application name of this process's own: another test's sessions on
    // the same ports are never found.
    if (backend == plat::dplay8::Backend::Enet)
      xSetApplicationSettings(
          nullptr,
          ApplicationSettings(cString(("NetworkPeers-" + std::to_string(getpid())).c_str())));
  }
  ~InProcessNetwork() {
    plat::dplay8::UseBackend(m_backend);
    plat::dplay8::SetSettings(m_settings);
    xSetApplicationSettings(m_application, m_applicationSettings);
  }

 private:
  plat::dplay8::Backend m_backend;
  plat::dplay8::Settings m_settings;
  OrinApplication* m_application;
  ApplicationSettings m_applicationSettings;
};

// Several players of one network game in one process: each has its own network
// system, event manager and object manager, and they play a real session on the
// session layer (its in-process backend unless a test asks for ENet). Peer 0 hosts
// ("p0", data "d0", at most `count` players); the others found it, odd peers by a
// broadcast search and even ones at 127.0.0.1, and joined ("p1" with "d1", ...).
// Activate makes a peer's services the current singletons; Frame ticks every peer.
class NetworkPeers {
 public:
  struct Peer {
    CommsSystem* comms = nullptr;
    EventManager* events = nullptr;
    GameObjectManager* objects = nullptr;
    // Messages taken by a recording handler (Record): the bytes and the sender.
    std::vector<std::pair<std::vector<std::uint8_t>, CommsSystem::PlayerID>> received;
    // Player events: (player, code).
    std::vector<std::pair<CommsSystem::PlayerID, int>> playerEvents;
    // The host's address as its search found it (the host keeps none).
    boost::weak_ptr<MPAddress> found;
  };

  explicit NetworkPeers(int count, plat::dplay8::Backend backend = plat::dplay8::Backend::InProcess)
      : m_network(backend) {
    m_saved.comms = Singleton<CommsSystem>::ExchangeInstance(nullptr);
    m_saved.events = Singleton<EventManager>::ExchangeInstance(nullptr);
    m_saved.objects = Singleton<GameObjectManager>::ExchangeInstance(nullptr);
    for (int i = 0; i < count; ++i) {
      m_peers.emplace_back();
      m_peers.back().comms = MakeDetached<CommsSystem>();
      m_peers.back().events = MakeDetached<EventManager>();
      m_peers.back().objects = MakeDetached<GameObjectManager>();
      Activate(i);
      CommsSystem::GetInstance()->SetMessageHandler(&CommsMessageHandler);
      RegisterBuiltinEvents();
      GameObjectManager::GetInstance()->RegisterClass(ClassID("ABCD"), [] {
        return boost::intrusive_ptr<GameObject>(new NamedObject("abcd", ClassID("ABCD")));
      });
    }
    for (Peer& peer : m_peers) {
      Peer* p = &peer;
      p->comms->SetPlayerEventHandler([p](CommsSystem::PlayerID player, std::int16_t code) {
        p->playerEvents.emplace_back(player, code);
      });
    }
    Activate(0);
    std::int16_t created = 1;
    CommsSystem::GetInstance()->CreateGame([&created](std::int16_t r) { created = r; },
                                           ConnectionType::TCPIP, cString("Peers"), cString("p0"),
                                           cString("d0"), count);
    EXPECT_EQ(0, created);
    for (int i = 1; i < count; ++i) Join(i);
    Activate(0);
  }

  ~NetworkPeers() {
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
      Activate(int(i));
      EventManager::DestroyInstance();
      GameObjectManager::DestroyInstance();
      CommsSystem::DestroyInstance();
    }
    Singleton<CommsSystem>::ExchangeInstance(m_saved.comms);
    Singleton<EventManager>::ExchangeInstance(m_saved.events);
    Singleton<GameObjectManager>::ExchangeInstance(m_saved.objects);
  }

  Peer& operator[](int i) { return m_peers[std::size_t(i)]; }
  int size() const { return int(m_peers.size()); }
  CommsSystem::PlayerID Id(int i) const { return m_peers[std::size_t(i)].comms->GetMyID(); }
  // The peer of the player id, or -1.
  int IndexOf(CommsSystem::PlayerID id) const {
    for (int i = 0; i < size(); ++i)
      if (Id(i) == id) return i;
    return -1;
  }

  void Activate(int i) {
    m_active = i;
    Singleton<CommsSystem>::ExchangeInstance(m_peers[std::size_t(i)].comms);
    Singleton<EventManager>::ExchangeInstance(m_peers[std::size_t(i)].events);
    Singleton<GameObjectManager>::ExchangeInstance(m_peers[std::size_t(i)].objects);
  }

  // One frame on every peer in turn: the network tick, then the events; the peer
  // active before stays active.
  void Frame(std::uint32_t now) {
    const int active = m_active;
    for (int i = 0; i < size(); ++i) {
      Activate(i);
      CommsSystem::GetInstance()->Tick(true);
      EventManager::GetInstance()->Update(now);
    }
    Activate(active);
  }

  // The peer's received messages are recorded instead of handled.
  void Record(int i) {
    Peer* peer = &m_peers[std::size_t(i)];
    peer->comms->SetMessageHandler([peer](const std::uint8_t* data, std::int16_t length) {
      peer->received.emplace_back(std::vector<std::uint8_t>(data, data + std::uint16_t(length)),
                                  peer->comms->GetMessageSender());
      return true;
    });
  }

  // Frames until the condition holds (on ENet, where answers take time, for up to a
  // minute, which a loaded machine may need: the wait ends as soon as the condition holds).
  bool Until(const std::function<bool()>& done) {
    const bool enet = plat::dplay8::GetBackend() == plat::dplay8::Backend::Enet;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; enet ? std::chrono::steady_clock::now() < until : round < 50; ++round) {
      if (done()) return true;
      Frame(0);
      if (enet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

 private:
  void Join(int i) {
    Peer& peer = m_peers[std::size_t(i)];
    Activate(i);
    EXPECT_EQ(0, CommsSystem::GetInstance()->FindGames(
                     ConnectionType::TCPIP, cString(i % 2 == 0 ? "127.0.0.1" : ""),
                     [&peer](const cString&, std::int16_t, std::int16_t,
                             boost::weak_ptr<MPAddress> address) { peer.found = address; }));
    EXPECT_TRUE(Until([&] { return !peer.found.expired(); }));
    Activate(i);
    std::int16_t joined = 1;
    CommsSystem::GetInstance()->JoinGameActual(
        [&joined](std::int16_t r) { joined = r; }, peer.found,
        cString(("p" + std::to_string(i)).c_str()), cString(("d" + std::to_string(i)).c_str()));
    EXPECT_TRUE(Until([&] { return joined != 1; }));
    EXPECT_EQ(0, joined);
    // Everybody has heard of the new player.
    EXPECT_TRUE(Until([&] {
      for (int k = 0; k <= i; ++k)
        if (m_peers[std::size_t(k)].comms->GetNumConnectedPlayers() != i + 1) return false;
      return true;
    }));
  }

  InProcessNetwork m_network;
  Peer m_saved;
  std::vector<Peer> m_peers;
  int m_active = 0;
};
}  // namespace test
