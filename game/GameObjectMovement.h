#pragma once
// GameObjectMovement: the base of the controllers that move a game object.

#include <cstdint>

#include "foundation/String.h"
#include "game/AttributeHolder.h"

class GameObject;

// A movement controller: moves its object over time until it ends. The
// object starts it when it is set and asks it once per frame for the position
// at the game time; the concrete movements of the world derive from it and
// give the base their type name, which "MovementFinished" carries.
class GameObjectMovement : public AttributeHolder {
 public:
  explicit GameObjectMovement(const cString& name);
  ~GameObjectMovement() override;

  // Called once when the controller is set on an object.
  virtual void Start();
  // Sets the object's position for the time; false once the movement ended.
  virtual bool Update(GameObject* object, std::uint32_t now) = 0;
  // The type name the movement is registered under.
  const cString& GetName() const { return m_name; }

 private:
  cString m_name;
};
