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
