#pragma once
// The movement tests' fixture: objects of the manager, the game clock under the test's
// hand, the built-in events registered, and a way to run one frame of an object.
#include <boost/shared_ptr.hpp>
#include <initializer_list>
#include <string>
#include <utility>

#include "game/BuiltinEvents.h"
#include "game/GameObjectMovement.h"
#include "tests/world/WorldTestSupport.h"
#include "world/MovementAttributes.h"
#include "world/MovementManager.h"

namespace worldtest {

class MovementFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    RegisterBuiltinEvents();
  }
  static boost::shared_ptr<GameObjectMovement> Make(const char* type) {
    return MovementManager::GetInstance()->Construct(cString(type));
  }
  static void Set(GameObjectMovement& movement, const char* name, int value) {
    movement.SetAttribute(cString(name), AttributeValue(std::int32_t(value)));
  }
  static int Get(const GameObjectMovement& movement, const char* name) {
    return movement::ReadInt(movement, name);
  }
  // A movement of the type with the attributes set, started on the object.
  static boost::shared_ptr<GameObjectMovement> Attach(
      GameObject& object, const char* type,
      std::initializer_list<std::pair<const char*, int>> attributes) {
    boost::shared_ptr<GameObjectMovement> movement = Make(type);
    for (const auto& attribute : attributes) Set(*movement, attribute.first, attribute.second);
    object.SetMovementController(movement);
    return movement;
  }
  // The object's update at the game time, with its events delivered.
  static void Frame(GameObject& object) {
    object.Update(GameTime());
    DeliverEvents();
  }
};

}  // namespace worldtest
