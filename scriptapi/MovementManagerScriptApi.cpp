// Script family: movements: the class "MovementManager" with its one engine-owned
// instance in the global "MovementManager", and the class "GameObjectMovement", whose
// attributes scripts set through the AttributeHolder methods. A movement is shared
// between its script handles and the object it moves: a handle kept after the movement
// finished still reads and writes its attributes, and attaching it again restarts it.
#include <boost/shared_ptr.hpp>
#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>
#include <string>

#include "game/AttributeHolder.h"
#include "game/GameObjectMovement.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "world/MovementManager.h"

namespace {

boost::shared_ptr<GameObjectMovement> Construct(MovementManager& manager, const std::string& name) {
  return manager.Construct(cString(name));
}

}  // namespace

void RegisterMovementManagerScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[class_<MovementManager>("MovementManager").def("Construct", &Construct),
         class_<GameObjectMovement, bases<AttributeHolder>, boost::shared_ptr<GameObjectMovement>>(
             "GameObjectMovement")];
  globals(L)["MovementManager"] = MovementManager::GetInstance();
}
