// Script family: the custom popup: move_custompopup_menu_to_front,
// set_custompopup_menu_delay, is_custompopup_menu_open, close_custompopup_menu (with or
// without an id), open_custompopup_menu (with or without owner menu and id) and
// open_custompopup_menu_raw. The popup is the engine's: scripts never hold it.
#include <luabind/luabind.hpp>

#include "menus/CustomPopupMenu.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "ui/Desktop.h"

namespace {

CustomPopupMenu* Popup() { return CustomPopupMenu::GetInstance(); }

void MoveToFront() { Popup()->MoveToFront(); }
// The answer carries no meaning.
bool SetDelay(int milliseconds) {
  CustomPopupMenu::SetDelay(milliseconds);
  return true;
}
bool IsOpen() { return Popup()->IsOpen(); }
void Close() { Popup()->Close(); }
// Closes unless both ids are set and differ.
void CloseId(int id) {
  const int shown = Popup()->GetPopupId();
  if (id != -1 && shown != -1 && id != shown) return;
  Popup()->Close();
}

void OpenRaw(const cString& format, const cString& data, int x, int y, int direction, int width) {
  Popup()->OpenWith(format, data, x, y, direction, width, true);
}
void Open(const cString& format, const cString& data, int x, int y, int direction, int width) {
  Popup()->OpenWith(format, data, x, y, direction, width, false);
}
// The popup already showing this id stays as it is; an owner that is closing gets none.
void OpenOwned(const cString& format, const cString& data, int x, int y, int direction, int width,
               const cString& owner, int id) {
  if (Popup()->IsOpenWithId(id)) return;
  if (!owner.IsEmpty() && cDesktop::HasInstance()) {
    Menu* menu = cDesktop::GetInstance()->FindMenu(owner.GetString());
    if (menu && menu->IsClosing()) return;
  }
  Popup()->OpenWith(format, data, x, y, direction, width, false, id, owner);
}

}  // namespace

void RegisterCustomPopupMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("move_custompopup_menu_to_front", &MoveToFront),
            def("set_custompopup_menu_delay", &SetDelay), def("is_custompopup_menu_open", &IsOpen),
            def("close_custompopup_menu", &CloseId), def("close_custompopup_menu", &Close),
            def("open_custompopup_menu", &OpenOwned), def("open_custompopup_menu", &Open),
            def("open_custompopup_menu_raw", &OpenRaw)];
}
