// Script family: the stock short message: open_shortmessage_menu (a text key) and
// open_shortmessage_menu_raw (a text). No function closes it: scripts close it with the
// general menu functions.
#include <luabind/luabind.hpp>

#include "foundation/TextLibrary.h"
#include "menus/ShortMessageMenu.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

void OpenRaw(const cString& text) { cShortMessageMenu::GetInstance()->OpenWith(text); }
void Open(const cString& key) { OpenRaw(TextLibrary::GetInstance()->GetText(key)); }

}  // namespace

void RegisterShortMessageMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("open_shortmessage_menu", &Open), def("open_shortmessage_menu_raw", &OpenRaw)];
}
