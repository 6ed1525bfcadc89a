#pragma once
// The converter of every integer parameter and result that crosses the script
// boundary through luabind. A Lua number reaches an integer of the engine only when
// it fits: the fraction is cut toward zero, and NaN, the infinities and numbers
// beyond the target type's range are refused by the match, so the call is a script
// error (luabind's "No matching overload" raised into the calling script, which the
// host reports) and the bound function never runs with a wrapped value. Unsigned
// targets also take negative numbers down to minus half their range, read as the
// two's complement the 32-bit integer numbers of scripts always had there (-1 is
// the largest value).
//
// Every translation unit that uses luabind sees this header first (the build
// includes it ahead of each source that links luabind), so one integer signature
// never gets two converters in two places.
#include <boost/mpl/bool.hpp>
#include <luabind/detail/policy.hpp>
#include <type_traits>

#include "foundation/CheckedMath.h"

extern "C" {
#include <lua.h>
}

// The integer that a Lua number stands for in Target, or false when it stands for none.
template <class Target>
bool LuaNumberToInteger(lua_Number number, Target& out) {
  if (checked::TruncateToInteger(number, out)) return true;
  if constexpr (std::is_unsigned<Target>::value) {
    using Signed = typename std::make_signed<Target>::type;
    Signed negative;
    if (number < 0 && checked::TruncateToInteger(number, negative)) {
      out = static_cast<Target>(negative);
      return true;
    }
  }
  return false;
}

template <class Target>
struct LuaIntegerConverter : luabind::native_converter_base<Target> {
  static int compute_score(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return -1;
    Target value;
    return LuaNumberToInteger(lua_tonumber(L, index), value) ? 0 : -1;
  }
  // Only reached after a match; a refused number still converts without undefined
  // behaviour (held at the limits, NaN as 0) should a caller skip the match.
  Target from(lua_State* L, int index) {
    const lua_Number number = lua_tonumber(L, index);
    Target value;
    if (LuaNumberToInteger(number, value)) return value;
    return checked::FloatToInteger<Target>(number);
  }
  void to(lua_State* L, Target value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

#define VANTRELL_LUA_INTEGER_CONVERTER(type)                            \
  namespace luabind {                                                   \
  template <>                                                           \
  struct default_converter<type> : LuaIntegerConverter<type> {};        \
  template <>                                                           \
  struct default_converter<type const> : LuaIntegerConverter<type> {};  \
  template <>                                                           \
  struct default_converter<type const&> : LuaIntegerConverter<type> {}; \
  }

VANTRELL_LUA_INTEGER_CONVERTER(char)
VANTRELL_LUA_INTEGER_CONVERTER(signed char)
VANTRELL_LUA_INTEGER_CONVERTER(unsigned char)
VANTRELL_LUA_INTEGER_CONVERTER(short)
VANTRELL_LUA_INTEGER_CONVERTER(unsigned short)
VANTRELL_LUA_INTEGER_CONVERTER(int)
VANTRELL_LUA_INTEGER_CONVERTER(unsigned int)
VANTRELL_LUA_INTEGER_CONVERTER(long)
VANTRELL_LUA_INTEGER_CONVERTER(unsigned long)
VANTRELL_LUA_INTEGER_CONVERTER(long long)
VANTRELL_LUA_INTEGER_CONVERTER(unsigned long long)

#undef VANTRELL_LUA_INTEGER_CONVERTER
