#pragma once
// Running Lua chunks in tests: one that must run (its error fails the test) and one that
// must fail (its error text); and the helper that hands the engine values from inside a
// coroutine that is gone by the time the engine uses them.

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

// Defines the Lua global in_collected_coroutine(f, ...): calls f with the arguments inside
// a coroutine (an error in it is raised again), lets the coroutine go and collects the
// garbage; answers whether the coroutine's thread has been freed. What f handed the engine
// then outlives the thread it was read from.
inline void DefineCollectedCoroutine(lua_State* L) {
  Run(L, R"(
    function in_collected_coroutine(f, ...)
      local args, count = {...}, select('#', ...)
      local threads = setmetatable({}, {__mode = 'k'})
      local co = coroutine.create(function() f(unpack(args, 1, count)) end)
      threads[co] = true
      local ok, message = coroutine.resume(co)
      co = nil
      if not ok then error(message, 2) end
      for _ = 1, 4 do collectgarbage('collect') end
      return next(threads) == nil
    end
  )");
}

}  // namespace luatest
