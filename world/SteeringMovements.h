#pragma once
// The movements that steer an object towards a target point like a vehicle, with a
// limited acceleration, top speed and turn rate: "Inertia" for any object and
// "StarmapSpaceship" for an object shown by a 3D model view, whose model it also places
// and banks into its turns. Both read the game clock themselves and ignore the time
// passed to Update; both publish their speed, heading and last turn in attributes.
#include <cstdint>

#include "game/GameObjectMovement.h"

// What both kinds keep between updates and how they start: from the speed and heading
// in "CurrentSpeed" and "CurrentDirection", so one can take over from another.
class SteeringMovement : public GameObjectMovement {
 public:
  void Start() override;

 protected:
  explicit SteeringMovement(const cString& name);

  std::uint32_t m_lastUpdate = 0;
  float m_direction = 0.0f;  // radians
  float m_speed = 0.0f;      // world units per second
};

class InertiaMovement : public SteeringMovement {
 public:
  InertiaMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  bool Update(GameObject* object, std::uint32_t now) override;
};

class StarmapSpaceshipMovement : public SteeringMovement {
 public:
  StarmapSpaceshipMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  bool Update(GameObject* object, std::uint32_t now) override;
};
