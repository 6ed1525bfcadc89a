#pragma once
// What the benchmarks that run a script share: the game's Lua host with the drawing
// family registered and the benchmark's script run.

#include <cstddef>
#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/MemoryArenas.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace bench {

inline void* LuaAllocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize,
                         const char* kind) {
  return xLuaAlloc(userData, block, oldSize, newSize, kind);
}

// The host's state after the script ran; null, and the error on stderr, when it failed.
inline lua_State* OpenScriptHost(const char* script) {
  LuaHost::SetAllocator(&LuaAllocate);
  LuaHost::GetInstance();
  lua_State* L = s_luaState;
  OpenLuabindOnState(L);
  RegisterGraphicsScriptApi(L);
  if (luaL_dostring(L, script) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return nullptr;
  }
  return L;
}

}  // namespace bench
