// Decodes arbitrary bytes as a save game's object stream: the version, object
// records of a few classes that between them use every attribute and
// collection type (ints of 8 and 0 bits, length-prefixed and fixed strings,
// references, bools, children), the end-of-objects record, then values read
// after the objects. A stream that is refused must leave no object behind; a
// stream that is accepted must write and read back to the same number of
// objects.

#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Debug.h"
#include "foundation/SaveFile.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"

namespace {
typedef boost::intrusive_ptr<GameObject> ObjectPtr;
const eReplicationSource kNoSource = eReplicationSource(0);

// Every attribute and collection type: seed files follow this layout (the
// names sort as bits, flag, label, ref, tag in the engine's string order).
class Everything : public GameObject {
 public:
  Everything() : GameObject(ClassID("FZAL")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = [] {
      auto l = boost::make_shared<AttributeDescriptionList>();
      l->AddAttributeDescription(cString("bits"), AttributeValue(std::int32_t(0)), kNoSource, true,
                                 8, 0);
      l->AddAttributeDescription(cString("label"), AttributeValue(cString()), kNoSource, true, 8,
                                 0);
      l->AddAttributeDescription(cString("tag"), AttributeValue(cString()), kNoSource, true, 8, 4);
      l->AddAttributeDescription(cString("ref"), AttributeValue(boost::weak_ptr<GameObject>()),
                                 kNoSource, true, 32, 0);
      l->AddAttributeDescription(cString("flag"), AttributeValue(false), kNoSource, true, 32, 0);
      l->AddAttributeDescription(cString("local"), AttributeValue(std::int32_t(0)), kNoSource,
                                 false, 32, 0);
      l->AddCollectionDescription(cString("links"), ATTRIBUTE_GAMEOBJECT, kNoSource, true, 32, 0);
      l->AddCollectionDescription(cString("names"), ATTRIBUTE_STRING, kNoSource, true, 16, 0);
      l->AddCollectionDescription(cString("nums"), ATTRIBUTE_INT, kNoSource, true, 12, 0);
      l->AddCollectionDescription(cString("zeros"), ATTRIBUTE_INT, kNoSource, true, 0, 0);
      l->AddCollectionDescription(cString("marks"), ATTRIBUTE_BOOL, kNoSource, true, 32, 0);
      return l;
    }();
    return list;
  }
};

// Nothing but children.
class Plain : public GameObject {
 public:
  Plain() : GameObject(ClassID("FZEM")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

GameObjectManager* FreshManager() {
  GameObjectManager::DestroyInstance();
  GameObjectManager* manager = GameObjectManager::GetInstance();
  manager->RegisterClass(ClassID("FZAL"), [] { return ObjectPtr(new Everything); });
  manager->RegisterClass(ClassID("FZEM"), [] { return ObjectPtr(new Plain); });
  return manager;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Assertion reports of damaged input would flood the output.
  xSetDebugOutputSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A save holds at most one stream's payload.
  if (size > std::size_t(SaveFile::MAX_PAYLOAD_SIZE)) return 0;
  GameObjectManager* manager = FreshManager();
  auto save = boost::make_shared<SaveGame>(cString("fuzz"), 0);
  save->GetStream().WriteBytes(data, static_cast<int>(size));

  SaveGame::ObjectList objects;
  const bool accepted = save->ReadObjects(objects);
  if (!accepted && (!objects.empty() || manager->GetNumObjects() != 0)) __builtin_trap();
  if (accepted && manager->GetNumObjects() != static_cast<int>(objects.size())) __builtin_trap();

  // What a script reads after the objects.
  cString text;
  std::int32_t number = 0;
  bool flag = false;
  save->ReadString(text);
  save->ReadInt(number);
  save->ReadBool(flag);

  if (accepted && !objects.empty()) {
    auto again = boost::make_shared<SaveGame>(cString("fuzz"), 0);
    for (const ObjectPtr& object : objects) again->AddObject(object);
    if (!again->WriteObjects()) __builtin_trap();
    SaveGame::ObjectList reread;
    if (!again->ReadObjects(reread) || reread.size() != objects.size()) __builtin_trap();
  }
  objects.clear();
  GameObjectManager::DestroyInstance();
  return 0;
}
