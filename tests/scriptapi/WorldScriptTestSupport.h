#pragma once
// The Lua host with the game-object bindings and the world's script families, a script
// class "Node" derived from GameObject (class code 'NODE') that records its events, and
// readers of globals.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"

class WorldScriptApiTest : public LuaWorldTest {
 protected:
  void SetUp() override {
    LuaWorldTest::SetUp();
    RegisterGraphScriptApi(m_L);
    RegisterMovementManagerScriptApi(m_L);
    RegisterFXContainerScriptApi(m_L);
    Run(R"(
      class 'Node' (GameObject)
      function Node:__init(id) GameObject.__init(self, id) end
      Node.AttributeDescriptions = AttributeDescriptionList()
      function Node:OnEventMovementFinished(event)
        finished = (finished or '') .. event:GetAttribute('type') .. ';'
        if raiseInHandler then error('the handler fails') end
      end
      function ConstructFromClassID(id)
        if id == 'NODE' then return Node(id) end
        return nil
      end
      function node(x, y)
        local n = GameObjectManager:Construct('NODE')
        n:SetPos({x, y})
        return n
      end
    )");
  }
  void TearDown() override {
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    LuaWorldTest::TearDown();
  }
  // The global's value as text, as LuaHostTest::GlobalText gives it.
  std::string Global(const char* name) const { return GlobalText(name); }
  // Runs a chunk under pcall and gives its error text, or "" when it ran.
  std::string Error(const std::string& code) {
    Run("local ok, message = pcall(function() " + code +
        " end) error__ = ok and '' or tostring(message)");
    return Global("error__");
  }
};
