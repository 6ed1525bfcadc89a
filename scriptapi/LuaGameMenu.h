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

#include "menus/IGameMenu.h"
#include "scriptapi/LuaMenuHandlers.h"

class LuaGameMenu : public LuaMenuHandlers<IGameMenu, LuaGameMenu> {
 public:
  LuaGameMenu();
  ~LuaGameMenu() override;

  // Besides the handlers of LuaMenuHandlers.
  int32_t OnDraw(int32_t time) override;
  int32_t OnTimer(int32_t time) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  int32_t OnAnimationEvent(const cString& name, int32_t finished) override;

 private:
  friend class LuaMenuHandlers<IGameMenu, LuaGameMenu>;

  // A script to call: the state is open and the menu has its instance.
  bool HasScript() const;

  LuaSelfRef m_selfRef;
};
