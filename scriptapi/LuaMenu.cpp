#include "scriptapi/LuaMenu.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Debug.h"
#include "script/LuaHost.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"

LuaMenu::LuaMenu() : Menu() { m_selfRef.Release(); }

LuaMenu::~LuaMenu() { m_selfRef.Release(); }

bool LuaMenu::HasScript() const {
  return s_luaState != nullptr && !m_detached && luabind::detail::wrap_access::ref(*this).state();
}

bool LuaMenu::CheckSelf() const {
  if (!HasScript()) return false;
  LuaStackGuard guard(s_luaState);
  luabind::detail::wrap_access::ref(*this).get(s_luaState);
  return !lua_isnil(s_luaState, -1);
}

void LuaMenu::DetachFromScript() {
  // The state is still whole while the collector runs: both references can go now.
  m_selfRef.Release();
  static_cast<luabind::weak_ref&>(luabind::detail::wrap_access::ref(*this)) = luabind::weak_ref();
  m_detached = true;
}

void LuaMenu::TakeOwnershipFromLua(lua_State* L, Menu* menu) {
  auto* scripted = dynamic_cast<LuaMenu*>(menu);
  if (!L || !scripted || !scripted->HasScript()) return;
  LuaStackGuard guard(s_luaState);
  luabind::detail::wrap_access::ref(*scripted).get(s_luaState);
  if (lua_isnil(s_luaState, -1)) return;
  scripted->m_selfRef.SetFromStackTop();
  scripted->m_heldByDesktop = true;
}

void LuaMenu::ReturnOwnershipToLua(lua_State* L, Menu* menu) {
  auto* scripted = dynamic_cast<LuaMenu*>(menu);
  if (!scripted) {
    xAssertFailed("false", "couldnt transfer ownership to lua");
    return;
  }
  // After the state has gone the desktop keeps the menu.
  if (!L || !scripted->HasScript()) return;
  scripted->m_selfRef.Release();
  scripted->m_heldByDesktop = false;
}

std::string LuaMenu::AnimationHandlerName(const cString& animation) {
  // Letters a to z are the only ones the default locale changes.
  std::string name = animation.ToUTF8();
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return "OnAnim" + name;
}

// ---------------------------------------------------------------------------
// Handlers

#define VANTRELL_LUA_HANDLER(name, base, ...) \
  if (!HasScript()) return base;              \
  return CallLuaHandler<int32_t>(*this, name, __VA_ARGS__)

int32_t LuaMenu::OnDraw(int32_t time) {
  if (!CheckSelf()) {
    if (HasScript()) xAssertFailed("CheckSelf()", "Attempt to call OnDraw on a niled menu");
    return HasScript() ? MESSAGE_NOT_HANDLED : Menu::OnDraw(time);
  }
  return CallLuaHandler<int32_t>(*this, "OnDraw", time);
}

int32_t LuaMenu::OnTimer(int32_t time) {
  if (!CheckSelf()) {
    if (HasScript()) xAssertFailed("CheckSelf()", "Attempt to call OnTimer on a niled menu");
    return HasScript() ? MESSAGE_NOT_HANDLED : Menu::OnTimer(time);
  }
  return CallLuaHandler<int32_t>(*this, "OnTimer", time);
}

int32_t LuaMenu::OnKey(int32_t key) {
  // Scripts compare the key number: a typed Enter is 13 like its key code.
  VANTRELL_LUA_HANDLER("OnKey", Menu::OnKey(key), static_cast<int32_t>(xKeyNumber(key)));
}

int32_t LuaMenu::OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) {
  VANTRELL_LUA_HANDLER("OnMouseMove", Menu::OnMouseMove(id, x, y, plain), id, x, y, plain != 0);
}

int32_t LuaMenu::OnMouseEnter(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnMouseEnter", Menu::OnMouseEnter(id, x, y), id, x, y);
}

int32_t LuaMenu::OnMouseLeave(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnMouseLeave", Menu::OnMouseLeave(id, x, y), id, x, y);
}

int32_t LuaMenu::OnMouseDoubleClick(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnMouseDoubleClick", Menu::OnMouseDoubleClick(id, x, y), id, x, y);
}

int32_t LuaMenu::OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  VANTRELL_LUA_HANDLER("OnMouseLeftButton", Menu::OnMouseLeftButton(id, x, y, released), id, x, y,
                       released != 0);
}

int32_t LuaMenu::OnMouseRightButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  VANTRELL_LUA_HANDLER("OnMouseRightButton", Menu::OnMouseRightButton(id, x, y, released), id, x, y,
                       released != 0);
}

int32_t LuaMenu::OnMouseCenterButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  VANTRELL_LUA_HANDLER("OnMouseCenterButton", Menu::OnMouseCenterButton(id, x, y, released), id, x,
                       y, released != 0);
}

int32_t LuaMenu::OnMouseWheel(int32_t id, int32_t forward) {
  VANTRELL_LUA_HANDLER("OnMouseWheel", Menu::OnMouseWheel(id, forward), id, forward != 0);
}

int32_t LuaMenu::OnButton(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnButton", Menu::OnButton(id, x, y), id, x, y);
}

int32_t LuaMenu::OnButtonHelp(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnButtonHelp", Menu::OnButtonHelp(id, x, y), id, x, y);
}

int32_t LuaMenu::OnButtonAvailable(int32_t id, int32_t x, int32_t y, bool available) {
  VANTRELL_LUA_HANDLER("OnButtonAvailable", Menu::OnButtonAvailable(id, x, y, available), id, x, y,
                       available);
}

int32_t LuaMenu::OnEditor(int32_t id, const cString& text) {
  VANTRELL_LUA_HANDLER("OnEditor", Menu::OnEditor(id, text), id, text);
}

int32_t LuaMenu::OnListbox(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnListbox", Menu::OnListbox(id, value), id, value);
}

int32_t LuaMenu::OnListboxDoubleClick(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnListboxDoubleClick", Menu::OnListboxDoubleClick(id, value), id, value);
}

int32_t LuaMenu::OnScrollbar(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnScrollbar", Menu::OnScrollbar(id, value), id, value);
}

int32_t LuaMenu::OnDroplist(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnDroplist", Menu::OnDroplist(id, value), id, value);
}

int32_t LuaMenu::OnOpen() {
  if (!HasScript()) return Menu::OnOpen();
  TakeOwnershipFromLua(s_luaState, this);
  return CallLuaHandler<int32_t>(*this, "OnOpen");
}

int32_t LuaMenu::OnClose() {
  if (!HasScript()) return Menu::OnClose();
  const int32_t result = CallLuaHandler<int32_t>(*this, "OnClose");
  ReturnOwnershipToLua(s_luaState, this);
  return result;
}

void LuaMenu::OnRefresh() {
  if (!HasScript()) return Menu::OnRefresh();
  CallLuaMember(*this, "OnRefresh");
}

int32_t LuaMenu::OnLoseFocus() {
  if (!HasScript()) return Menu::OnLoseFocus();
  return CallLuaHandler<int32_t>(*this, "OnLoseFocus");
}

int32_t LuaMenu::OnGainFocus() {
  if (!HasScript()) return Menu::OnGainFocus();
  return CallLuaHandler<int32_t>(*this, "OnGainFocus");
}

int32_t LuaMenu::OnAnimationEvent(const cString& name, int32_t finished) {
  if (!HasScript()) return Menu::OnAnimationEvent(name, finished);
  if (!CheckSelf()) {
    xAssertFailed("CheckSelf()", "Attempt to call OnAnimationEvent on a niled menu");
    return 1;
  }
  lua_State* L = s_luaState;
  LuaStackGuard guard(L);
  luabind::detail::wrap_access::ref(*this).get(L);
  // The copy keeps the instance alive through a close that hands the menu back.
  luabind::object self(luabind::from_stack(L, -1));
  luabind::object handler = self[AnimationHandlerName(name)];
  Menu::OnAnimationEvent(name, finished);
  if (luabind::type(handler) == LUA_TFUNCTION) LuaFunctionCallback(handler, self, finished);
  return 1;
}

int32_t LuaMenu::OnGamepadButton(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadButton", Menu::OnGamepadButton(a, b, c), a, b, c);
}

int32_t LuaMenu::OnGamepadSlider(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadSlider", Menu::OnGamepadSlider(a, b, c), a, b, c);
}

int32_t LuaMenu::OnGamepadDPad(int32_t a, int32_t b, int32_t c, int32_t d) {
  VANTRELL_LUA_HANDLER("OnGamepadDPad", Menu::OnGamepadDPad(a, b, c, d), a, b, c, d);
}

int32_t LuaMenu::OnGamepadJoystick(int32_t a, int32_t b, int32_t c, int32_t d) {
  VANTRELL_LUA_HANDLER("OnGamepadJoystick", Menu::OnGamepadJoystick(a, b, c, d), a, b, c, d);
}

int32_t LuaMenu::OnGamepadMotion(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadMotion", Menu::OnGamepadMotion(a, b, c), a, b, c);
}

#undef VANTRELL_LUA_HANDLER

int16_t LuaMenu::Close() {
  if (!HasScript()) return Menu::Close();
  LuaSelfRef keepAlive;
  {
    LuaStackGuard guard(s_luaState);
    luabind::detail::wrap_access::ref(*this).get(s_luaState);
    if (!lua_isnil(s_luaState, -1)) keepAlive.SetFromStackTop();
  }
  const int16_t result = Menu::Close();
  // The instance may be collected from the next collection on; not during this call.
  return result;
}

LuaMenuHolder::~LuaMenuHolder() {
  if (!m_menu) return;
  auto* scripted = dynamic_cast<LuaMenu*>(m_menu);
  if (scripted && scripted->IsHeldByDesktop()) {
    // The state closes with the menu on the desktop: the desktop deletes it later.
    scripted->DetachFromScript();
    cDesktop::GetInstance()->AdoptMenu(scripted);
    return;
  }
  delete m_menu;
}
