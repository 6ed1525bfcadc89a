// Script family: the conversation screen: is_conversation_menu_open,
// move_conversation_menu_to_front, is_mini_conversation_menu, register_conversation_offset,
// cancel_conversation_menu, close_conversation_menu and open_conversation_menu (with or
// without the origin of the opening zoom).
//
// The screen is the engine's: scripts never hold it. The completion callback is the Lua
// function itself, kept by the screen until it closes (or is replaced by the next opening);
// it is called once with true when the screen closes, unless the screen was cancelled, and
// an error raised inside it is reported and ends nothing. Anything that is not a function
// (nil included) stands for no callback.
#include <luabind/luabind.hpp>

#include "menus/ConversationMenu.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

ConversationMenu* Screen() { return ConversationMenu::GetInstance(); }

bool IsOpen() { return Screen()->IsOpen(); }
void MoveToFront() { Screen()->MoveToFront(); }
bool IsMini() { return Screen()->IsMini(); }
void RegisterOffset(const cString& name, int x, int y) { RegisterConversationOffset(name, x, y); }
void CancelMenu() { Screen()->Cancel(); }
void CloseMenu() { Screen()->Close(); }

ConversationMenu::Callback MakeCallback(const luabind::object& function) {
  if (!function.is_valid() || luabind::type(function) != LUA_TFUNCTION) {
    return ConversationMenu::Callback();
  }
  return [kept = LuaRef(function)](bool value) { LuaFunctionCallback(kept, value); };
}

void OpenAt(const cString& file, const cString& secondName, const cString& heroPortrait,
            const cString& heroKind, const cString& location, const cString& backdrop0,
            const cString& backdrop1, const luabind::object& callback, int x, int y) {
  Screen()->OpenMenu(file, secondName, heroPortrait, heroKind, location, backdrop0, backdrop1,
                     MakeCallback(callback), x, y);
}

void Open(const cString& file, const cString& secondName, const cString& heroPortrait,
          const cString& heroKind, const cString& location, const cString& backdrop0,
          const cString& backdrop1, const luabind::object& callback) {
  OpenAt(file, secondName, heroPortrait, heroKind, location, backdrop0, backdrop1, callback, 0, 0);
}

}  // namespace

void RegisterConversationMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[def("is_conversation_menu_open", &IsOpen),
         def("move_conversation_menu_to_front", &MoveToFront),
         def("is_mini_conversation_menu", &IsMini),
         def("register_conversation_offset", &RegisterOffset),
         def("cancel_conversation_menu", &CancelMenu), def("close_conversation_menu", &CloseMenu),
         def("open_conversation_menu", &Open), def("open_conversation_menu", &OpenAt)];
}
