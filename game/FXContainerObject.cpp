/*
 * Builds game objects of class "FFXT" that ignore the cursor, and hands the object manager the
 * creator that makes them.
 */
#include "game/FXContainerObject.h"

#include "game/GameObjectManager.h"

// GameObject starts with cursor interaction on, so it has to be turned off here.
FXContainerObject::FXContainerObject() : GameObject(GetFXClassID()) { SetCursorInteract(false); }

FXContainerObject::~FXContainerObject() = default;

AttributeDescriptionListPtr FXContainerObject::GetAttributeDescriptions() {
  // The class's one list, shared with every object bound to it.
  static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
  return list;
}

AttributeDescriptionListPtr FXContainerObject::GetAttributeDescriptionList() {
  return GetAttributeDescriptions();
}

boost::intrusive_ptr<GameObject> FXContainerObject::Create() {
  return boost::intrusive_ptr<GameObject>(new FXContainerObject());
}

void FXContainerObject::RegisterClass(GameObjectManager& manager) {
  manager.RegisterClass(GetFXClassID(), &FXContainerObject::Create);
}
