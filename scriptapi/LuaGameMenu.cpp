/*
 * Passes world menu callbacks to the script instance, with the engine menu's behaviour as the
 * fallback handed to Forward. Animation events take their own path, because there the engine's
 * behaviour runs in every case and the script handler follows it.
 */
#include "scriptapi/LuaGameMenu.h"

extern "C" {
#include <lua.h>
}

#include "script/LuaHost.h"
#include "scriptapi/LuaMenu.h"

LuaGameMenu::LuaGameMenu() { m_selfRef.Release(); }

LuaGameMenu::~LuaGameMenu() { m_selfRef.Release(); }

// The global state is tested first, so after it has closed the answer is false without consulting
// the wrapper.
bool LuaGameMenu::HasScript() const {
  return s_luaState != nullptr && luabind::detail::wrap_access::ref(*this).state();
}

int32_t LuaGameMenu::OnDraw(int32_t time) {
  LuaFrameCallbackScope frame;
  return Forward(
      "OnDraw", [&] { return IGameMenu::OnDraw(time); }, time);
}

int32_t LuaGameMenu::OnTimer(int32_t time) {
  LuaFrameCallbackScope frame;
  return Forward(
      "OnTimer", [&] { return IGameMenu::OnTimer(time); }, time);
}

int32_t LuaGameMenu::OnOpen() {
  return Forward("OnOpen", [&] { return IGameMenu::OnOpen(); });
}

int32_t LuaGameMenu::OnClose() {
  return Forward("OnClose", [&] { return IGameMenu::OnClose(); });
}

int32_t LuaGameMenu::OnAnimationEvent(const cString& name, int32_t finished) {
  if (!HasScript()) return IGameMenu::OnAnimationEvent(name, finished);
  lua_State* L = s_luaState;
  LuaStackGuard guard(L);
  luabind::detail::wrap_access::ref(*this).get(L);
  if (lua_isnil(L, -1)) return IGameMenu::OnAnimationEvent(name, finished);
  // The copy keeps the instance alive while the handler runs.
  luabind::object self(luabind::from_stack(L, -1));
  // The handler is fetched before the engine's behaviour runs, so a field replaced during that
  // step takes effect from the next event.
  luabind::object handler = self[LuaMenu::AnimationHandlerName(name)];
  IGameMenu::OnAnimationEvent(name, finished);
  if (luabind::type(handler) == LUA_TFUNCTION) LuaFunctionCallback(handler, self, finished);
  return 1;
}
