/*
 * Checks the conversion between Lua values and ClassID in both directions, first on the converter
 * itself and then through functions bound with luabind. The direct test evaluates an expression
 * and converts the value it leaves on the stack. The bound test receives codes in g_received and
 * gets one back as a Lua number.
 */
#include "scriptapi/ClassIDConverter.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "tests/script/LuaTestSupport.h"

namespace {

ClassID g_received;
void TakeCode(ClassID code) { g_received = code; }
ClassID GiveCode() { return ClassID("FFXT"); }

class ClassIDConverterTest : public LuaHostTest {
 protected:
  ClassID Convert(const std::string& expression) {
    // The chunk leaves its value on top of the stack, where from reads it at -1; the stack is
    // emptied afterwards so that conversions don't pile up.
    luaL_dostring(m_L, ("return " + expression).c_str());
    ClassID code = ClassIDConverter().from(m_L, -1);
    lua_settop(m_L, 0);
    return code;
  }
};

TEST_F(ClassIDConverterTest, CodesComeFromNumbersOrFourCharacters) {
  EXPECT_EQ(Convert("'ABCD'").GetValue(), 0x44434241u) << "the first character is the lowest byte";
  EXPECT_EQ(Convert("'1234'").GetValue(), 1234u) << "a numeric string counts as a number";
  EXPECT_EQ(Convert("1415071302").GetValue(), ClassID("FFXT").GetValue());
  EXPECT_EQ(Convert("4294967295").GetValue(), 0xFFFFFFFFu);
  // Has to come before the table below, which does raise an assert and converts to 0.
  EXPECT_EQ(m_capture->CountAsserts(), 0);
  EXPECT_EQ(Convert("{}").GetValue(), 0u);
  EXPECT_TRUE(m_capture->Contains("ASSERT FAILED: false\n\tbad ClassID\n"));
}

TEST_F(ClassIDConverterTest, BoundFunctionsTakeAndGiveCodes) {
  luabind::open(m_L);
  luabind::module(m_L)[luabind::def("take_code", &TakeCode), luabind::def("give_code", &GiveCode)];
  Run("take_code('FFXT')");
  EXPECT_EQ(g_received, ClassID("FFXT"));
  Run("take_code(7)");
  EXPECT_EQ(g_received.GetValue(), 7u);
  Run("given = give_code()");
  lua_getglobal(m_L, "given");
  EXPECT_EQ(lua_type(m_L, -1), LUA_TNUMBER);
  EXPECT_EQ(static_cast<std::uint32_t>(lua_tonumber(m_L, -1)), ClassID("FFXT").GetValue());
  lua_pop(m_L, 1);
  EXPECT_NE(luaL_dostring(m_L, "take_code({})"), 0) << "a table is refused by the match";
  lua_pop(m_L, 1);
}

}  // namespace
