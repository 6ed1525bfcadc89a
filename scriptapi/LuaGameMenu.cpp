#include "scriptapi/LuaGameMenu.h"

extern "C" {
#include <lua.h>
}

#include "script/LuaHost.h"
#include "scriptapi/LuaMenu.h"
#include "ui/KeyTranslation.h"

LuaGameMenu::LuaGameMenu() : IGameMenu() { m_selfRef.Release(); }

LuaGameMenu::~LuaGameMenu() { m_selfRef.Release(); }

bool LuaGameMenu::HasScript() const {
  return s_luaState != nullptr && luabind::detail::wrap_access::ref(*this).state();
}

#define VANTRELL_LUA_HANDLER(name, base, ...) \
  if (!HasScript()) return base;              \
  return CallLuaHandler<int32_t>(*this, name, __VA_ARGS__)

int32_t LuaGameMenu::OnDraw(int32_t time) {
  VANTRELL_LUA_HANDLER("OnDraw", IGameMenu::OnDraw(time), time);
}

int32_t LuaGameMenu::OnTimer(int32_t time) {
  VANTRELL_LUA_HANDLER("OnTimer", IGameMenu::OnTimer(time), time);
}

int32_t LuaGameMenu::OnKey(int32_t key) {
  VANTRELL_LUA_HANDLER("OnKey", IGameMenu::OnKey(key), static_cast<int32_t>(xKeyNumber(key)));
}

int32_t LuaGameMenu::OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) {
  VANTRELL_LUA_HANDLER("OnMouseMove", IGameMenu::OnMouseMove(id, x, y, plain), id, x, y,
                       plain != 0);
}

int32_t LuaGameMenu::OnMouseEnter(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnMouseEnter", IGameMenu::OnMouseEnter(id, x, y), id, x, y);
}

int32_t LuaGameMenu::OnMouseLeave(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnMouseLeave", IGameMenu::OnMouseLeave(id, x, y), id, x, y);
}

int32_t LuaGameMenu::OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  VANTRELL_LUA_HANDLER("OnMouseLeftButton", IGameMenu::OnMouseLeftButton(id, x, y, released), id, x,
                       y, released != 0);
}

int32_t LuaGameMenu::OnMouseRightButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  VANTRELL_LUA_HANDLER("OnMouseRightButton", IGameMenu::OnMouseRightButton(id, x, y, released), id,
                       x, y, released != 0);
}

int32_t LuaGameMenu::OnButton(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnButton", IGameMenu::OnButton(id, x, y), id, x, y);
}

int32_t LuaGameMenu::OnButtonHelp(int32_t id, int32_t x, int32_t y) {
  VANTRELL_LUA_HANDLER("OnButtonHelp", IGameMenu::OnButtonHelp(id, x, y), id, x, y);
}

int32_t LuaGameMenu::OnButtonAvailable(int32_t id, int32_t x, int32_t y, bool available) {
  VANTRELL_LUA_HANDLER("OnButtonAvailable", IGameMenu::OnButtonAvailable(id, x, y, available), id,
                       x, y, available);
}

int32_t LuaGameMenu::OnEditor(int32_t id, const cString& text) {
  VANTRELL_LUA_HANDLER("OnEditor", IGameMenu::OnEditor(id, text), id, text);
}

int32_t LuaGameMenu::OnListbox(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnListbox", IGameMenu::OnListbox(id, value), id, value);
}

int32_t LuaGameMenu::OnListboxDoubleClick(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnListboxDoubleClick", IGameMenu::OnListboxDoubleClick(id, value), id,
                       value);
}

int32_t LuaGameMenu::OnScrollbar(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnScrollbar", IGameMenu::OnScrollbar(id, value), id, value);
}

int32_t LuaGameMenu::OnDroplist(int32_t id, int32_t value) {
  VANTRELL_LUA_HANDLER("OnDroplist", IGameMenu::OnDroplist(id, value), id, value);
}

int32_t LuaGameMenu::OnOpen() {
  if (!HasScript()) return IGameMenu::OnOpen();
  return CallLuaHandler<int32_t>(*this, "OnOpen");
}

int32_t LuaGameMenu::OnClose() {
  if (!HasScript()) return IGameMenu::OnClose();
  return CallLuaHandler<int32_t>(*this, "OnClose");
}

void LuaGameMenu::OnRefresh() {
  if (!HasScript()) return IGameMenu::OnRefresh();
  CallLuaMember(*this, "OnRefresh");
}

int32_t LuaGameMenu::OnLoseFocus() {
  if (!HasScript()) return IGameMenu::OnLoseFocus();
  return CallLuaHandler<int32_t>(*this, "OnLoseFocus");
}

int32_t LuaGameMenu::OnGainFocus() {
  if (!HasScript()) return IGameMenu::OnGainFocus();
  return CallLuaHandler<int32_t>(*this, "OnGainFocus");
}

int32_t LuaGameMenu::OnAnimationEvent(const cString& name, int32_t finished) {
  if (!HasScript()) return IGameMenu::OnAnimationEvent(name, finished);
  lua_State* L = s_luaState;
  LuaStackGuard guard(L);
  luabind::detail::wrap_access::ref(*this).get(L);
  if (lua_isnil(L, -1)) return IGameMenu::OnAnimationEvent(name, finished);
  // The copy keeps the instance alive while the handler runs.
  luabind::object self(luabind::from_stack(L, -1));
  luabind::object handler = self[LuaMenu::AnimationHandlerName(name)];
  IGameMenu::OnAnimationEvent(name, finished);
  if (luabind::type(handler) == LUA_TFUNCTION) LuaFunctionCallback(handler, self, finished);
  return 1;
}

int32_t LuaGameMenu::OnGamepadButton(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadButton", IGameMenu::OnGamepadButton(a, b, c), a, b, c);
}

int32_t LuaGameMenu::OnGamepadSlider(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadSlider", IGameMenu::OnGamepadSlider(a, b, c), a, b, c);
}

int32_t LuaGameMenu::OnGamepadDPad(int32_t a, int32_t b, int32_t c, int32_t d) {
  VANTRELL_LUA_HANDLER("OnGamepadDPad", IGameMenu::OnGamepadDPad(a, b, c, d), a, b, c, d);
}

int32_t LuaGameMenu::OnGamepadJoystick(int32_t a, int32_t b, int32_t c, int32_t d) {
  VANTRELL_LUA_HANDLER("OnGamepadJoystick", IGameMenu::OnGamepadJoystick(a, b, c, d), a, b, c, d);
}

int32_t LuaGameMenu::OnGamepadMotion(int32_t a, int32_t b, int32_t c) {
  VANTRELL_LUA_HANDLER("OnGamepadMotion", IGameMenu::OnGamepadMotion(a, b, c), a, b, c);
}

#undef VANTRELL_LUA_HANDLER
