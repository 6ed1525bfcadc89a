#pragma once
// The hubs that put the whole script API into the one Lua state at start-up,
// each calling its families' registration functions in a fixed order. The
// start-up runs them on a fresh state with luabind open and LuaTracebackHandler
// as luabind's error handler: the debug hub and the engine hub before
// "Assets/Scripts/Startup.lua", the menu openers after the start-up preload (so
// they replace any script global of the same name).

#include <cstddef>

struct lua_State;

// One family's registration function; the families are listed once, in
// ScriptApiFamilies.def.
using ScriptFamilyRegistration = void (*)(lua_State*);

// Calls each family of a table in the table's order. The hubs build their
// tables from ScriptApiFamilies.def, one entry for each row.
template <std::size_t N>
void RegisterScriptFamilies(lua_State* L, const ScriptFamilyRegistration (&families)[N]) {
  for (ScriptFamilyRegistration registration : families) registration(L);
}

// luabind's class information (class_info, get_registered_classes), then "MemLeak".
void RegisterDebugScriptApis(lua_State* L);
// The forty engine families, from attribute holders to leaderboards.
void RegisterEngineScriptApis(lua_State* L);
// The eight stock-menu openers, from the yes/no menu to the NIS menu.
void RegisterMenuOpenerScriptApis(lua_State* L);
