#include "app/AIScriptApi.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "app/AIPlacementSearch.h"
#include "foundation/Dice.h"
#include "tests/script/LuaChunks.h"

namespace {

// A Lua state with the computer-player functions, a stand-in "cDice" class
// (the dice family is registered elsewhere) and a few script helpers:
// board(rows) builds a 220-entry board from strings (row 22 last), piece(a, b, c)
// a three-block piece.
class AIScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    luabind::open(m_L);
    luabind::module(m_L)[luabind::class_<cDice>("cDice")
                             .def(luabind::constructor<>())
                             .def("Seed", static_cast<void (cDice::*)(int)>(&cDice::Seed))];
    RegisterAIScriptApi(m_L);
    Run(R"(
      function board(rows)
        local b = {}
        for i = 1, 220 do b[i] = 0 end
        local first = 22 - #rows + 1
        for i, row in ipairs(rows) do
          for y = 1, 10 do
            local c = row:sub(y, y)
            if c ~= '.' then b[(first + i - 2) * 10 + y] = tonumber(c) end
          end
        end
        return b
      end
      function piece(a, b, c)
        return { {x = 1, y = 1, colour = a}, {x = 1, y = 2, colour = b}, {x = 1, y = 3, colour = c} }
      end
    )");
  }
  void TearDown() override { lua_close(m_L); }

  void Run(const std::string& code) { luatest::Run(m_L, code); }
  // Runs code that must fail; its error text.
  std::string Fail(const std::string& code) { return luatest::Fail(m_L, code); }
  lua_Integer Global(const char* expression) {
    Run(std::string("value__ = ") + expression);
    lua_getglobal(m_L, "value__");
    const lua_Integer value = lua_tointeger(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }

  lua_State* m_L = nullptr;
};

TEST_F(AIScriptApiTest, ScriptsFindTheBestPlacementAcrossRotations) {
  // Columns 1 and 2 hold colour 2; a 2, 2, 3 piece along the row fits best with
  // its 2s on them (worked out in the search's own tests).
  Run(R"(
    AI_SetState(board({"..........", "22........"}), piece(2, 2, 3), 10, 0, 0)
    result = { finalScore = -1, finalHeight = 0 }
    for rotation = 1, 4 do
      local across = rotation == 2 or rotation == 4
      if across then AI_CheckRows(result, rotation, 2, 1, 10, 22, 1, -1, nil)
      else AI_CheckRows(result, rotation, 1, 2, 9, 22, 1, -1, nil) end
    end
  )");
  EXPECT_EQ(Global("result.finalScore"), 40);
  EXPECT_EQ(Global("result.finalRotation"), 1);
  EXPECT_EQ(Global("result.finalY"), 2);
  EXPECT_EQ(Global("result.finalHeight"), 0);
}

TEST_F(AIScriptApiTest, AnEmptyRangeOrNoBetterPlacementLeavesTheTable) {
  Run(R"(
    AI_SetState(board({}), piece(1, 1, 1), 1, 0, 0)
    result = { finalScore = 99, finalHeight = 0, finalRotation = 7, finalY = 8, extra = 'kept' }
    AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, nil)
    AI_CheckRows(result, 1, 1, 9, 2, 22, 1, 0, nil)
  )");
  EXPECT_EQ(Global("result.finalScore"), 99);
  EXPECT_EQ(Global("result.finalRotation"), 7);
  EXPECT_EQ(Global("result.finalY"), 8);
}

TEST_F(AIScriptApiTest, TheRandomBonusRollsTheScriptsDice) {
  Run(R"(
    dice = cDice()
    dice:Seed(3)
    AI_SetState(board({}), piece(1, 2, 3), 0, 1, 0)
    result = { finalScore = 0, finalHeight = 0 }
    AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, dice)
  )");
  EXPECT_EQ(Global("result.finalScore"), 1);  // a one-sided die
  EXPECT_EQ(Global("result.finalY"), 2);
}

// Entries that are missing or not numbers read as 0; tables with metamethods
// are read raw, so no script code runs inside the search.
TEST_F(AIScriptApiTest, OddTableEntriesReadAsZero) {
  Run(R"(
    local b = board({"5555555555"})
    b[215] = "text"; b[216] = {}; b[217] = nil; b[218] = 2^40; b[219] = true
    setmetatable(b, { __index = function() error("board metamethod ran") end })
    local p = { {colour = 5}, setmetatable({colour = 5}, { __index = error }), {colour = "5"} }
    setmetatable(p, { __index = function() error("piece metamethod ran") end })
    AI_SetState(b, p, 1, 0, 0)
    result = setmetatable({}, { __newindex = function() error("result metamethod ran") end,
                                __index = function() error("result metamethod ran") end })
    AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, nil)
  )");
  const AIBoard& board = GetAIPlacementSearch().GetBoard();
  EXPECT_EQ(board.cells[213], 5);
  for (int cell = 214; cell <= 218; ++cell) EXPECT_EQ(board.cells[cell], 0) << cell;
  EXPECT_EQ(board.cells[219], 5);
  // Resting on the 5s of columns 1 to 3, the piece touches seven 5s.
  EXPECT_EQ(Global("rawget(result, 'finalScore')"), 7);
  EXPECT_EQ(Global("rawget(result, 'finalY')"), 2);
}

// Arguments the search cannot use are script errors that name the problem; the
// table is left as it was and the next good call works.
TEST_F(AIScriptApiTest, UnusableArgumentsAreScriptErrors) {
  Run(R"(
    AI_SetState(board({}), piece(1, 1, 1), 1, 2, 0)
    result = { finalScore = -1, finalHeight = 0 }
  )");
  struct Case {
    const char* call;
    const char* words;
  };
  const Case cases[] = {
      {"AI_CheckRows(result, 1, 1, 2, 9, 22, 1, 0, cDice())", "step of 0 never ends"},
      {"AI_CheckRows(result, 0, 1, 2, 9, 22, 1, -1, cDice())", "rotation"},
      {"AI_CheckRows(result, 9, 1, 2, 9, 22, 1, -1, cDice())", "rotation"},
      {"AI_CheckRows(result, 1, 1, 2, 9, 0, 1, -1, cDice())", "floor"},
      {"AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, nil)", "dice"},
      {"AI_CheckRows(result, 1, 1, 1, 10, 22, 1, -1, cDice())", "board"},
      {"AI_CheckRows(result, 2, 1, 1, 10, 22, 1, -1, cDice())", "board"},
      {"AI_CheckRows(result, 1, -5000000, 2, 9, 22, 1, -1, cDice())", "board"},
      {"AI_CheckRows(result, 1, 1, -2147483648, 2147483647, 22, 1, -1, cDice())", "board"},
      {"AI_CheckRows(result, 1, 1, 2, 9, 22, 1, 1e300, cDice())", "No matching overload"},
      {"AI_CheckRows(42, 1, 1, 2, 9, 22, 1, -1, cDice())", "No matching overload"},
      {"AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, {})", "No matching overload"},
      {"AI_CheckRows(result, 1, 1, 2, 9, 22, 1, 'down', cDice())", "No matching overload"},
      {"AI_SetState('board', {}, 1, 0, 0)", "No matching overload"},
  };
  for (const Case& c : cases) {
    const std::string text = Fail(c.call);
    EXPECT_NE(text.find(c.words), std::string::npos) << c.call << " gave " << text;
  }
  EXPECT_EQ(Global("result.finalScore"), -1);
  EXPECT_EQ(Global("result.finalY"), 0);
  Run("AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, cDice())");
  EXPECT_GE(Global("result.finalScore"), 4 + 1);  // four matches and a roll of 1 or 2
  EXPECT_LE(Global("result.finalScore"), 4 + 2);
}

}  // namespace
