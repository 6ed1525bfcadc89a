// Script family: world menus. The class "cGameMenu" (script classes derive from it;
// LuaGameMenu stands behind them), derived from the script class "Menu", with the world,
// coordinate and camera methods and its 26 forwarded handlers (the world menu's behaviour
// as their defaults). Points are {x, y} tables; nil stands for no game object.
#include <luabind/luabind.hpp>

#include "foundation/CheckedMath.h"
#include "game/GameObject.h"
#include "script/LuaConverters.h"
#include "scriptapi/LuaGameMenu.h"
#include "scriptapi/MenuHandlerBindings.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

typedef boost::intrusive_ptr<GameObject> ObjectPtr;
typedef orin::math::vector2s Point;

ObjectPtr GetWorld(IGameMenu& self) { return self.GetWorld(); }
void SetWorld(IGameMenu& self, GameObject* world) { self.SetWorld(ObjectPtr(world)); }
Point GetViewOffset(IGameMenu& self) { return self.GetViewOffset(); }
void SetViewOffset(IGameMenu& self, int x, int y) {
  self.SetViewOffset(checked::ClampToInt16(x), checked::ClampToInt16(y));
}
Point ScreenToWorld(IGameMenu& self, int x, int y) {
  return self.ConvertScreenCoordsToWorldCoords(checked::ClampToInt16(x), checked::ClampToInt16(y));
}
Point WorldToScreen(IGameMenu& self, int x, int y) {
  return self.ConvertWorldCoordsToScreenCoords(checked::ClampToInt16(x), checked::ClampToInt16(y));
}
ObjectPtr ScreenToObject(IGameMenu& self, int x, int y) {
  return self.ConvertScreenCoordsToGameObject(checked::ClampToInt16(x), checked::ClampToInt16(y));
}
Point ObjectToScreen(IGameMenu& self, GameObject* object) {
  return self.ConvertGameObjectToScreenCoords(ObjectPtr(object));
}
ObjectPtr GetSelectedObject(IGameMenu& self) { return self.GetSelectedObject(); }
// The handler results, read on an instance as every `Menu` method is ("Menu" keeps them as
// class constants, which an instance of a script class does not see).
int MessageHandled(const IGameMenu&) { return MESSAGE_HANDLED; }
int MessageNotHandled(const IGameMenu&) { return MESSAGE_NOT_HANDLED; }

}  // namespace

void RegisterGameMenuScriptApi(lua_State* L) {
  using namespace luabind;
  class_<IGameMenu, bases<Menu>, LuaGameMenu> gameMenu("cGameMenu");
  gameMenu.def(constructor<>())
      .def("GetWorld", &GetWorld)
      .def("SetWorld", &SetWorld)
      .def("GetViewOffset", &GetViewOffset)
      .def("SetViewOffset", &SetViewOffset)
      .def("ConvertScreenCoordsToWorldCoords", &ScreenToWorld)
      .def("ConvertWorldCoordsToScreenCoords", &WorldToScreen)
      .def("ConvertScreenCoordsToGameObject", &ScreenToObject)
      .def("ConvertGameObjectToScreenCoords", &ObjectToScreen)
      .def("GetSelectedObject", &GetSelectedObject)
      .def("SetCameraTarget", &IGameMenu::SetCameraTarget)
      .def("SetCameraPosition", &IGameMenu::SetCameraPosition)
      .def("SetCameraUp", &IGameMenu::SetCameraUp)
      .def("SetCameraPerspective", &IGameMenu::SetCameraPerspective)
      .def("SetCameraViewDepth", &IGameMenu::SetCameraViewDepth)
      .def("SetCameraFOV", &IGameMenu::SetCameraFOV)
      .property("MESSAGE_HANDLED", &MessageHandled)
      .property("MESSAGE_NOT_HANDLED", &MessageNotHandled);
  MenuHandlerBindings<IGameMenu>::DefineForwarded(gameMenu);
  module(L)[gameMenu];
}
