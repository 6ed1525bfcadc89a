#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <vector>

#include "foundation/Singleton.h"
#include "game/BuiltinEvents.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "net/LoopbackNetwork.h"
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

// Makes an object of a singleton class that is not the current instance, so
// that several can live side by side; the instance counter ends up counting
// them all.
template <class T>
T* MakeDetached() {
  T* previous = Singleton<T>::ExchangeInstance(nullptr);
  const int live = Singleton<T>::CreationCount(false) + 1;
  for (int k = live - 1; k > 0; --k) Singleton<T>::CreationCount(false);
  for (int k = live - 1; k < 0; ++k) Singleton<T>::CreationCount(true);
  T* made = Singleton<T>::GetInstance();
  for (int k = 0; k < live; ++k) Singleton<T>::CreationCount(true);
  Singleton<T>::ExchangeInstance(previous);
  return made;
}

// Several players of one network game in one process: each has its own
// network system, event manager and object manager, joined by a loopback
// transport. Peer 0 hosts with player id 1; peer i has id i + 1. Activate
// makes a peer's services the current singletons.
class NetworkPeers {
 public:
  struct Peer {
    CommsSystem* comms;
    EventManager* events;
    GameObjectManager* objects;
  };

  explicit NetworkPeers(int count) {
    m_saved = Peer{Singleton<CommsSystem>::ExchangeInstance(nullptr),
                   Singleton<EventManager>::ExchangeInstance(nullptr),
                   Singleton<GameObjectManager>::ExchangeInstance(nullptr)};
    for (int i = 0; i < count; ++i) {
      Peer peer{MakeDetached<CommsSystem>(), MakeDetached<EventManager>(),
                MakeDetached<GameObjectManager>()};
      peer.comms->SetMyID(CommsSystem::PlayerID(i + 1));
      peer.comms->SetHostID(1);
      peer.comms->SetIsHost(i == 0);
      peer.comms->SetSinglePlayerGame(false);
      peer.comms->SetMessageHandler(&CommsMessageHandler);
      m_network.Attach(peer.comms);
      m_peers.push_back(peer);
      Activate(i);
      RegisterBuiltinEvents();
      GameObjectManager::GetInstance()->RegisterClass(ClassID("ABCD"), [] {
        return boost::intrusive_ptr<GameObject>(new NamedObject("abcd", ClassID("ABCD")));
      });
    }
  }

  ~NetworkPeers() {
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
      Activate(int(i));
      m_network.Detach(m_peers[i].comms);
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

  void Activate(int i) {
    Singleton<CommsSystem>::ExchangeInstance(m_peers[std::size_t(i)].comms);
    Singleton<EventManager>::ExchangeInstance(m_peers[std::size_t(i)].events);
    Singleton<GameObjectManager>::ExchangeInstance(m_peers[std::size_t(i)].objects);
  }

  // One frame on every peer in turn: the network tick, then the events.
  void Frame(std::uint32_t now) {
    for (int i = 0; i < size(); ++i) {
      Activate(i);
      CommsSystem::GetInstance()->Tick(true);
      EventManager::GetInstance()->Update(now);
    }
  }

 private:
  Peer m_saved;
  std::vector<Peer> m_peers;
  LoopbackNetwork m_network;
};
}  // namespace test
