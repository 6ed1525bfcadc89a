#pragma once
// The world's script stage on a Lua host: luabind opened on the state, the attribute,
// game-event, game-object and event-manager families registered and the built-in events
// known. A fixture of a family that builds on the world registers its own families after
// OpenLuaWorld; CloseLuaWorld ends what scripts on that stage make (the event manager,
// the object manager and the session), which must go before the Lua state.
#include <gtest/gtest.h>

#include "tests/script/LuaTestSupport.h"

struct lua_State;

void OpenLuaWorld(lua_State* L);
void CloseLuaWorld();

// LuaHostTest with the world's script stage opened after the host and closed before it.
class LuaWorldTest : public LuaHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
