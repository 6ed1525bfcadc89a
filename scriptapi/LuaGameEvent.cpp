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

void LuaGameEvent::OnSharedChanged(bool shared) { HoldScriptInstance(m_selfRef, *this, shared); }
