/*
 * Bridges Lua scripts and the native placement search, with one process-wide AIPlacementSearch
 * holding the state between calls. A script first hands over the board and the piece, which are
 * copied out of its tables, and then checks rows with a result table that carries the best
 * placement both in and out. Both script functions work on the raw Lua stack and put its top back
 * before a normal return.
 */
#include "app/AIScriptApi.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "app/AIPlacementSearch.h"
#include "foundation/Dice.h"

namespace {

// Raw reads: a table with metamethods cannot run script code (or raise a Lua
// error through native frames) in the middle of a search.
lua_Integer IntegerAt(lua_State* L, int table, int entry) {
  lua_rawgeti(L, table, entry);
  const lua_Integer value = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return value;
}

lua_Integer IntegerField(lua_State* L, int table, const char* name) {
  lua_pushstring(L, name);
  // The read replaces the key with the value, so the one pop below balances the stack. The table
  // index has to be absolute: the pushed key would shift a relative one.
  lua_rawget(L, table);
  const lua_Integer value = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return value;
}

void SetIntegerField(lua_State* L, int table, const char* name, lua_Integer value) {
  lua_pushstring(L, name);
  lua_pushinteger(L, value);
  lua_rawset(L, table);
}

// Pushes the table and answers its stack index.
int PushTable(lua_State* L, const luabind::table<>& table) {
  table.push(L);
  return lua_gettop(L);
}

}  // namespace

AIPlacementSearch& GetAIPlacementSearch() {
  static AIPlacementSearch search;
  return search;
}

void AI_SetState(const luabind::table<>& board, const luabind::table<>& piece, int matchWeight,
                 int randomRange, int heightFlag) {
  lua_State* L = board.interpreter();
  const int top = lua_gettop(L);
  AIBoard cells;
  const int boardIndex = PushTable(L, board);
  for (int entry = 1; entry <= AIBoard::kCells; ++entry) {
    // Lua counts entries from 1 and the native array from 0: entry 1 goes to cells[0].
    cells.cells[entry - 1] = static_cast<int32_t>(IntegerAt(L, boardIndex, entry));
  }
  AIPiece blocks;
  const int pieceIndex = PushTable(L, piece);
  for (int entry = 1; entry <= 3; ++entry) {
    lua_rawgeti(L, pieceIndex, entry);
    // An entry that is not a table leaves its block as AIPiece constructed it.
    if (lua_istable(L, -1)) {
      const int block = lua_gettop(L);
      blocks.blocks[entry - 1].x = static_cast<int32_t>(IntegerField(L, block, "x"));
      blocks.blocks[entry - 1].y = static_cast<int32_t>(IntegerField(L, block, "y"));
      blocks.blocks[entry - 1].colour = static_cast<int32_t>(IntegerField(L, block, "colour"));
    }
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  GetAIPlacementSearch().SetState(cells, blocks, matchWeight, randomRange, heightFlag);
}

void AI_CheckRows(const luabind::table<>& result, int rotation, int x, int firstY, int lastY,
                  int floorX, int topX, int step, cDice* dice) {
  lua_State* L = result.interpreter();
  AISearchRange range;
  range.rotation = rotation;
  range.x = x;
  range.firstY = firstY;
  range.lastY = lastY;
  range.floorX = floorX;
  range.topX = topX;
  range.step = step;
  range.dice = dice;
  AIPlacementSearch& search = GetAIPlacementSearch();
  // Checked before the result table is touched; a null answer means the range can be used.
  if (const char* problem = search.CheckRange(range)) {
    // luabind turns the exception into a Lua error with the message on the stack.
    luaL_where(L, 1);
    lua_pushfstring(L, "AI_CheckRows: %s (rotation %d, x %d, y %d to %d, floor %d, step %d)",
                    problem, rotation, x, firstY, lastY, floorX, step);
    // Joins the script position from luaL_where and the text into the single message the error
    // carries.
    lua_concat(L, 2);
    throw luabind::error(L);
  }

  const int top = lua_gettop(L);
  const int table = PushTable(L, result);
  AIPlacement best;
  // The search starts from the score and height already in the table, so the best carries over
  // between calls; absent fields start at 0.
  best.score = IntegerField(L, table, "finalScore");
  best.height = IntegerField(L, table, "finalHeight");
  if (search.CheckRows(range, best)) {
    SetIntegerField(L, table, "finalScore", best.score);
    SetIntegerField(L, table, "finalHeight", best.height);
    SetIntegerField(L, table, "finalRotation", best.rotation);
    SetIntegerField(L, table, "finalY", best.y);
  }
  lua_settop(L, top);
}

void RegisterAIScriptApi(lua_State* L) {
  luabind::module(
      L)[luabind::def("AI_SetState", &AI_SetState), luabind::def("AI_CheckRows", &AI_CheckRows)];
}
