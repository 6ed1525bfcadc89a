#pragma once
// The computer player's script functions: AI_SetState copies the board and the
// falling piece into native memory, AI_CheckRows runs the placement search over
// a range of columns and keeps the best placement in a script table. The game's
// application class registers them after the engine's start-up.

#include <luabind/object.hpp>

class AIPlacementSearch;
class cDice;
struct lua_State;

// Binds AI_SetState and AI_CheckRows in the global table.
void RegisterAIScriptApi(lua_State* L);

// The process-wide search state, replaced by every AI_SetState.
AIPlacementSearch& GetAIPlacementSearch();

// board: entries 1-220, ten per row; piece: entries 1-3 with "x", "y" and
// "colour". Entries that are missing or not numbers read as 0.
void AI_SetState(const luabind::table<>& board, const luabind::table<>& piece, int matchWeight,
                 int randomRange, int heightFlag);

// result: "finalScore", "finalHeight", "finalRotation" and "finalY". Arguments
// the search cannot use raise a script error and leave the table as it was.
void AI_CheckRows(const luabind::table<>& result, int rotation, int x, int firstY, int lastY,
                  int floorX, int topX, int step, cDice* dice);
