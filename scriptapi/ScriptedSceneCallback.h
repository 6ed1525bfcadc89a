#pragma once
// The completion callback of the scene and cut-scene openers: a Lua function, kept as a
// LuaRef and called with one boolean through LuaFunctionCallback (errors inside it are
// reported and end nothing), or nil for none. Any other value is a script error
// raised before the opener changes anything.

#include <boost/function.hpp>
#include <luabind/luabind.hpp>
#include <stdexcept>
#include <string>

#include "script/LuaCallbacks.h"

inline boost::function<void(bool)> MakeSceneCallback(const luabind::object& function,
                                                     const char* opener) {
  if (!function.is_valid() || luabind::type(function) == LUA_TNIL)
    return boost::function<void(bool)>();
  if (luabind::type(function) != LUA_TFUNCTION)
    throw std::runtime_error(std::string(opener) + ": the callback must be a function or nil");
  return [kept = LuaRef(function)](bool value) { LuaFunctionCallback(kept, value); };
}
