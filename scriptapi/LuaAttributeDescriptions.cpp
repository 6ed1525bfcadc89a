#include "scriptapi/LuaAttributeDescriptions.h"

extern "C" {
#include <lua.h>
}

#include <boost/optional.hpp>
#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "script/LuaCall.h"

AttributeDescriptionListPtr ReadScriptAttributeDescriptions(lua_State* L,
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
  boost::optional<AttributeDescriptionListPtr> list =
      luabind::object_cast_nothrow<AttributeDescriptionListPtr>(AttributeDescriptionsTable);
  // Every list a script reaches is held by a shared reference of its own; a reference the
  // binding would make up instead keeps a Lua value, which must not outlive the state.
  if (list && boost::get_deleter<luabind::detail::shared_ptr_deleter>(*list)) list.reset();
  ASSERT(list && *list, "AttributeDescriptions is not an AttributeDescriptionList");
  return list ? *list : nullptr;
}
