// Hands arbitrary bytes to the game-message receiver of a joined client as a
// message from the host: the event name, the built-in replication events and an event whose
// schema has every attribute encoding (bit-packed and whole ints, counted and
// fixed strings, references, bools, and collections of each). Whatever the
// bytes, the receiver must drop or take the message without a crash, a leak or
// a large allocation. Delivered events run, and replicated objects are torn
// down after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "tests/foundation/DetachedSingleton.h"

namespace {
class FuzzObject : public GameObject {
 public:
  FuzzObject() : GameObject(ClassID("ABCD")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

class FuzzEvent : public GameEvent {
 public:
  FuzzEvent() : GameEvent(cString("Fuzz")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      const eReplicationSource source = eReplicationSource(0);
      AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
      l->AddAttributeDescription(cString("i3"), AttributeValue(std::int32_t(0)), source, true, 3,
                                 0);
      l->AddAttributeDescription(cString("i0"), AttributeValue(std::int32_t(0)), source, true, 0,
                                 0);
      l->AddAttributeDescription(cString("s8"), AttributeValue(cString()), source, true, 8, 0);
      l->AddAttributeDescription(cString("s32"), AttributeValue(cString()), source, true, 32, 0);
      l->AddAttributeDescription(cString("f4"), AttributeValue(cString()), source, true, 32, 4);
      l->AddAttributeDescription(cString("o"), AttributeValue(boost::weak_ptr<GameObject>()),
                                 source, true, 32, 0);
      l->AddAttributeDescription(cString("b"), AttributeValue(false), source, true, 1, 0);
      l->AddCollectionDescription(cString("ci"), ATTRIBUTE_INT, source, true, 5, 0);
      l->AddCollectionDescription(cString("cs"), ATTRIBUTE_STRING, source, true, 16, 0);
      l->AddCollectionDescription(cString("cz"), ATTRIBUTE_STRING, source, true, 0, 0);
      l->AddCollectionDescription(cString("co"), ATTRIBUTE_GAMEOBJECT, source, true, 32, 0);
      l->AddCollectionDescription(cString("cb"), ATTRIBUTE_BOOL, source, true, 1, 0);
      return l;
    }();
    return list;
  }
};

// The receiver runs on a client of an in-process session (no sockets); each input
// reaches it as the layer's receive notice from the host.
CommsSystem* g_host = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xSetDebugOutputSink([](const std::string&) {});
  plat::dplay8::UseBackend(plat::dplay8::Backend::InProcess);
  g_host = test::MakeDetached<CommsSystem>();
  CommsSystem* client = CommsSystem::GetInstance();
  g_host->CreateGame([](std::int16_t) {}, ConnectionType::TCPIP, cString("Fuzz"), cString("host"),
                     cString(), 2);
  boost::weak_ptr<MPAddress> found;
  client->FindGames(ConnectionType::TCPIP, cString(),
                    [&found](const cString&, std::int16_t, std::int16_t,
                             boost::weak_ptr<MPAddress> address) { found = address; });
  std::int16_t joined = 1;
  for (int round = 0; round < 1000 && joined != 0; ++round) {
    if (joined == 1 && !found.expired()) {
      joined = 2;
      client->JoinGameActual([&joined](std::int16_t r) { joined = r; }, found, cString("client"),
                             cString());
    }
    g_host->Tick(true);
    client->Tick(true);
  }
  if (joined != 0 || client->IsHost() || client->GetHostID() == client->GetMyID()) std::abort();
  client->SetMessageHandler(&CommsMessageHandler);
  RegisterBuiltinEvents();
  EventManager::GetInstance()->RegisterEvent(
      cString("Fuzz"), [] { return boost::intrusive_ptr<GameEvent>(new FuzzEvent()); });
  GameObjectManager::GetInstance()->RegisterClass(
      ClassID("ABCD"), [] { return boost::intrusive_ptr<GameObject>(new FuzzObject()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CommsSystem* client = CommsSystem::GetInstance();
  std::vector<std::uint8_t> bytes(data, data + size);
  DPNMSG_RECEIVE message{};
  message.dwSize = sizeof message;
  message.dpnidSender = client->GetHostID();
  message.pReceiveData = bytes.data();
  message.dwReceiveDataSize = DWORD(bytes.size());
  CommsSystem::DirectPlayMessageHandler(client, DPN_MSGID_RECEIVE, &message);
  EventManager::GetInstance()->Update(0);
  GameObjectManager::GetInstance()->DestroyHostObjects();
  return 0;
}
