#include "scriptapi/LuaAttributeDescriptions.h"

extern "C" {
#include <lua.h>
}

#include <boost/optional.hpp>
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "script/LuaCall.h"

AttributeDescriptionList* ReadScriptAttributeDescriptions(lua_State* L,
                                                          const luabind::wrap_base& self) {
  if (!L) return nullptr;
  LuaStackGuard guard(L);
  luabind::detail::wrap_access::ref(self).get(L);
  luabind::object instance(luabind::from_stack(L, -1));
  if (luabind::type(instance) == LUA_TNIL) return nullptr;
  luabind::object AttributeDescriptionsTable = instance["AttributeDescriptions"];
  ASSERT(luabind::type(AttributeDescriptionsTable) != LUA_TNIL,
         "Lua Class does not have AttributeDescriptions table");
  if (luabind::type(AttributeDescriptionsTable) == LUA_TNIL) return nullptr;
  boost::optional<AttributeDescriptionList*> list =
      luabind::object_cast_nothrow<AttributeDescriptionList*>(AttributeDescriptionsTable);
  ASSERT(list, "AttributeDescriptions is not an AttributeDescriptionList");
  return list ? *list : nullptr;
}
