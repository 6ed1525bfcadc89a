#include "scriptapi/LuaMenu.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/detail/instance_holder.hpp>
#include <luabind/detail/make_instance.hpp>
#include <luabind/detail/object_rep.hpp>

#include "foundation/Debug.h"
#include "script/LuaHost.h"
#include "ui/Desktop.h"
#include "ui/WindowLink.h"

namespace {

// The holder of a script handle to a menu the engine owns: it answers the menu while it
// exists and no object once it has gone, so that the binding matches no method or
// parameter to the handle then (a script error) instead of handing out the freed menu.
class MenuLinkHolder : public luabind::detail::instance_holder {
 public:
  MenuLinkHolder(Menu* menu, luabind::detail::class_id dynamicId, void* dynamicPointer)
      : instance_holder(false),
        m_menu(menu),
        m_dynamicId(dynamicId),
        m_dynamicPointer(dynamicPointer) {}

  std::pair<void*, int> get(const luabind::detail::cast_graph& casts,
                            luabind::detail::class_id target) const override {
    Menu* menu = m_menu.Get();
    if (!menu) return {nullptr, -1};
    return casts.cast(menu, luabind::detail::registered_class<Menu>::id, target, m_dynamicId,
                      m_dynamicPointer);
  }

  // Scripts never own such a menu.
  void release() override {}

 private:
  WindowLink<Menu> m_menu;
  luabind::detail::class_id m_dynamicId;
  // The menu as its most derived class, read only while m_menu answers it.
  void* m_dynamicPointer;
};

}  // namespace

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
    // Said once for the menu: its draws come every frame.
    if (HasScript() && xFirstTelling(m_toldNiledDraw))
      xAssertFailed("CheckSelf()", "Attempt to call OnDraw on a niled menu");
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

luabind::object MenuForScript(lua_State* L, Menu* menu) {
  if (!L || !menu) return luabind::object();
  LuaStackGuard guard(L);
  // A script's own menu is its script instance.
  if (luabind::get_back_reference(L, menu)) return luabind::object(luabind::from_stack(L, -1));
  const std::pair<luabind::detail::class_id, void*> dynamic =
      luabind::detail::get_dynamic_class(L, menu);
  luabind::detail::class_rep* cls = luabind::detail::get_pointee_class(L, menu, dynamic.first);
  if (!cls) return luabind::object();
  luabind::detail::object_rep* instance = luabind::detail::push_new_instance(L, cls);
  void* storage = instance->allocate(sizeof(MenuLinkHolder));
  instance->set_instance(new (storage) MenuLinkHolder(menu, dynamic.first, dynamic.second));
  return luabind::object(luabind::from_stack(L, -1));
}
