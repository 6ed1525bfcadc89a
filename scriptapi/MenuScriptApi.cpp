// Script family: menus. The class "Menu" (script classes derive from it; LuaMenu stands
// behind them) with its life-cycle methods, its handlers (the engine's behaviour as their
// defaults), the results MESSAGE_NOT_HANDLED and MESSAGE_HANDLED, the widget functions by
// widget name (list positions 1-based) and, on the class, the text paging functions; the
// constant class "MessageStatus", the table "Keys" of key codes and the table
// "MenuSystem".
#include <luabind/luabind.hpp>

#include "foundation/CheckedMath.h"
#include "render2d/AssetFont.h"
#include "script/LuaConverters.h"
#include "scriptapi/LuaMenu.h"
#include "scriptapi/MenuHandlerBindings.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"

namespace {

// --- Life cycle ---

void Initialize(Menu& self, const cString& fileName) { self.Initialize(fileName); }
void Parse(Menu& self) { self.Parse(); }
// The script's integers are wider than the 16-bit coordinates that the engine takes, so they are
// held at the ends of that range. An x of 40000 opens the menu at 32767, where a plain cast would
// wrap it to -25536. Negative values within the range pass through unchanged, unlike in Move.
int OpenAt(Menu& self, int x, int y) {
  return self.Open(checked::ClampToInt16(x), checked::ClampToInt16(y));
}
int OpenHere(Menu& self) { return self.Open(); }
// Close is virtual, so for a menu made by a script this runs LuaMenu::Close, which keeps the
// script instance alive until the close has ended. The engine's result is dropped and the script
// gets none.
void Close(Menu& self) { self.Close(); }
// Every negative input is reduced to exactly -1 before the engine sees it; clamping alone would
// let -20 through as a coordinate. Move(-20, 50) thus passes -1 and 50, which changes only y, and
// a script cannot use this function to place a menu at a negative position.
int Move(Menu& self, int x, int y) {
  // A negative coordinate keeps the old one.
  self.Move(x < 0 ? int16_t(-1) : checked::ClampToInt16(x),
            y < 0 ? int16_t(-1) : checked::ClampToInt16(y));
  // The script gets 0 whatever the move did. Lua treats 0 as true, so the result says nothing
  // about success.
  return 0;
}
int GetX(Menu& self) { return self.GetAbsoluteX(); }
int GetY(Menu& self) { return self.GetAbsoluteY(); }
int GetWidth(Menu& self) { return self.GetWidth(); }
int GetHeight(Menu& self) { return self.GetHeight(); }
bool IsModal(Menu& self) { return self.IsModal(); }
cString GetName(Menu& self) { return cString(self.GetName()); }
void StartAnimation(Menu& self, const cString& name) { self.StartAnimation(name); }

// --- Lists: the script sees positions from 1 ---

void set_list_value(Menu& self, const cString& name, int position) {
  // Position 1 becomes the engine's 0, and position 0 becomes -1. The saturating subtraction keeps
  // the lowest int where it is, since subtracting 1 from it would overflow.
  self.set_list_value(name, checked::SaturatingSubtract(position, 1));
}
// This reverses the shift of set_list_value, so a value read here can be passed back unchanged. An
// engine value of -1 reaches the script as 0, which is no valid position there.
int get_list_value(Menu& self, const cString& name) { return self.get_list_value(name) + 1; }
int get_list_hover_value(Menu& self, const cString& name) {
  return self.get_list_hover_value(name) + 1;
}

// --- MenuSystem ---

luabind::object GetFrontMenu(lua_State* L) {
  // The pointer goes through MenuForScript because the desktop may destroy the menu while a script
  // still keeps the result. With no current menu the script gets nil.
  return MenuForScript(L, cDesktop::GetInstance()->GetCurrentMenu());
}

// The menu is taken by pointer, not by reference, because luabind turns nil into a null pointer. A
// script can therefore pass on the result of GetFrontMenu without testing it first.
void SetGamepadWidget(Menu* menu, const cString& name) {
  if (!menu) return;
  // A name that the menu does not know leaves the present highlight as it was.
  if (cWindow* widget = menu->GetWidget(name)) OrinInterface::SetGamepadWidget(widget);
}

// The name of the widget the pad (and the pointer resting on a button) highlights, when it
// lies in the menu; empty otherwise.
cString GetGamepadWidget(Menu* menu) {
  // The highlighted widget is kept once for the whole interface, not per menu, so it may belong to
  // a different menu from the one asked about. The IsInside test turns that case into an empty
  // name.
  cWindow* widget = OrinInterface::GetGamepadWidget();
  if (!menu || !widget || !widget->IsInside(menu)) return cString();
  return widget->GetName();
}

void close_all_menus() { cDesktop::GetInstance()->CloseAllMenus(); }

// The class that carries the two results under their own name.
struct MessageStatusConstants {};

// Fills a new table with key names and their numbers, partly from a list and partly by computing
// runs of codes, then publishes it as a global.
void RegisterKeys(lua_State* L) {
  luabind::object keys = luabind::newtable(L);
  // The SK_CTRL_ entries follow one rule: the code of the plain key plus 400. Backspace has 8 and
  // 408, space has 32 and 432. The loops for digits and letters below keep to the same rule.
  static const struct {
    const char* name;
    int code;
  } kNamed[] = {{"SK_BACKSPACE", 8},
                {"SK_TAB", 9},
                {"SK_ENTER", 13},
                {"SK_ESCAPE", 27},
                {"SK_SPACE", 32},
                {"SK_UP", 300},
                {"SK_DOWN", 301},
                {"SK_LEFT", 302},
                {"SK_RIGHT", 303},
                {"SK_PAGEUP", 304},
                {"SK_PAGEDOWN", 305},
                {"SK_INSERT", 306},
                {"SK_DELETE", 307},
                {"SK_HOME", 308},
                {"SK_END", 309},
                {"SK_PAUSE", 323},
                {"SK_CTRL_BACKSPACE", 408},
                {"SK_CTRL_TAB", 409},
                {"SK_CTRL_ENTER", 413},
                {"SK_CTRL_ESCAPE", 427},
                {"SK_CTRL_SPACE", 432}};
  for (const auto& key : kNamed) keys[key.name] = key.code;
  // F1 gets 310 and F12 gets 321, which fits between SK_END at 309 and SK_PAUSE at 323.
  for (int i = 1; i <= 12; ++i) keys["SK_F" + std::to_string(i)] = 309 + i;
  // The character '0' has code 48, so SK_CTRL_0 is 400 + 48 = 448 and SK_CTRL_9 is 457.
  for (int i = 0; i <= 9; ++i) keys["SK_CTRL_" + std::to_string(i)] = 448 + i;
  // The prefix must be a std::string: adding a char to a bare literal would move the pointer
  // instead of appending the letter. In the value, c counts as a number, so SK_CTRL_A is 400 + 65
  // = 465 and SK_CTRL_Z is 490.
  for (char c = 'A'; c <= 'Z'; ++c) keys[std::string("SK_CTRL_") + c] = 400 + c;
  luabind::globals(L)["Keys"] = keys;
}

using MenuClass = luabind::class_<Menu, LuaMenu, LuaMenuHolder>;

// The constructor, opening, closing, placing and animating a menu, and the results of a
// handler on the class.
void DefineLifeCycle(MenuClass& menu) {
  using namespace luabind;
  // The two functions named Open are overloads, which luabind tells apart by the arguments of the
  // call. The name given to enum_ is only a label: scripts read the constants straight from the
  // class, as Menu.MESSAGE_HANDLED.
  menu.def(constructor<>())
      .def("Initialize", &Initialize)
      .def("Parse", &Parse)
      .def("Open", &OpenAt)
      .def("Open", &OpenHere)
      .def("MoveToBack", &Menu::MoveToBack)
      .def("MoveToFront", &Menu::MoveToFront)
      .def("Close", &Close)
      .def("Move", &Move)
      .def("GetX", &GetX)
      .def("GetY", &GetY)
      .def("GetWidth", &GetWidth)
      .def("GetHeight", &GetHeight)
      .def("AddChildMenu", &Menu::AddChildMenu)
      .def("CloseChildMenus", &Menu::CloseChildMenus)
      .def("AcceptTimerEvent", &Menu::AcceptTimerEvent)
      .def("AcceptDrawEvent", &Menu::AcceptDrawEvent)
      .def("IsModal", &IsModal)
      .def("IsInitialized", &Menu::IsInitialized)
      .def("IsOpen", &Menu::IsOpen)
      .def("GetName", &GetName)
      .def("IsActiveAnimation", &Menu::IsActiveAnimation)
      .def("StartAnimation", &StartAnimation)
      .enum_("MessageStatus")[value("MESSAGE_NOT_HANDLED", MESSAGE_NOT_HANDLED),
                              value("MESSAGE_HANDLED", MESSAGE_HANDLED)];
}

// Any widget of the menu by name: place, size, state, colour, value, text, font, image,
// and the editors.
void DefineWidgetFunctions(MenuClass& menu) {
  // These members are bound without an adapter, so changing a signature in Menu also changes what
  // scripts must pass.
  menu.def("get_widget_id", &Menu::get_widget_id)
      .def("get_widget_x", &Menu::get_widget_x)
      .def("get_widget_y", &Menu::get_widget_y)
      .def("get_widget_abs_x", &Menu::get_widget_abs_x)
      .def("get_widget_abs_y", &Menu::get_widget_abs_y)
      .def("get_widget_w", &Menu::get_widget_w)
      .def("get_widget_h", &Menu::get_widget_h)
      .def("set_widget_position", &Menu::set_widget_position)
      .def("set_widget_size", &Menu::set_widget_size)
      .def("set_widget_w", &Menu::set_widget_w)
      .def("set_widget_h", &Menu::set_widget_h)
      .def("activate_widget", &Menu::activate_widget)
      .def("activate_widget_nonclickable", &Menu::activate_widget_nonclickable)
      .def("deactivate_widget", &Menu::deactivate_widget)
      .def("gray_widget", &Menu::gray_widget)
      .def("hide_widget", &Menu::hide_widget)
      .def("set_color", &Menu::set_color)
      .def("get_red", &Menu::get_red)
      .def("get_green", &Menu::get_green)
      .def("get_blue", &Menu::get_blue)
      .def("set_alpha", &Menu::set_alpha)
      .def("get_alpha", &Menu::get_alpha)
      .def("set_widget_value", &Menu::set_widget_value)
      .def("get_widget_value", &Menu::get_widget_value)
      .def("set_text", &Menu::set_text)
      .def("set_text_raw", &Menu::set_text_raw)
      .def("get_text", &Menu::get_text)
      .def("set_font", &Menu::set_font)
      .def("get_font", &Menu::get_font)
      .def("set_image", &Menu::set_image)
      .def("set_image_flip", &Menu::set_image_flip)
      .def("activate_editor", &Menu::activate_editor)
      .def("unfocus_editor", &Menu::unfocus_editor)
      .def("check_editor_skip", &Menu::check_editor_skip)
      .def("get_editor_last_key", &Menu::get_editor_last_key);
}

// Lists, list boxes and scrollbars (list positions from 1).
void DefineListFunctions(MenuClass& menu) {
  // Only the three value functions go through the adapters above, which shift the position by one.
  // Binding &Menu::set_list_value directly would make a script's 1 reach the engine as 1 instead
  // of 0.
  menu.def("reset_list", &Menu::reset_list)
      .def("set_list_option", &Menu::set_list_option)
      .def("get_list_option_count", &Menu::get_list_option_count)
      .def("get_list_option", &Menu::get_list_option)
      .def("get_list_hover_option", &Menu::get_list_hover_option)
      .def("set_list_value", &set_list_value)
      .def("get_list_value", &get_list_value)
      .def("get_list_hover_value", &get_list_hover_value)
      .def("is_list_option_disabled", &Menu::is_list_option_disabled)
      .def("set_list_option_disabled", &Menu::set_list_option_disabled)
      .def("set_list_option_enabled", &Menu::set_list_option_enabled)
      .def("set_listbox_hover", &Menu::set_listbox_hover)
      .def("fit_listbox_width_to_entries", &Menu::fit_listbox_width_to_entries)
      .def("set_listbox_maxheight", &Menu::set_listbox_maxheight)
      .def("set_listbox_minheight", &Menu::set_listbox_minheight)
      .def("set_scrollbar_range", &Menu::set_scrollbar_range)
      .def("set_scrollbar_value", &Menu::set_scrollbar_value);
}

// Progress bars, then the text paging functions on the class.
void DefineProgressAndPaging(MenuClass& menu) {
  using namespace luabind;
  // Functions inside scope belong to the class and take no menu: a script calls Menu.get_page with
  // a dot, not with a colon on an instance.
  menu.def("set_progress_max", &Menu::set_progress_max)
      .def("get_progress_max", &Menu::get_progress_max)
      .def("set_progress", &Menu::set_progress)
      .def("get_progress", &Menu::get_progress)
      .def("set_progress_orientation", &Menu::set_progress_orientation)
      .def("get_progress_orientation", &Menu::get_progress_orientation)
      .def("set_progress_flipped", &Menu::set_progress_flipped)
      .def("get_progress_flipped", &Menu::get_progress_flipped)
      .def("set_progress_graphic_bar", &Menu::set_progress_graphic_bar)
      .def("set_progress_graphic_fill", &Menu::set_progress_graphic_fill)
      .scope[def("get_page", &get_page), def("get_num_pages", &get_num_pages)];
}

}  // namespace

void RegisterMenuScriptApi(lua_State* L) {
  using namespace luabind;
  using H = MenuHandlerBindings<Menu>;
  // The definitions are only gathered in this object and enter the Lua state when module(L) takes
  // it, so every Define call has to come before that.
  MenuClass menu("Menu");
  DefineLifeCycle(menu);
  DefineWidgetFunctions(menu);
  DefineListFunctions(menu);
  DefineProgressAndPaging(menu);
  // Each handler is registered with a default that calls Menu's own version non-virtually. A
  // virtual call there would come back to LuaMenu, which would look up the script member again and
  // never end.
  H::DefineForwardedByMenu(menu);
  H::DefineForwarded(menu);
  // Without a name, module registers into the globals. MessageStatus has no constructor, so
  // scripts can read its constants but not create one; the numbers are the same as those on Menu.
  module(L)[menu,
            class_<MessageStatusConstants>("MessageStatus")
                .enum_("constants")[value("MESSAGE_NOT_HANDLED", MESSAGE_NOT_HANDLED),
                                    value("MESSAGE_HANDLED", MESSAGE_HANDLED)],
            namespace_("MenuSystem")[def("GetFrontMenu", &GetFrontMenu),
                                     def("SetGamepadWidget", &SetGamepadWidget),
                                     def("GetGamepadWidget", &GetGamepadWidget),
                                     def("close_all_menus", &close_all_menus)]];
  RegisterKeys(L);
}
