#pragma once
// The hubs that put the whole script API into the one Lua state at start-up,
// each calling its families' registration functions in a fixed order. The
// start-up runs them on a fresh state with luabind open and LuaTracebackHandler
// as luabind's error handler: the debug hub and the engine hub before
// "Assets/Scripts/Startup.lua", the menu openers after the start-up preload (so
// they replace any script global of the same name).

struct lua_State;

// luabind's class information (class_info, get_registered_classes), then "MemLeak".
void RegisterDebugScriptApis(lua_State* L);
// The forty engine families, from attribute holders to leaderboards.
void RegisterEngineScriptApis(lua_State* L);
// The eight stock-menu openers, from the yes/no menu to the NIS menu.
void RegisterMenuOpenerScriptApis(lua_State* L);
