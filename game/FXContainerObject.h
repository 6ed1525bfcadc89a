#pragma once
// FXContainerObject: the game object carrying one element of a special effect.

#include <boost/intrusive_ptr.hpp>

#include "game/GameObject.h"

class GameObjectManager;

// The game object that carries one element of a running special-effect
// container ("FFXT"). It is an ordinary object with no attributes of its own
// that never reacts to the cursor; the container drives its position and view.
class FXContainerObject : public GameObject {
 public:
  FXContainerObject();
  ~FXContainerObject() override;

  // The class's list: one empty list shared by every FXContainerObject.
  static AttributeDescriptionListPtr GetAttributeDescriptions();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;

  static ClassID GetFXClassID() { return ClassID("FFXT"); }
  // The creator registered for "FFXT".
  static boost::intrusive_ptr<GameObject> Create();
  // Registers the creator with the manager that is being constructed.
  static void RegisterClass(GameObjectManager& manager);
};
