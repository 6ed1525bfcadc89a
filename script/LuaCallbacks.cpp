#include "script/LuaCallbacks.h"

#include <stdexcept>

#include <luabind/exception_handler.hpp>

namespace {

// An engine function's exception reaches the script as its own words: luabind would put
// the C++ class name before them ("std::logic_error: '...'"), which says nothing to a
// script's writer.
void PushWhat(lua_State* L, const std::exception& failure) { lua_pushstring(L, failure.what()); }

}  // namespace

void OpenLuabindOnState(lua_State* L) {
  luabind::open(L);
  luabind::set_pcall_callback(LuaTracebackHandler);
  // The handlers are the process's, registered once.
  static const bool registered = [] {
    luabind::register_exception_handler<std::logic_error>(&PushWhat);
    luabind::register_exception_handler<std::runtime_error>(&PushWhat);
    return true;
  }();
  (void)registered;
}

LuaSelfRef::LuaSelfRef(const LuaSelfRef& other) { *this = other; }

LuaSelfRef& LuaSelfRef::operator=(const LuaSelfRef& other) {
  if (this == &other) return *this;
  Release();
  // A reference of its own, not a share of the other's.
  if (other.IsSet() && other.m_value.Push()) {
    m_value = LuaRef::FromStack(s_luaState, -1);
    lua_pop(s_luaState, 1);
  }
  return *this;
}

void LuaSelfRef::SetFromStackTop() {
  Release();
  if (s_luaState != nullptr) m_value = LuaRef::FromStack(s_luaState, -1);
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
