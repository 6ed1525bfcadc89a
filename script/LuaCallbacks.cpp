#include "script/LuaCallbacks.h"

void OpenLuabindOnState(lua_State* L) {
  luabind::open(L);
  luabind::set_pcall_callback(LuaTracebackHandler);
}

LuaSelfRef::LuaSelfRef(const LuaSelfRef& other) {
  if (other.IsSet() && s_luaState != nullptr) {
    other.Push();
    m_ref = luaL_ref(s_luaState, LUA_REGISTRYINDEX);
  }
}

LuaSelfRef& LuaSelfRef::operator=(const LuaSelfRef& other) {
  if (this == &other) return *this;
  Release();
  if (other.IsSet() && s_luaState != nullptr) {
    other.Push();
    m_ref = luaL_ref(s_luaState, LUA_REGISTRYINDEX);
  }
  return *this;
}

LuaSelfRef::~LuaSelfRef() { Release(); }

void LuaSelfRef::SetFromStackTop() {
  Release();
  lua_pushvalue(s_luaState, -1);
  m_ref = luaL_ref(s_luaState, LUA_REGISTRYINDEX);
}

void LuaSelfRef::Release() {
  if (m_ref != kNoReference && s_luaState != nullptr)
    luaL_unref(s_luaState, LUA_REGISTRYINDEX, m_ref);
  m_ref = kNoReference;
}

void LuaSelfRef::Push() const {
  if (m_ref == kNoReference || s_luaState == nullptr) {
    if (s_luaState != nullptr) lua_pushnil(s_luaState);
    return;
  }
  lua_rawgeti(s_luaState, LUA_REGISTRYINDEX, m_ref);
}

void HoldScriptInstance(LuaSelfRef& selfRef, const luabind::wrap_base& self, bool hold) {
  if (!hold) {
    selfRef.Release();
    return;
  }
  // The reference lives in the main state, whatever state made the instance.
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(self);
  if (!wrapped.state() || !s_luaState) return;
  LuaStackGuard guard(s_luaState);
  wrapped.get(s_luaState);
  if (!lua_isnil(s_luaState, -1)) selfRef.SetFromStackTop();
}

void CallLuaMember(const luabind::wrap_base& self, const char* name) {
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(self);
  lua_State* L = wrapped.state();
  // After the state has closed there is no script left to call.
  if (!L || !s_luaState) return;
  const int top = lua_gettop(L);
  wrapped.get(L);
  if (lua_isnil(L, -1)) {
    lua_settop(L, top);
    return;
  }
  // The script object stays alive for the whole call.
  const int keepAlive = luaL_ref(L, LUA_REGISTRYINDEX);
  try {
    // A void call would run in the destructor of luabind's proxy, where an
    // error cannot be caught; asking for the (ignored) result runs it here.
    luabind::object ignored = self.call<luabind::object>(name);
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, name);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, name);
  } catch (const std::exception& failure) {
    LuaHost::ReportError(cString("When calling function ") + cString(name) + cString("\n") +
                         cString(failure.what()));
  }
  lua_settop(L, top);
  luaL_unref(L, LUA_REGISTRYINDEX, keepAlive);
}
