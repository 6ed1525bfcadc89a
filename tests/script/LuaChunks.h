#pragma once
// Running Lua chunks in tests: one that must run (its error fails the test) and one that
// must fail (its error text).

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace luatest {

inline void Run(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) != 0) {
    ADD_FAILURE() << "Lua error: " << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
}

inline std::string Fail(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) == 0) {
    ADD_FAILURE() << "no error from: " << code;
    return std::string();
  }
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

}  // namespace luatest
