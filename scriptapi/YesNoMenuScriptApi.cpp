// Script family: the stock yes/no question: close_yesno_menu, move_yesno_menu_to_front,
// is_yesno_menu_open, open_yesno_menu (text keys) and open_yesno_menu_raw (texts shown as
// given; empty captions take the texts of "[YES]" and "[NO]").
//
// The screen is the engine's: scripts never hold it. The callback is the Lua function
// itself, kept by the screen until it is answered or closed; it receives the answer after
// the screen closed, so it may open the screen again, and an error raised inside it is
// reported and ends nothing. Anything that is not a function (nil included) stands for no
// callback.
#include <luabind/luabind.hpp>

#include "foundation/TextLibrary.h"
#include "menus/YesNoMenu.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

YesNoMenu* Screen() { return YesNoMenu::GetInstance(); }

YesNoMenu::Callback MakeCallback(const luabind::object& function) {
  if (!function.is_valid() || luabind::type(function) != LUA_TFUNCTION) {
    return YesNoMenu::Callback();
  }
  return [kept = LuaRef(function)](bool answer) { LuaFunctionCallback(kept, answer); };
}

cString Translate(const cString& key) { return TextLibrary::GetInstance()->GetText(key); }

void OpenRaw(const cString& heading, const cString& message, const luabind::object& callback,
             const cString& yes, const cString& no) {
  Screen()->OpenWith(heading, message, MakeCallback(callback), yes, no);
}
void Open(const cString& heading, const cString& message, const luabind::object& callback,
          const cString& yes, const cString& no) {
  OpenRaw(Translate(heading), Translate(message), callback, Translate(yes), Translate(no));
}

// With answer true the open screen is answered with value; with false it closes and the
// callback is dropped uncalled.
void Close(bool answer, bool value) {
  if (!Screen()->IsOpen()) return;
  if (answer) {
    Screen()->Answer(value);
  } else {
    Screen()->Close();
  }
}
void MoveToFront() { Screen()->MoveToFront(); }
bool IsOpen() { return Screen()->IsOpen(); }

}  // namespace

void RegisterYesNoMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("close_yesno_menu", &Close), def("move_yesno_menu_to_front", &MoveToFront),
            def("is_yesno_menu_open", &IsOpen), def("open_yesno_menu", &Open),
            def("open_yesno_menu_raw", &OpenRaw)];
}
