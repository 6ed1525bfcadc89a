/*
 * Drives the helpers that call Lua functions and move single values across the Lua stack. A test
 * pushes a function or value onto the fixture's m_L, runs the helper, then checks the stack height
 * as well as the result, because a helper that leaves one slot too many or too few shifts
 * everything its caller reads next. Reports are read back from m_capture or from the text of
 * ReadLog. Clearing the stack with lua_settop between steps keeps the absolute indices in the
 * checks counting from 1.
 */
#include "script/LuaCall.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "LuaTestSupport.h"
#include "foundation/String.h"

namespace {

using LuaCallTest = LuaHostTest;

void PushGlobal(lua_State* L, const char* name) { lua_getglobal(L, name); }

TEST_F(LuaCallTest, ResultsArePaddedWithNilOrCutToTheCount) {
  Run("function one() return 1 end function three() return 1, 2, 3 end");
  // A value below the function shows that the call touches only its own slots. It takes index 1,
  // so results begin at index 2.
  lua_pushstring(m_L, "below");
  PushGlobal(m_L, "one");
  // one() returns a single value but three are asked for, so the stack becomes "below", 1, nil,
  // nil and its height is 4.
  CallLuaFunction(m_L, 0, 3);
  ASSERT_EQ(lua_gettop(m_L), 4);
  EXPECT_EQ(lua_tointeger(m_L, 2), 1);
  EXPECT_TRUE(lua_isnil(m_L, 3));
  EXPECT_TRUE(lua_isnil(m_L, 4));
  lua_settop(m_L, 1);

  PushGlobal(m_L, "three");
  // three() returns 1, 2, 3 and a count of one keeps the first, so the height is 2.
  CallLuaFunction(m_L, 0, 1);
  ASSERT_EQ(lua_gettop(m_L), 2);
  EXPECT_EQ(lua_tointeger(m_L, 2), 1);
  EXPECT_STREQ(lua_tostring(m_L, 1), "below");
  lua_settop(m_L, 0);
  EXPECT_EQ(m_capture->CountAsserts(), 0);
}

// A call that keeps its error answers whether it succeeded and, after a failure (reported as
// any), gives the error's own text without the traceback: that of the call it made itself,
// not of one made inside it, whose own failure is kept where that call asked.
TEST_F(LuaCallTest, ACallThatKeepsItsErrorGivesTheErrorsOwnText) {
  // Makes a second protected call while the test's own call is still running, each with its own
  // string. The inner text goes to the global innerFailure and "outer" travels on to the test's
  // call, so the two cannot be mistaken for each other.
  lua_register(m_L, "callInner", [](lua_State* L) {
    {  // gone before the error unwinds past this function
      cString inner;
      lua_getglobal(L, "failsInside");
      CallLuaFunction(L, 0, 0, &inner);
      lua_pushstring(L, inner.ToUTF8().c_str());
      lua_setglobal(L, "innerFailure");
    }
    lua_pushstring(L, "outer");
    // lua_error never returns and may leave by longjmp, which runs no destructors; a cString still
    // in scope here would not be destroyed.
    return lua_error(L);
  });
  // Level 0 in error() stops Lua from putting the chunk name and line before the message, so the
  // texts can be compared exactly.
  Run(R"(
    function succeeds() end
    function failsInside() error('inner', 0) end
    function failsWithText() error('its own text', 0) end
    function failsWithATable() error({}) end
    function failsAfterAnInnerCall() callInner() end
    notCallable = 7
  )");
  const struct {
    const char* function;
    bool succeeds;
    const char* failure;
  } cases[] = {
      {"succeeds", true, "unchanged"},
      {"failsWithText", false, "its own text"},
      {"failsWithATable", false, ""},
      {"failsAfterAnInnerCall", false, "outer"},
      {"notCallable", false, "tried to call a non-function\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    m_capture->Clear();
    // The starting text makes an untouched string visible: a call that succeeds must leave it as
    // it is, while the failing cases overwrite it.
    cString failure("unchanged");
    PushGlobal(m_L, c.function);
    EXPECT_EQ(CallLuaFunction(m_L, 0, 0, &failure), c.succeeds);
    EXPECT_EQ(failure.ToUTF8(), c.failure);
    EXPECT_EQ(lua_gettop(m_L), 0);
    EXPECT_EQ(m_capture->Contains("Lua Error: "), !c.succeeds) << "reported as any failure";
  }
  // Written by callInner during the failsAfterAnInnerCall case, so it can be read only after the
  // loop.
  EXPECT_EQ(GlobalText("innerFailure"), "inner");
}

TEST_F(LuaCallTest, ArgumentsArePassedAndConsumed) {
  Run("function add(a, b) return a + b end");
  PushGlobal(m_L, "add");
  lua_pushinteger(m_L, 40);
  lua_pushinteger(m_L, 2);
  // The argument count leaves out the function itself: three slots are popped, one result is
  // pushed, and the height ends at 1.
  CallLuaFunction(m_L, 2, 1);
  ASSERT_EQ(lua_gettop(m_L), 1);
  EXPECT_EQ(lua_tointeger(m_L, 1), 42);
  lua_settop(m_L, 0);
}

TEST_F(LuaCallTest, AnErrorIsReportedWithTracebackAndLeavesNils) {
  // The leading @ tells Lua that the chunk name is a file name, so positions read
  // "Assets/Scripts/Fail.lua:1" instead of quoting the source. 31 is the length of the code
  // without its terminator.
  luaL_loadbuffer(m_L, "function fail(a) error('x') end", 31, "@Assets/Scripts/Fail.lua");
  lua_call(m_L, 0, 0);
  lua_pushstring(m_L, "below");
  PushGlobal(m_L, "fail");
  lua_pushinteger(m_L, 7);
  // The function and its argument are consumed even though the call fails, and two nils stand in
  // for the results: "below", nil, nil gives height 3.
  CallLuaFunction(m_L, 1, 2);
  ASSERT_EQ(lua_gettop(m_L), 3);
  EXPECT_STREQ(lua_tostring(m_L, 1), "below");
  EXPECT_TRUE(lua_isnil(m_L, 2));
  EXPECT_TRUE(lua_isnil(m_L, 3));
  lua_settop(m_L, 0);
  std::string log = ReadLog();
  EXPECT_NE(log.find("Lua Error: Assets/Scripts/Fail.lua:1: x\r\n\tstack traceback:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Assets/Scripts/Fail.lua:1: in function <Assets/Scripts/Fail.lua:1>"),
            std::string::npos)
      << log;
  EXPECT_EQ(m_capture->CountAsserts(), 1);
}

TEST_F(LuaCallTest, CallingANumberAssertsReportsAndLeavesOneNil) {
  lua_pushinteger(m_L, 5);
  // The number sits where the function should be. The call both asserts and logs a Lua error, yet
  // still leaves the one value asked for, so a caller's stack arithmetic holds.
  CallLuaFunction(m_L, 0, 1);
  ASSERT_EQ(lua_gettop(m_L), 1);
  EXPECT_TRUE(lua_isnil(m_L, 1));
  lua_settop(m_L, 0);
  EXPECT_TRUE(m_capture->Contains(
      "ASSERT FAILED: is_callable(L, -1 - args )\n\ttried to call a non-callable lua object\n"));
  EXPECT_NE(ReadLog().find("Lua Error: tried to call a non-function"), std::string::npos);
}

TEST_F(LuaCallTest, TracebackHandlerWithoutDebugTracebackGivesTheErrorUnchanged) {
  Run("debug.traceback = nil");
  lua_pushstring(m_L, "plain");
  // Called directly as a C++ function with the message on top, the way lua_pcall would run it as
  // an error handler. With debug.traceback gone it has nothing to extend the message with.
  LuaTracebackHandler(m_L);
  EXPECT_STREQ(lua_tostring(m_L, -1), "plain");
  lua_settop(m_L, 0);
}

TEST_F(LuaCallTest, PushLuaPathPushesExactlyOneValue) {
  // A step through a missing global gives nil without an error, just as a missing last field does.
  // The height of 2 counts "below" and the one pushed value.
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"debug.traceback", LUA_TFUNCTION},
      {"nosuchglobal.traceback", LUA_TNIL},
      {"debug.nosuchfield", LUA_TNIL},
      {"", LUA_TTABLE},
      {"string", LUA_TTABLE},
  };
  for (const Case& c : cases) {
    lua_pushstring(m_L, "below");
    PushLuaPath(m_L, cString(c.path));
    EXPECT_EQ(lua_gettop(m_L), 2) << c.path;
    EXPECT_EQ(lua_type(m_L, -1), c.type) << c.path;
    lua_settop(m_L, 0);
  }
  PushLuaPath(m_L, cString(""));
  lua_pushvalue(m_L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(m_L, -1, -2));
  lua_settop(m_L, 0);
}

TEST_F(LuaCallTest, PushLuaPathThroughANonTableAsserts) {
  Run("number = 5");
  // Unlike a missing name, a number in the middle of the path is reported, but one nil is still
  // pushed so the caller has a value to pop.
  PushLuaPath(m_L, cString("number.field"));
  EXPECT_EQ(lua_gettop(m_L), 1);
  EXPECT_TRUE(lua_isnil(m_L, -1));
  lua_settop(m_L, 0);
  EXPECT_TRUE(m_capture->Contains("Lua object not indexable"));
}

TEST_F(LuaCallTest, GetValueIntCutsTowardZeroAndReportsOtherTypes) {
  // -2.9 becomes -2, not the -3 that rounding down would give. The string '7' is accepted because
  // Lua converts numeric strings to numbers.
  struct Case {
    const char* expression;
    int expected;
    bool reported;
  } cases[] = {
      {"2.9", 2, false}, {"-2.9", -2, false}, {"'7'", 7, false}, {"{}", 0, true}, {"nil", 0, true},
  };
  for (const Case& c : cases) {
    m_capture->Clear();
    luaL_dostring(m_L, (std::string("return ") + c.expression).c_str());
    EXPECT_EQ(get_value<int>(m_L), c.expected) << c.expression;
    EXPECT_EQ(lua_gettop(m_L), 1) << "the value stays on the stack";
    EXPECT_EQ(m_capture->Contains("Expected integer."), c.reported) << c.expression;
    lua_settop(m_L, 0);
  }
}

TEST_F(LuaCallTest, GetValueIntHoldsExtremeNumbersAtTheLimitsAndReportsThem) {
  // Both limits are themselves valid; one step past them is held and reported. 4294967297 is 2^32
  // + 1, which would turn into 1 if it were wrapped to 32 bits. 0/0 is not a number and has no
  // nearest limit, so it gives 0. The lowest int is written as a subtraction because 2147483648
  // does not fit an int literal.
  struct Case {
    const char* expression;
    int expected;
    bool reported;
  } cases[] = {
      {"2^31 - 1", 2147483647, false},
      {"-2^31", -2147483647 - 1, false},
      {"2^31", 2147483647, true},
      {"4294967297", 2147483647, true},
      {"-2^31 - 1", -2147483647 - 1, true},
      {"2^53", 2147483647, true},
      {"1e308", 2147483647, true},
      {"-1e308", -2147483647 - 1, true},
      {"1/0", 2147483647, true},
      {"-1/0", -2147483647 - 1, true},
      {"0/0", 0, true},
  };
  for (const Case& c : cases) {
    m_capture->Clear();
    luaL_dostring(m_L, (std::string("return ") + c.expression).c_str());
    EXPECT_EQ(get_value<int>(m_L), c.expected) << c.expression;
    EXPECT_EQ(m_capture->Contains("Number out of range"), c.reported) << c.expression;
    lua_settop(m_L, 0);
  }
}

TEST_F(LuaCallTest, GetValueFloatAndPushes) {
  lua_pushstring(m_L, "2.5");
  EXPECT_FLOAT_EQ(get_value<float>(m_L), 2.5f);
  // Lua does not convert booleans to numbers, so true reads as 0 with a report rather than as 1.
  lua_pushboolean(m_L, 1);
  EXPECT_FLOAT_EQ(get_value<float>(m_L), 0.0f);
  EXPECT_TRUE(m_capture->Contains("Expected floating point value."));
  lua_settop(m_L, 0);

  push_value<int>(m_L, -3);
  push_value<float>(m_L, 1.5f);
  // The single UTF-16 unit 00E9 must arrive in Lua as the two UTF-8 bytes C3 A9.
  push_value<cString>(m_L, cString(u"caf\u00E9"));
  ASSERT_EQ(lua_gettop(m_L), 3);
  EXPECT_EQ(lua_tointeger(m_L, 1), -3);
  EXPECT_DOUBLE_EQ(lua_tonumber(m_L, 2), 1.5);
  EXPECT_STREQ(lua_tostring(m_L, 3), "caf\xC3\xA9");
  lua_settop(m_L, 0);
}

TEST_F(LuaCallTest, StackGuardRestoresTheHeight) {
  lua_pushinteger(m_L, 1);
  {
    // The guard notes the height of 1 here; at the closing brace its destructor drops the 2 and 3
    // pushed after it.
    LuaStackGuard guard(m_L);
    lua_pushinteger(m_L, 2);
    lua_pushinteger(m_L, 3);
  }
  EXPECT_EQ(lua_gettop(m_L), 1);
  lua_settop(m_L, 0);
}

}  // namespace
