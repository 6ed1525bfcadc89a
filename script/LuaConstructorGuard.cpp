/*
 * Puts a checking closure in front of the "__init" function in both tables of each bound C++
 * class. GuardTable keeps the old function and the class as upvalues; on a call the closure checks
 * its first argument against that class, then forwards all arguments and results.
 */
#include "script/LuaConstructorGuard.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/inheritance.hpp>
#include <luabind/detail/object_rep.hpp>

#include <vector>

namespace {

using luabind::detail::class_rep;
using luabind::detail::object_rep;

// Whether the class is the base or one of the classes it derives from.
bool DerivesFrom(const class_rep* derived, const class_rep* base) {
  std::vector<const class_rep*> walk{derived};
  for (size_t at = 0; at < walk.size(); ++at) {
    if (walk[at] == base) return true;
    for (const class_rep* next : walk[at]->bases()) walk.push_back(next);
  }
  return false;
}

// Upvalues: the class's own constructor, and the class.
int GuardedConstructor(lua_State* L) {
  const class_rep* crep = static_cast<const class_rep*>(lua_touserdata(L, lua_upvalueindex(2)));
  const char* name = crep->name() ? crep->name() : "?";
  object_rep* self =
      lua_type(L, 1) == LUA_TUSERDATA ? luabind::detail::get_instance(L, 1) : nullptr;
  if (!self || !DerivesFrom(self->crep(), crep))
    return luaL_error(L, "%s.__init: the first argument is not an instance of %s", name, name);
  const luabind::detail::class_id id = crep->classes().get(crep->type());
  // The pointer is null until a constructor has run for this object, so a second __init on it
  // stops here.
  if (self->get_instance(id).first != nullptr)
    return luaL_error(L, "%s.__init: the instance is already constructed", name);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  // With two arguments the stack now holds three values, so 3 - 1 = 2 are passed on.
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Replaces the "__init" of the table at the top of the stack by the guard.
void GuardTable(lua_State* L, class_rep* crep) {
  lua_getfield(L, -1, "__init");
  // A second run finds the guard itself here and leaves it, so guards do not nest; a missing
  // __init is nil and is left too.
  if (!lua_isfunction(L, -1) || lua_tocfunction(L, -1) == &GuardedConstructor) {
    lua_pop(L, 1);
    return;
  }
  // Lua holds only the bare pointer, so the class must outlive the closure.
  lua_pushlightuserdata(L, crep);
  lua_pushcclosure(L, &GuardedConstructor, 2);
  lua_setfield(L, -2, "__init");
}

}  // namespace

void GuardScriptConstructors(lua_State* L) {
  for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
    class_rep* crep = entry.second;
    if (crep->get_class_type() != class_rep::cpp_class) continue;
    crep->get_table(L);
    GuardTable(L, crep);
    lua_pop(L, 1);
    crep->get_default_table(L);
    GuardTable(L, crep);
    lua_pop(L, 1);
  }
}
