#pragma once
// The engine menu behind every menu whose class a script defines by deriving from the
// script class "Menu". Each handler calls the script member of the same name (the
// engine's behaviour when the script class leaves it out); the end of an animation
// calls the member "OnAnim" + the animation's name ("OnAnimOpen") after the menu's own
// behaviour.
//
// Ownership: a script-made menu belongs to its script instance, and the collector
// deletes it with the instance. While the menu is open the desktop holds it: the menu
// keeps its instance alive through a registry reference from OnOpen until after
// OnClose, so an open menu survives any collection even when no script variable refers
// to it. The script instance holds the menu through LuaMenuHolder, which deletes a menu
// only when the desktop does not hold it: when the state closes with a menu still open,
// the menu is handed to the desktop, which closes and deletes it at its own end. A menu
// whose state has gone calls no script and behaves as an engine menu.

#include "scriptapi/LuaMenuHandlers.h"
#include "ui/Menu.h"

struct lua_State;

class LuaMenu : public LuaMenuHandlers<Menu, LuaMenu> {
 public:
  LuaMenu();
  ~LuaMenu() override;

  // Besides the handlers of LuaMenuHandlers.
  int32_t OnDraw(int32_t time) override;
  int32_t OnTimer(int32_t time) override;
  // The handlers only a script "Menu" forwards (FORWARDED_BY_MENU in ui/MenuHandlers.def).
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, parameters, arguments, toScript, \
                              ...)                                                             \
  VANTRELL_LUA_MENU_##scripted(result, name, parameters, arguments, toScript)
#define VANTRELL_LUA_MENU_FORWARDED(...)
#define VANTRELL_LUA_MENU_FORWARDED_BY_MENU VANTRELL_FORWARDED_MENU_HANDLER
#define VANTRELL_LUA_MENU_FORWARDED_BY_EACH(...)
#include "scriptapi/ForwardedMenuHandler.h"
#undef VANTRELL_LUA_MENU_FORWARDED
#undef VANTRELL_LUA_MENU_FORWARDED_BY_MENU
#undef VANTRELL_LUA_MENU_FORWARDED_BY_EACH
  // Takes the menu from its script instance first (the desktop holds it now).
  int32_t OnOpen() override;
  // Hands the menu back to its script instance after the script's OnClose.
  int32_t OnClose() override;
  int32_t OnAnimationEvent(const cString& name, int32_t finished) override;
  // Keeps the script instance alive until the close has ended, also when nothing else
  // refers to it once OnClose has handed the menu back.
  int16_t Close() override;

  // The script instance reached through the back-reference is there.
  bool CheckSelf() const;
  bool IsHeldByDesktop() const { return m_heldByDesktop; }
  // The collector takes the instance while the desktop holds the menu (the state is
  // closing): the menu forgets its instance and belongs to the desktop from now on.
  void DetachFromScript();

  // The ownership hand-over; a menu without a script part reports "couldnt transfer
  // ownership to lua" on the way back and changes nothing.
  static void TakeOwnershipFromLua(lua_State* L, Menu* menu);
  static void ReturnOwnershipToLua(lua_State* L, Menu* menu);

  // The member an animation's end calls: "OnAnim" and the name with its first
  // character in upper case ("open" gives "OnAnimOpen").
  static std::string AnimationHandlerName(const cString& animation);

 private:
  friend class LuaMenuHandlers<Menu, LuaMenu>;

  // A script to call: the state is open and the menu has its instance.
  bool HasScript() const;

  LuaSelfRef m_selfRef;
  bool m_heldByDesktop = false;
  bool m_detached = false;
  // A draw found the menu's script object niled and said so.
  bool m_toldNiledDraw = false;
};

// How a script instance holds its LuaMenu (the class's held type): it deletes the menu
// when the instance goes, unless the desktop holds the menu, which then gets it. Copies
// pass the menu on, as luabind's constructor hands the pointer through.
class LuaMenuHolder {
 public:
  explicit LuaMenuHolder(Menu* menu = nullptr) : m_menu(menu) {}
  LuaMenuHolder(const LuaMenuHolder& other) : m_menu(other.m_menu) { other.m_menu = nullptr; }
  LuaMenuHolder& operator=(const LuaMenuHolder&) = delete;
  ~LuaMenuHolder();
  Menu* get() const { return m_menu; }

 private:
  mutable Menu* m_menu;
};

inline Menu* get_pointer(const LuaMenuHolder& holder) { return holder.get(); }

// How a menu reaches a script (MenuSystem.GetFrontMenu): a menu a script made as its own
// script instance; any other menu (the engine's: the loading screen, the stock menus)
// as a handle of the class "Menu" that reaches the menu through a WindowLink. Once the
// engine has destroyed that menu, a method called on the handle, or a function given it,
// raises a script error instead of reading the menu. Null gives nil.
luabind::object MenuForScript(lua_State* L, Menu* menu);
