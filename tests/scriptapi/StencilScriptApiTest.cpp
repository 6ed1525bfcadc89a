// The stencil constants scripts read as StencilFunc.Less, StencilOp.Replace and so on.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"

namespace {

// Reads each stencil constant back through a small Lua chunk and compares it with its position in
// two parallel name lists, so the order of the names is itself the expected value. Counting from
// 0, index 3 stands for both StencilFunc.LessEqual and StencilOp.IncreaseSaturation.
class StencilScriptApiTest : public LuaHostTest {};

TEST_F(StencilScriptApiTest, TheConstantsFollowTheDirect3DOrder) {
  OpenLuabindOnState(m_L);
  RegisterStencilScriptApi(m_L);
  const char* functions[] = {"Never",   "Less",     "Equal",        "LessEqual",
                             "Greater", "NotEqual", "GreaterEqual", "Always"};
  const char* operations[] = {
      "Keep",   "Zero",         "Replace",     "IncreaseSaturation", "DecreaseSaturation",
      "Invert", "IncreaseWrap", "DecreaseWrap"};
  for (int i = 0; i < 8; ++i) {
    for (const std::string& constant :
         {std::string("StencilFunc.") + functions[i], std::string("StencilOp.") + operations[i]}) {
      ASSERT_EQ(0, luaL_dostring(m_L, ("return " + constant).c_str())) << constant;
      EXPECT_EQ(i, lua_tointeger(m_L, -1)) << constant;
      // Takes off the value the chunk returned, so the stack does not grow over the reads.
      lua_pop(m_L, 1);
    }
  }
}

}  // namespace
