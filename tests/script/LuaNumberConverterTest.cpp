// Integer parameters and results of bound functions from Lua: numbers that fit are cut
// toward zero, every other number is refused before the function runs.
#include "script/LuaNumberConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"
#include "script/LuaCall.h"
#include "script/LuaCallbacks.h"

namespace {

// Bound functions are plain function pointers without access to the fixture, so they report
// through these globals.
int g_calls = 0;
std::int64_t g_seen = 0;

template <class T>
void Take(T value) {
  ++g_calls;
  // Widening to 64 bits lets one variable hold every bound type unchanged: an unsigned 4294967295
  // stays positive.
  g_seen = static_cast<std::int64_t>(value);
}

class LuaNumberConverterTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    using namespace luabind;
    // Each name binds exactly one integer type, so a refused number has no other overload to fall
    // back on.
    module(m_L)[def("TakeInt", &Take<int>), def("TakeShort", &Take<std::int16_t>),
                def("TakeUnsigned", &Take<std::uint32_t>), def("TakeInt64", &Take<std::int64_t>),
                def("TakeByte", &Take<std::uint8_t>)];
    g_calls = 0;
    g_seen = 0;
  }
  // Calls `function(argument)` protected; true when it ran, g_seen then holds the value.
  bool Call(const std::string& function, const std::string& argument) {
    g_calls = 0;
    // The argument is pasted in as Lua source, so "2^31 - 1" or "0/0" is computed by Lua itself.
    // The results of pcall go into globals, where C++ can read them once the chunk has ended.
    Run("ok__, message__ = pcall(" + function + ", " + argument + ")");
    lua_getglobal(m_L, "ok__");
    const bool ok = lua_toboolean(m_L, -1);
    lua_pop(m_L, 1);
    // A refusal has to come before the function body: zero calls when refused, exactly one when
    // accepted.
    EXPECT_EQ(g_calls, ok ? 1 : 0) << function << "(" << argument << ")";
    if (!ok) {
      // A script error of another kind, such as a misspelt function name, must not pass as a
      // refusal.
      EXPECT_NE(GlobalText("message__").find("No matching overload"), std::string::npos)
          << GlobalText("message__");
    }
    return ok;
  }
};

using Expected = std::optional<std::int64_t>;
constexpr std::nullopt_t kRefused = std::nullopt;  // the call is a script error

TEST_F(LuaNumberConverterTest, ExtremeNumbersReachIntegersOnlyWhenTheyFit) {
  // Negative numbers wrap for the unsigned type: -2.9 is cut to -2 and arrives as 4294967294. This
  // holds down to -2^31, while one less is refused. Above the range nothing wraps: 4294967299 is
  // 2^32 + 3 and is refused, not passed as 3. For 64 bits, -2^63 fits exactly but 2^63 is one too
  // many.
  struct Case {
    const char* number;
    Expected asInt, asShort, asUnsigned, asInt64;
  } cases[] = {
      {"0", 0, 0, 0, 0},
      {"2.9", 2, 2, 2, 2},
      {"-2.9", -2, -2, std::int64_t(0xFFFFFFFEu), -2},
      {"32767", 32767, 32767, 32767, 32767},
      {"32768", 32768, kRefused, 32768, 32768},
      {"-32769", -32769, kRefused, std::int64_t(0xFFFF7FFFu), -32769},
      {"2^31 - 1", 2147483647, kRefused, 2147483647, 2147483647},
      {"-2^31", -2147483648LL, kRefused, 2147483648LL, -2147483648LL},
      {"-2^31 - 1", kRefused, kRefused, kRefused, -2147483649LL},
      {"2^32 - 1", kRefused, kRefused, 4294967295LL, 4294967295LL},
      {"4294967299", kRefused, kRefused, kRefused, 4294967299LL},
      {"2^53", kRefused, kRefused, kRefused, 9007199254740992LL},
      {"2^63", kRefused, kRefused, kRefused, kRefused},
      {"-2^63", kRefused, kRefused, kRefused, INT64_MIN},
      {"1e308", kRefused, kRefused, kRefused, kRefused},
      {"-1e308", kRefused, kRefused, kRefused, kRefused},
      {"1/0", kRefused, kRefused, kRefused, kRefused},
      {"-1/0", kRefused, kRefused, kRefused, kRefused},
      {"0/0", kRefused, kRefused, kRefused, kRefused},
  };
  for (const Case& c : cases) {
    const std::pair<const char*, Expected> calls[] = {{"TakeInt", c.asInt},
                                                      {"TakeShort", c.asShort},
                                                      {"TakeUnsigned", c.asUnsigned},
                                                      {"TakeInt64", c.asInt64}};
    for (const auto& call : calls) {
      EXPECT_EQ(Call(call.first, c.number), call.second.has_value())
          << call.first << "(" << c.number << ")";
      // A refused case has no value to compare, and g_seen was not written.
      if (call.second) {
        EXPECT_EQ(g_seen, *call.second) << call.first << "(" << c.number << ")";
      }
    }
  }
  EXPECT_TRUE(Call("TakeByte", "255"));
  EXPECT_FALSE(Call("TakeByte", "256"));
  // The byte type wraps negative numbers as well: -1 becomes 256 - 1.
  EXPECT_TRUE(Call("TakeByte", "-1"));
  EXPECT_EQ(g_seen, 255);
}

TEST_F(LuaNumberConverterTest, ARefusedArgumentOutsideAProtectedCallIsAReportedScriptError) {
  ASSERT_EQ(luaL_loadstring(m_L, "TakeInt(0/0) reached = true"), 0);
  // No pcall surrounds the script here, so the error reaches CallLuaFunction, and the log must
  // show it.
  CallLuaFunction(m_L, 0, 0);
  lua_settop(m_L, 0);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(GlobalText("reached"), "nil") << "the chunk stops at the error";
  EXPECT_NE(ReadLog().find("No matching overload"), std::string::npos) << ReadLog();
}

TEST_F(LuaNumberConverterTest, AnExtremeResultOfAScriptIsAReportedCastFailure) {
  // 2^40 is far above the largest int, whereas -2^31 is exactly the smallest.
  Run("function Big() return 2^40 end function NotANumber() return 0/0 end "
      "function Fits() return -2^31 end");
  EXPECT_FALSE(CallLuaGlobal<int>(m_L, "Big"));
  EXPECT_FALSE(CallLuaGlobal<int>(m_L, "NotANumber"));
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(*CallLuaGlobal<int>(m_L, "Fits"), -2147483647 - 1);
  EXPECT_TRUE(m_capture->Contains("When calling function Big")) << m_capture->GetText();
  // Failed conversions must leave nothing on the stack either.
  EXPECT_EQ(lua_gettop(m_L), 0);
}

}  // namespace
