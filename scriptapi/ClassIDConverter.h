#pragma once
// The luabind converter of class codes: scripts pass a ClassID as a number or
// as a four-character string and receive it as a number. A numeric string
// counts as a number ("1234" is the code 1234). Header-only: the Lua host's
// converters meet the game's class codes here, in the script API.
extern "C" {
#include <lua.h>
}

#include <luabind/detail/policy.hpp>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "game/ClassID.h"

struct ClassIDConverter : luabind::native_converter_base<ClassID> {
  static int compute_score(lua_State* L, int index) {
    int type = lua_type(L, index);
    return type == LUA_TNUMBER || type == LUA_TSTRING ? 0 : -1;
  }

  ClassID from(lua_State* L, int index) {
    ClassID code;
    if (lua_isnumber(L, index)) {
      double value = lua_tonumber(L, index);
      // The code is an unsigned 32-bit value; out-of-range numbers wrap.
      if (value > -9.0e18 && value < 9.0e18)
        code.SetValue(static_cast<std::uint32_t>(checked::FloatToInt64(value)));
    } else if (lua_type(L, index) == LUA_TSTRING) {
      code = ClassID(lua_tostring(L, index));
    } else {
      ASSERT(false, "bad ClassID");
    }
    return code;
  }

  void to(lua_State* L, const ClassID& code) {
    lua_pushnumber(L, static_cast<lua_Number>(code.GetValue()));
  }
};

namespace luabind {
template <>
struct default_converter<ClassID> : ClassIDConverter {};
template <>
struct default_converter<ClassID const> : ClassIDConverter {};
template <>
struct default_converter<ClassID const&> : ClassIDConverter {};
}  // namespace luabind
