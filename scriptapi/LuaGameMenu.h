#pragma once
// The engine world menu behind every world screen whose class a script defines by
// deriving from the script class "cGameMenu". Each forwarded handler calls the script
// member of the same name (the world menu's behaviour when the script class leaves it
// out); the end of an animation calls the member "OnAnim" + the animation's name after
// the menu's own behaviour. OnMouseDoubleClick, OnMouseCenterButton and OnMouseWheel are
// not forwarded: a world menu always runs the engine's behaviour for them.
//
// Ownership: the script instance owns its world menu for the menu's whole life; opening
// and closing hand nothing over, so a script keeps a reference to an instance for as long
// as it is on the desktop. The collector deletes the menu with its instance (an open one
// leaves the desktop first), taking the world object tree with it while the object
// manager still exists. A menu whose state has gone calls no script.

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "menus/IGameMenu.h"
#include "script/LuaCallbacks.h"

class LuaGameMenu : public IGameMenu, public luabind::wrap_base {
 public:
  LuaGameMenu();
  ~LuaGameMenu() override;

  int32_t OnDraw(int32_t time) override;
  int32_t OnTimer(int32_t time) override;
  int32_t OnKey(int32_t key) override;
  int32_t OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) override;
  int32_t OnMouseEnter(int32_t id, int32_t x, int32_t y) override;
  int32_t OnMouseLeave(int32_t id, int32_t x, int32_t y) override;
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) override;
  int32_t OnMouseRightButton(int32_t id, int32_t x, int32_t y, int32_t released) override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;
  int32_t OnButtonHelp(int32_t id, int32_t x, int32_t y) override;
  int32_t OnButtonAvailable(int32_t id, int32_t x, int32_t y, bool available) override;
  int32_t OnEditor(int32_t id, const cString& text) override;
  int32_t OnListbox(int32_t id, int32_t value) override;
  int32_t OnListboxDoubleClick(int32_t id, int32_t value) override;
  int32_t OnScrollbar(int32_t id, int32_t value) override;
  int32_t OnDroplist(int32_t id, int32_t value) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  void OnRefresh() override;
  int32_t OnLoseFocus() override;
  int32_t OnGainFocus() override;
  int32_t OnAnimationEvent(const cString& name, int32_t finished) override;
  int32_t OnGamepadButton(int32_t a, int32_t b, int32_t c) override;
  int32_t OnGamepadSlider(int32_t a, int32_t b, int32_t c) override;
  int32_t OnGamepadDPad(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int32_t OnGamepadJoystick(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int32_t OnGamepadMotion(int32_t a, int32_t b, int32_t c) override;

 private:
  // A script to call: the state is open and the menu has its instance.
  bool HasScript() const;

  LuaSelfRef m_selfRef;
};
