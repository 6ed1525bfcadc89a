// The save-game record of a game object: its serialisable attributes and
// collections in the name order of its class's description list, then the
// GOIDs of its children. References to other objects are written as GOIDs and
// restored by fix-ups once the whole save has been read.

#include <boost/bind/bind.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"

namespace {
typedef boost::intrusive_ptr<GameObject> ObjectPtr;

// The fewest bits one element of a collection takes in the stream.
std::int64_t ElementBits(eAttributeType type, int bits, int fixed) {
  switch (type) {
    case ATTRIBUTE_INT:
      return SaveGame::ClampBitWidth(bits);
    case ATTRIBUTE_STRING:
      return fixed > 0 ? std::int64_t(fixed) * 8 : SaveGame::ClampBitWidth(bits);
    case ATTRIBUTE_GAMEOBJECT:
      return 32;
    case ATTRIBUTE_BOOL:
      return 1;
  }
  return 0;
}

bool IsSupported(eAttributeType type) { return type >= ATTRIBUTE_INT && type <= ATTRIBUTE_BOOL; }

// Reads one saved value of a supported type. A game-object reference comes back as
// its saved GOID (fixed up once every object exists) and the result is false;
// any other value comes back in `value` and the result is true.
bool ReadSavedValue(SaveGame& save, eAttributeType type, int bits, int fixed, AttributeValue& value,
                    GOID& goid) {
  goid = GameObjectManager::INVALID_GOID;
  switch (type) {
    case ATTRIBUTE_GAMEOBJECT:
      save.ReadGOID(goid);
      return false;
    case ATTRIBUTE_STRING: {
      cString text;
      save.ReadStringBits(text, bits, fixed);
      value = text;
      return true;
    }
    case ATTRIBUTE_INT: {
      std::int32_t number = 0;
      save.ReadBits(number, bits);
      value = number;
      return true;
    }
    case ATTRIBUTE_BOOL: {
      bool flag = false;
      save.ReadBool(flag);
      value = flag;
      return true;
    }
  }
  return false;
}

// Writes a reference's GOID and lists its object; -1 for an empty or expired one.
void WriteReference(SaveGame& save, const boost::weak_ptr<GameObject>* reference) {
  const ObjectPtr target = reference ? LockGameObject(*reference) : ObjectPtr();
  if (target) {
    save.AddObject(target);
    save.WriteGOID(target->GetGOID());
  } else {
    save.WriteGOID(GameObjectManager::INVALID_GOID);
  }
}

// The object read under an old GOID, or null after refusing the read.
boost::shared_ptr<GameObject> ResolveFixup(const boost::weak_ptr<SaveGame>& weakSave, GOID oldGOID,
                                           boost::shared_ptr<SaveGame>& save) {
  save = weakSave.lock();
  if (!save) {
    ASSERT(false, "Invalid Save");
    return boost::shared_ptr<GameObject>();
  }
  const GOID newGOID = save->FixGOID(oldGOID);
  boost::shared_ptr<GameObject> target;
  if (newGOID >= 0) target = GameObjectManager::GetInstance()->GetSharedGameObject(newGOID);
  // Every object a record refers to is written into the same save, so a
  // reference without its object marks a damaged or forged save.
  if (!target) save->RejectRead("No fixup for old GOID");
  return target;
}

void FixAttribute(const boost::weak_ptr<SaveGame>& weakSave, const ObjectPtr& object, int index,
                  GOID oldGOID) {
  boost::shared_ptr<SaveGame> save;
  const boost::shared_ptr<GameObject> target = ResolveFixup(weakSave, oldGOID, save);
  if (target)
    object->SetAttributeByIndex(index, AttributeValue(boost::weak_ptr<GameObject>(target)));
}

void FixCollection(const boost::weak_ptr<SaveGame>& weakSave, const ObjectPtr& object, int index,
                   GOID oldGOID) {
  boost::shared_ptr<SaveGame> save;
  const boost::shared_ptr<GameObject> target = ResolveFixup(weakSave, oldGOID, save);
  if (target) object->PushAttribute(index, AttributeValue(boost::weak_ptr<GameObject>(target)));
}

}  // namespace

void GameObject::FixChild(const boost::weak_ptr<SaveGame>& weakSave, const ObjectPtr& object,
                          GOID oldGOID) {
  boost::shared_ptr<SaveGame> save;
  const boost::shared_ptr<GameObject> target = ResolveFixup(weakSave, oldGOID, save);
  if (!target) return;
  // A writer lists each child once under its one parent; anything else would move a
  // child. A link into the child's own ancestry, which closes a loop of parents, is
  // found once every link is made (SaveGame::RunFixups): a test here would walk the
  // ancestry at every link, once per level of a deep tree.
  if (target->GetParent() || target.get() == object.get()) {
    save->RejectRead("a child of the save game is linked twice or into its own ancestry");
    return;
  }
  object->LinkChild(ObjectPtr(target.get()));
}

namespace {

// Reads a count that a collection or child list is about to loop over.
bool ReadCount(SaveGame& save, std::int64_t elementBits, std::int32_t& count) {
  save.ReadInt(count);
  return save.CheckCount(count, elementBits);
}
}  // namespace

bool GameObject::Serialize(const boost::weak_ptr<SaveGame>& weakSave) {
  const boost::shared_ptr<SaveGame> save = weakSave.lock();
  if (!save) return false;
  // An object that never met the manager (made by a script constructor) is
  // bound to its class's list here: a reader of its class reads the values,
  // so the writer must write them, or the whole save would be refused.
  if (!GetBoundDescriptionList()) InitAttributes();

  if (const AttributeDescriptionList* list = GetBoundDescriptionList()) {
    for (const AttributeDescriptionList::AttributeEntry& entry : list->GetAttributes()) {
      const AttributeDescription& d = entry.second;
      if (!d.serialize) continue;
      // A value of another type than its description (reported by the
      // accessor) is written as the type's default, so the reader stays in step.
      switch (d.type) {
        case ATTRIBUTE_INT: {
          const std::int32_t* value = GetIntByIndex(d.index);
          save->WriteBits(value ? *value : 0, d.bits);
          break;
        }
        case ATTRIBUTE_STRING: {
          const cString* value = GetStringByIndex(d.index);
          save->WriteStringBits(value ? *value : cString(), d.bits, d.fixed);
          break;
        }
        case ATTRIBUTE_GAMEOBJECT:
          WriteReference(*save, GetGameObjectByIndex(d.index));
          break;
        case ATTRIBUTE_BOOL: {
          const bool* value = GetBoolByIndex(d.index);
          save->WriteBool(value ? *value : false);
          break;
        }
        default:
          ASSERT(false, "unsupported type");
          break;
      }
    }

    for (const AttributeDescriptionList::CollectionEntry& entry : list->GetCollections()) {
      const AttributeCollectionDescription& d = entry.second;
      if (!d.serialize) continue;
      if (!IsSupported(d.type)) {
        ASSERT(false, "unsupported type");
        continue;
      }
      // A copy: listing objects must not disturb the list being walked.
      const AttributeCollection copy = GetCollectionByIndex(d.index);
      switch (d.type) {
        case ATTRIBUTE_GAMEOBJECT: {
          const auto* values = boost::get<std::vector<boost::weak_ptr<GameObject>>>(&copy);
          save->WriteInt(values ? std::int32_t(values->size()) : 0);
          if (values) {
            for (const boost::weak_ptr<GameObject>& value : *values) WriteReference(*save, &value);
          }
          break;
        }
        case ATTRIBUTE_STRING: {
          const auto* values = boost::get<std::vector<cString>>(&copy);
          save->WriteInt(values ? std::int32_t(values->size()) : 0);
          if (values) {
            for (const cString& value : *values) save->WriteStringBits(value, d.bits, d.fixed);
          }
          break;
        }
        case ATTRIBUTE_INT: {
          const auto* values = boost::get<std::vector<std::int32_t>>(&copy);
          save->WriteInt(values ? std::int32_t(values->size()) : 0);
          if (values) {
            for (std::int32_t value : *values) save->WriteBits(value, d.bits);
          }
          break;
        }
        case ATTRIBUTE_BOOL: {
          const auto* values = boost::get<std::vector<bool>>(&copy);
          save->WriteInt(values ? std::int32_t(values->size()) : 0);
          if (values) {
            for (bool value : *values) save->WriteBool(value);
          }
          break;
        }
      }
    }
  }

  save->WriteInt(std::int32_t(m_children.size()));
  const std::vector<ObjectPtr> children = m_children;
  for (const ObjectPtr& child : children) {
    save->WriteGOID(child->GetGOID());
    save->AddObject(child);
  }
  return true;
}

bool GameObject::Deserialize(const boost::weak_ptr<SaveGame>& weakSave) {
  const boost::shared_ptr<SaveGame> save = weakSave.lock();
  if (!save) return false;
  const ObjectPtr self(this);

  if (const AttributeDescriptionList* list = GetBoundDescriptionList()) {
    for (const AttributeDescriptionList::AttributeEntry& entry : list->GetAttributes()) {
      const AttributeDescription& d = entry.second;
      if (!d.serialize) continue;
      if (!IsSupported(d.type)) {
        ASSERT(false, "unsupported type");
        continue;
      }
      AttributeValue value;
      GOID goid = GameObjectManager::INVALID_GOID;
      if (ReadSavedValue(*save, d.type, d.bits, d.fixed, value, goid))
        SetAttributeByIndex(d.index, value);
      else if (goid != GameObjectManager::INVALID_GOID)
        save->AddFixup(boost::bind(&FixAttribute, weakSave, self, int(d.index), goid));
    }

    for (const AttributeDescriptionList::CollectionEntry& entry : list->GetCollections()) {
      const AttributeCollectionDescription& d = entry.second;
      if (!d.serialize) continue;
      ClearAttributeCollection(d.index);
      if (!IsSupported(d.type)) {
        ASSERT(false, "unsupported type");
        continue;
      }
      std::int32_t count = 0;
      if (!ReadCount(*save, ElementBits(d.type, d.bits, d.fixed), count)) continue;
      for (std::int32_t i = 0; i < count && save->IsReadGood(); ++i) {
        AttributeValue value;
        GOID goid = GameObjectManager::INVALID_GOID;
        if (ReadSavedValue(*save, d.type, d.bits, d.fixed, value, goid))
          PushAttribute(d.index, value);
        else if (goid != GameObjectManager::INVALID_GOID)
          save->AddFixup(boost::bind(&FixCollection, weakSave, self, int(d.index), goid));
      }
    }
  }

  std::int32_t count = 0;
  if (ReadCount(*save, 32, count)) {
    for (std::int32_t i = 0; i < count && save->IsReadGood(); ++i) {
      GOID goid = GameObjectManager::INVALID_GOID;
      save->ReadGOID(goid);
      if (goid != GameObjectManager::INVALID_GOID)
        save->AddFixup(boost::bind(&GameObject::FixChild, weakSave, self, goid));
    }
  }
  return true;
}
