// Script family: the scene screen: open_nis_menu, close_nis_menu, move_nis_menu_to_front
// and is_nis_menu_open.
//
// The screen is the engine's: scripts never hold it. The callback is called with true when
// the screen closes, however the scene ended; it stays with the screen until the next
// open_nis_menu replaces it (opening while open replaces the callback and the scene name,
// and the scene playing goes on).
#include <luabind/luabind.hpp>

#include "menus/NISMenu.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "scriptapi/ScriptedSceneCallback.h"

namespace {

NISMenu* Screen() { return NISMenu::GetInstance(); }

void OpenMenu(const cString& name, const luabind::object& function) {
  NISMenu::Callback callback = MakeSceneCallback(function, "open_nis_menu");
  Screen()->OpenScene(name, callback);
}

void CloseMenu() {
  if (Screen()->IsOpen()) Screen()->Close();
}

void MoveToFront() { Screen()->MoveToFront(); }
bool IsOpen() { return Screen()->IsOpen(); }

}  // namespace

void RegisterNISMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("open_nis_menu", &OpenMenu), def("close_nis_menu", &CloseMenu),
            def("move_nis_menu_to_front", &MoveToFront), def("is_nis_menu_open", &IsOpen)];
}
