#pragma once
// Lua on the widget stage: the allocation function the stage tests give the Lua host, the
// host opened on it, and chunks run or evaluated with their error text handed back.

#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"

namespace stagelua {

inline void* Allocate(void*, void* block, std::size_t, std::size_t size, const char*) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

// Makes the Lua host on Allocate, without the debugger, and opens luabind on its state;
// the state, or null when the host made none (the caller asserts).
inline lua_State* OpenHost() {
  LuaHost::SetAllocator(&Allocate);
  LuaHost::SetDebuggerRequested(false);
  LuaHost::GetInstance();
  if (s_luaState != nullptr) OpenLuabindOnState(s_luaState);
  return s_luaState;
}

// Runs a chunk; the error text, or empty.
inline std::string Run(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) == 0) return std::string();
  std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return error;
}

// The value of an expression through tostring; "?" when it is no text. A failing chunk
// leaves its error text.
inline std::string Eval(lua_State* L, const std::string& expression) {
  const std::string error = Run(L, "__result = tostring(" + expression + ")");
  if (!error.empty()) return error;
  lua_getglobal(L, "__result");
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return text;
}

}  // namespace stagelua
