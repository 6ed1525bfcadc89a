#include "scriptapi/LuaMenu.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Debug.h"
#include "script/LuaHost.h"
#include "ui/Desktop.h"

LuaMenu::LuaMenu() { m_selfRef.Release(); }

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

int32_t LuaMenu::OnDraw(int32_t time) {
  if (!CheckSelf()) {
    if (HasScript()) xAssertFailed("CheckSelf()", "Attempt to call OnDraw on a niled menu");
    return HasScript() ? MESSAGE_NOT_HANDLED : Menu::OnDraw(time);
  }
  LuaFrameCallbackScope frame;
  return CallLuaHandler<int32_t>(*this, "OnDraw", time);
}

int32_t LuaMenu::OnTimer(int32_t time) {
  if (!CheckSelf()) {
    if (HasScript()) xAssertFailed("CheckSelf()", "Attempt to call OnTimer on a niled menu");
    return HasScript() ? MESSAGE_NOT_HANDLED : Menu::OnTimer(time);
  }
  LuaFrameCallbackScope frame;
  return CallLuaHandler<int32_t>(*this, "OnTimer", time);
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
