// Script family: random character names: the table Names with GetNameFromSet (set 1 the
// female names, any other number the standard ones); the built-in name when the name
// file is missing or unusable.
#include <luabind/luabind.hpp>

#include "foundation/NameGenerator.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

cString NameFromSet(int set) { return GetNameFromSet(set); }

}  // namespace

void RegisterNamesScriptApi(lua_State* L) {
  using namespace luabind;
  module(L, "Names")[def("GetNameFromSet", &NameFromSet)];
}
