#include "scriptapi/LuaGameEvent.h"

#include <stdexcept>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <boost/optional.hpp>

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "script/LuaCall.h"
#include "script/LuaErrors.h"
#include "script/LuaHost.h"

void CallLuaMember(const luabind::wrap_base& self, const char* name) {
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(self);
  lua_State* L = wrapped.state();
  if (!L) return;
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
  } catch (const std::runtime_error& failure) {
    LuaHost::ReportError(cString("When calling function ") + cString(name) + cString("\n") +
                         cString(failure.what()));
  }
  lua_settop(L, top);
  luaL_unref(L, LUA_REGISTRYINDEX, keepAlive);
}

LuaGameEvent::LuaGameEvent(const cString& name) : GameEvent(name) {}

LuaGameEvent::LuaGameEvent(const std::string& name) : GameEvent(cString(name)) {}

LuaGameEvent::~LuaGameEvent() { m_selfRef.Release(); }

AttributeDescriptionList* LuaGameEvent::GetAttributeDescriptionList() {
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(*this);
  lua_State* L = wrapped.state();
  if (!L) return nullptr;
  LuaStackGuard guard(L);
  wrapped.get(L);
  luabind::object self(luabind::from_stack(L, -1));
  if (luabind::type(self) == LUA_TNIL) return nullptr;
  luabind::object AttributeDescriptionsTable = self["AttributeDescriptions"];
  ASSERT(luabind::type(AttributeDescriptionsTable) != LUA_TNIL,
         "Lua Class does not have AttributeDescriptions table");
  if (luabind::type(AttributeDescriptionsTable) == LUA_TNIL) return nullptr;
  boost::optional<AttributeDescriptionList*> list =
      luabind::object_cast_nothrow<AttributeDescriptionList*>(AttributeDescriptionsTable);
  ASSERT(list, "AttributeDescriptions is not an AttributeDescriptionList");
  return list ? *list : nullptr;
}

void LuaGameEvent::do_OnSend() { CallLuaMember(*this, "do_OnSend"); }

void LuaGameEvent::do_OnReceive() { CallLuaMember(*this, "do_OnReceive"); }

void LuaGameEvent::do_PostMutate() { CallLuaMember(*this, "do_PostMutate"); }

void LuaGameEvent::default_do_OnSend(GameEvent* self) { self->GameEvent::do_OnSend(); }

void LuaGameEvent::default_do_OnReceive(GameEvent* self) { self->GameEvent::do_OnReceive(); }

void LuaGameEvent::default_do_PostMutate(GameEvent* self) { self->GameEvent::do_PostMutate(); }

void LuaGameEvent::OnSharedChanged(bool shared) {
  if (!shared) {
    m_selfRef.Release();
    return;
  }
  // The reference lives in the main state, whatever state made the instance.
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(*this);
  if (!wrapped.state() || !s_luaState) return;
  LuaStackGuard guard(s_luaState);
  wrapped.get(s_luaState);
  if (!lua_isnil(s_luaState, -1)) m_selfRef.SetFromStackTop();
}
