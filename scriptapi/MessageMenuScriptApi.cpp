// Script family: the stock message screen: open_message_menu (text keys),
// open_message_menu_raw (texts shown as given), each with or without a dismiss callback,
// close_message_menu (with or without the dismissing flag), move_message_menu_to_front
// and is_message_menu_open.
//
// The screen is the engine's: scripts never hold it. The callback is the Lua function
// itself, kept by the screen until the button dismisses it or the next opening replaces
// it; it runs after the screen closed, so it may open the screen again, and an error
// raised inside it is reported and ends nothing. Anything that is not a function (nil
// included) stands for no callback.
#include <luabind/luabind.hpp>

#include "foundation/TextLibrary.h"
#include "menus/MessageMenu.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

cMessageMenu::Callback MakeCallback(const luabind::object& function) {
  if (!function.is_valid() || luabind::type(function) != LUA_TFUNCTION) {
    return cMessageMenu::Callback();
  }
  return [kept = LuaRef(function)]() { LuaFunctionCallback(kept); };
}

cString Translate(const cString& key) { return TextLibrary::GetInstance()->GetText(key); }

void OpenRawWith(const cString& heading, const cString& message, const luabind::object& callback) {
  GetMessageMenu()->OpenWith(heading, message, MakeCallback(callback));
}
void OpenRaw(const cString& heading, const cString& message) {
  GetMessageMenu()->OpenWith(heading, message, cMessageMenu::Callback());
}
void OpenWith(const cString& heading, const cString& message, const luabind::object& callback) {
  OpenRawWith(Translate(heading), Translate(message), callback);
}
void Open(const cString& heading, const cString& message) {
  OpenRaw(Translate(heading), Translate(message));
}

void Close() { GetMessageMenu()->Close(); }
// True dismisses the open screen as its button does; false closes it without the callback.
void CloseAnswering(bool dismiss) {
  cMessageMenu* menu = GetMessageMenu();
  if (!menu->IsOpen()) return;
  if (dismiss) {
    menu->OnButton(0, 0, 0);
  } else {
    menu->Close();
  }
}
void MoveToFront() { GetMessageMenu()->MoveToFront(); }
bool IsOpen() { return GetMessageMenu()->IsOpen(); }

}  // namespace

void RegisterMessageMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("open_message_menu", &Open), def("open_message_menu", &OpenWith),
            def("open_message_menu_raw", &OpenRaw), def("open_message_menu_raw", &OpenRawWith),
            def("close_message_menu", &Close), def("close_message_menu", &CloseAnswering),
            def("move_message_menu_to_front", &MoveToFront), def("is_message_menu_open", &IsOpen)];
}
