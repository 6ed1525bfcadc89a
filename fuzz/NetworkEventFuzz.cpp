// Hands arbitrary bytes to the game-message receiver as a message from the
// host: the event name, the built-in replication events and an event whose
// schema has every attribute encoding (bit-packed and whole ints, counted and
// fixed strings, references, bools, and collections of each). Whatever the
// bytes, the receiver must drop or take the message without a crash, a leak or
// a large allocation. Delivered events run, and replicated objects are torn
// down after each input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"

namespace {
class FuzzObject : public GameObject {
 public:
  FuzzObject() : GameObject(ClassID("ABCD")) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList list;
    return &list;
  }
};

class FuzzEvent : public GameEvent {
 public:
  FuzzEvent() : GameEvent(cString("Fuzz")) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList* list = [] {
      const eReplicationSource source = eReplicationSource(0);
      AttributeDescriptionList* l = new AttributeDescriptionList();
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
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xSetDebugOutputSink([](const std::string&) {});
  CommsSystem* comms = CommsSystem::GetInstance();
  comms->SetSinglePlayerGame(false);
  // Outside a tick the sender reads as 0: the host, so host events are taken.
  comms->SetHostID(0);
  RegisterBuiltinEvents();
  EventManager::GetInstance()->RegisterEvent(
      cString("Fuzz"), [] { return boost::intrusive_ptr<GameEvent>(new FuzzEvent()); });
  GameObjectManager::GetInstance()->RegisterClass(
      ClassID("ABCD"), [] { return boost::intrusive_ptr<GameObject>(new FuzzObject()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > std::size_t(CommsSystem::kMaxMessageBytes)) return 0;
  CommsMessageHandler(data, std::int16_t(size));
  EventManager::GetInstance()->Update(0);
  GameObjectManager::GetInstance()->DestroyHostObjects();
  return 0;
}
