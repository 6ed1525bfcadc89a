/*
 * Exercises the cDice class from Lua: repeatable sequences, the range of each kind of roll, the
 * conversion of seeds, the limit on dice per roll and the lifetime of the objects. Scripts do the
 * rolling and leave their verdicts in Lua globals, which the C++ side reads back through Number or
 * GlobalText. The fixture opens luabind on the state before registering the class, which is bound
 * through it.
 */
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

class DiceScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    RegisterDiceScriptApi(m_L);
  }
  // Evaluates an expression by way of a global and leaves the stack as it was. lua_tonumber gives
  // 0 for a boolean, true included, which is why conditions are passed as "x and 1 or 0".
  double Number(const std::string& expression) {
    Run("number__ = " + expression);
    lua_getglobal(m_L, "number__");
    const double value = lua_tonumber(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }
};

TEST_F(DiceScriptApiTest, DiceSeededAlikeRollTheSameSequence) {
  Run(R"(
    a, b, c = cDice(), cDice(), cDice()
    a:Seed(1234) b:Seed(1234) c:Seed(99)
    same, differs = true, false
    for i = 1, 200 do
      local x, y, z = a:Roll(6), b:Roll(6), c:Roll(6)
      if x ~= y then same = false end
      if x ~= z then differs = true end
    end
  )");
  EXPECT_EQ(Number("same and 1 or 0"), 1);
  // Guards against dice that ignore their seed: those would pass the first check, but here seed 99
  // must differ from 1234 at least once in 200 rolls.
  EXPECT_EQ(Number("differs and 1 or 0"), 1);
}

TEST_F(DiceScriptApiTest, EveryMethodAnswersWithinItsRange) {
  Run(R"(
    d = cDice()
    d:Seed(7)
    ok = true
    for i = 1, 500 do
      local p = d:Percentile()
      local r = d:Range(10, -5)
      local f = d:Fraction()
      local w = d:RandxDWORD()
      local s = d:Roll(3, 6, 2)
      if p < 1 or p > 100 or r < -5 or r > 10 or f < 0 or f > 1 or w < 0 or w > 4294967295
         or w ~= math.floor(w) or s < 5 or s > 20 then ok = false end
    end
    none = d:Roll(0, 6, 4)
    far = d:Gaussian(0, 1, 5, 6)
    approx = d:GaussianApprox(10, 2, 9, 11)
    normal = d:Gaussian(3, 0)
    d:Seed()
  )");
  // Covers all 500 rounds. Range is given its bounds in reverse order, and three six-sided dice
  // plus 2 lie between 3 + 2 = 5 and 18 + 2 = 20.
  EXPECT_EQ(Number("ok and 1 or 0"), 1);
  // No dice leave just the bonus of 4.
  EXPECT_EQ(Number("none"), 4);
  EXPECT_EQ(Number("far"), 0.0) << "ten draws outside [5, 6] give the mean";
  EXPECT_GE(Number("approx"), 9.0);
  EXPECT_LE(Number("approx"), 11.0);
  // With a deviation of 0 the result is the mean itself.
  EXPECT_EQ(Number("normal"), 3.0);
}

TEST_F(DiceScriptApiTest, AnyNumberSeedsAsItsIntegerPartModuloTwoToThe32) {
  Run(R"(
    function first(seed) local d = cDice() d:Seed(seed) return d:RandxDWORD() end
    wrapped = first(-1) == first(4294967295) and 1 or 0
    large = first(4294967296 + 5) == first(5) and 1 or 0
    odd = first(0/0) == first(0) and 1 or 0
    huge = first(1e300)
  )");
  // -1 modulo 2^32 is 4294967295, and 4294967296 + 5 leaves 5. Not-a-number seeds like 0.
  EXPECT_EQ(Number("wrapped"), 1);
  EXPECT_EQ(Number("large"), 1);
  EXPECT_EQ(Number("odd"), 1);
}

// One roll's work is bounded: more dice than 65536 is a script error, at once; up to that
// many are summed as ever (the sum of n dice of one side is n plus the bonus).
TEST_F(DiceScriptApiTest, ARollOfMoreThan65536DiceIsAScriptError) {
  // One-sided dice make the sum exact: 65536 + 7 = 65543.
  EXPECT_EQ(Number("cDice():Roll(65536, 1, 7)"), 65543);
  Run("ok, message = pcall(function() return cDice():Roll(2147483647, 6, 0) end)");
  EXPECT_EQ(GlobalText("ok"), "false");
  EXPECT_NE(GlobalText("message").find("at most 65536"), std::string::npos)
      << GlobalText("message");
}

TEST_F(DiceScriptApiTest, DiceBelongToTheirLuaObjects) {
  Run(R"(
    held = setmetatable({}, { __mode = 'v' })
    held[1] = cDice()
    collectgarbage('collect')
  )");
  // The table holds its values weakly, so it doesn't keep the dice alive and the full collection
  // clears the entry.
  EXPECT_EQ(Number("held[1] == nil and 1 or 0"), 1);
  // A wrong call is a script error, never the end of the process.
  EXPECT_NE(luaL_dostring(m_L, "cDice():Roll('many', {})"), 0);
  // Removes the error message that the failed chunk left on the stack.
  lua_pop(m_L, 1);
}

}  // namespace
