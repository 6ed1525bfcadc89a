#include "game/FXContainerObject.h"

#include "game/GameObjectManager.h"

FXContainerObject::FXContainerObject() : GameObject(GetFXClassID()) { SetCursorInteract(false); }

FXContainerObject::~FXContainerObject() = default;

AttributeDescriptionList* FXContainerObject::GetAttributeDescriptions() {
  // Lives for the rest of the run, like every class's list.
  static AttributeDescriptionList* list = new AttributeDescriptionList();
  return list;
}

AttributeDescriptionList* FXContainerObject::GetAttributeDescriptionList() {
  return GetAttributeDescriptions();
}

boost::intrusive_ptr<GameObject> FXContainerObject::Create() {
  return boost::intrusive_ptr<GameObject>(new FXContainerObject());
}

void FXContainerObject::RegisterClass(GameObjectManager& manager) {
  manager.RegisterClass(GetFXClassID(), &FXContainerObject::Create);
}
