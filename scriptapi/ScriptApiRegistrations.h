#pragma once
// The registration function of every script family, each binding its
// family's modules, classes, functions and constants onto the Lua state. The
// families and their order are listed once, in ScriptApiFamilies.def; the hubs
// (ScriptApiHubs.h) call them in that order.

struct lua_State;

#define VANTRELL_ENGINE_FAMILY(registration) void registration(lua_State* L);
#define VANTRELL_VIEW_KIND_FAMILY(registration) void registration(lua_State* L);
#define VANTRELL_MENU_OPENER_FAMILY(registration) void registration(lua_State* L);
#include "scriptapi/ScriptApiFamilies.def"
