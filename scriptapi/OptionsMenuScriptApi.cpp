// Script family: the stock options screen: open_options_menu (callback, save) and
// open_options_menu (callback), which saves on done.
//
// The screen is the engine's: scripts never hold it. The callback is the Lua function
// itself, kept until the screen closes; it receives true for done and false for cancel
// after the screen closed, and an error raised inside it is reported and ends nothing.
// Anything that is not a function (nil included) stands for no callback.
#include <luabind/luabind.hpp>

#include "menus/OptionsMenu.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

OptionsMenu::Callback MakeCallback(const luabind::object& function) {
  if (!function.is_valid() || luabind::type(function) != LUA_TFUNCTION) {
    return OptionsMenu::Callback();
  }
  return [kept = LuaRef(function)](bool done) { LuaFunctionCallback(kept, done); };
}

void OpenSaving(const luabind::object& callback, bool save) {
  OptionsMenu::GetInstance()->OpenWith(MakeCallback(callback), save);
}
void Open(const luabind::object& callback) { OpenSaving(callback, true); }

}  // namespace

void RegisterOptionsMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("open_options_menu", &OpenSaving), def("open_options_menu", &Open)];
}
