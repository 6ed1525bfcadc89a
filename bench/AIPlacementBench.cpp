// Placements the computer player's search evaluates per second on a mid-game
// 22 x 10 board: the native search alone, and a script turn as the game plays
// it (AI_SetState, then AI_CheckRows for each of the four rotations).
#include <chrono>
#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "app/AIPlacementSearch.h"
#include "app/AIScriptApi.h"
#include "foundation/Dice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rows 12 to 22 hold colours 1 to 5 with a few holes and an uneven surface.
AIBoard MidGameBoard(cDice& dice) {
  AIBoard board;
  // x is the row and y the column, with the floor at the highest row, so each column is filled
  // from its surface downwards.
  for (int y = 1; y <= AIBoard::kColumns; ++y) {
    const int surface = 12 + dice.Range(0, 4);
    for (int x = surface; x <= AIBoard::kRows; ++x)
      board.At(x, y) = dice.Range(1, 8) == 1 ? 0 : dice.Range(1, 5);
  }
  return board;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BenchNative(cDice& dice) {
  AIPlacementSearch search;
  AIPiece piece;
  for (AIBlock& block : piece.blocks) block.colour = dice.Range(1, 5);
  // Set once before the clock starts, so this figure leaves out the cost of setting the state,
  // which the script pays every turn.
  search.SetState(MidGameBoard(dice), piece, 10, 3, 1);
  long long placements = 0;
  const Clock::time_point start = Clock::now();
  // The clock is read once per 1,000 turns to keep its cost small. The last batch may run past the
  // second, so the rate divides by the time really elapsed.
  while (Seconds(start) < 1.0) {
    for (int turn = 0; turn < 1000; ++turn) {
      AIPlacement best;
      best.score = -1;
      for (int rotation = 1; rotation <= 4; ++rotation) {
        AISearchRange range;
        // Rotations 2 and 4 start at row 2 and cover columns 1 to 10; 1 and 3 start at row 1 and
        // cover columns 2 to 9. The script passes the same ranges.
        const bool across = rotation == 2 || rotation == 4;
        range.rotation = rotation;
        range.x = across ? 2 : 1;
        range.firstY = across ? 1 : 2;
        range.lastY = across ? 10 : 9;
        range.floorX = 22;
        range.topX = 1;
        range.step = -1;
        range.dice = &dice;
        search.CheckRows(range, best);
        // Counts the columns asked for: 8 + 10 + 8 + 10 = 36 a turn.
        placements += range.lastY - range.firstY + 1;
      }
    }
  }
  const double seconds = Seconds(start);
  std::printf("native search:  %12.0f placements/s (%lld in %.2f s)\n", placements / seconds,
              placements, seconds);
}

void BenchScript(cDice& dice) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  RegisterAIScriptApi(L);
  const AIBoard board = MidGameBoard(dice);
  lua_createtable(L, AIBoard::kCells, 0);
  for (int i = 0; i < AIBoard::kCells; ++i) {
    lua_pushinteger(L, board.cells[i]);
    // Lua arrays start at 1, so cell 0 goes to index 1. The pushed value lies above the table,
    // hence -2, and is popped here, which leaves the table on top for the next cell.
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "board");
  const char* code = R"(
    local piece = { {x = 1, y = 4, colour = 1}, {x = 1, y = 5, colour = 3}, {x = 1, y = 6, colour = 1} }
    local turns = ...
    for turn = 1, turns do
      AI_SetState(board, piece, 10, 0, 1)
      local result = { finalScore = -1, finalHeight = 0 }
      AI_CheckRows(result, 1, 1, 2, 9, 22, 1, -1, nil)
      AI_CheckRows(result, 2, 2, 1, 10, 22, 1, -1, nil)
      AI_CheckRows(result, 3, 1, 2, 9, 22, 1, -1, nil)
      AI_CheckRows(result, 4, 2, 1, 10, 22, 1, -1, nil)
    end
  )";
  if (luaL_loadstring(L, code) != 0) {
    std::printf("script failed to load: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // The compiled chunk stays in this stack slot. lua_pcall consumes the function it calls, so each
  // batch pushes a copy instead of compiling again.
  const int chunk = lua_gettop(L);
  long long placements = 0;
  const Clock::time_point start = Clock::now();
  while (Seconds(start) < 1.0) {
    lua_pushvalue(L, chunk);
    lua_pushinteger(L, 1000);
    // A failed batch is not counted, but the loop's exit still leads to the report and to
    // lua_close.
    if (lua_pcall(L, 1, 0, 0) != 0) {
      std::printf("script failed: %s\n", lua_tostring(L, -1));
      break;
    }
    placements += 1000LL * (8 + 10 + 8 + 10);
  }
  const double seconds = Seconds(start);
  std::printf("script turns:   %12.0f placements/s (%lld in %.2f s, board copied each turn)\n",
              placements / seconds, placements, seconds);
  lua_close(L);
}

}  // namespace

int main() {
  cDice dice;
  // The fixed seed gives the native run the same piece and board every time. The script's board is
  // drawn later from the same dice, so the two runs do not share a board.
  dice.Seed(2024);
  BenchNative(dice);
  BenchScript(dice);
  return 0;
}
