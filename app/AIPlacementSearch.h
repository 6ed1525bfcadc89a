#pragma once
// The computer player's placement search: the expensive half of the falling-
// block opponents. The game's scripts decide the moves; this tries the falling
// piece (a straight line of three blocks) in one rotation at every column of a
// range, lets it fall, scores the result by colour matches, an optional random
// bonus and the height above the floor, and keeps the best placement.
//
// Coordinates follow the game: x is the row (1-22), y the column (1-10). The
// board is one fixed array; each evaluation writes the piece in and takes it
// out again, so a search allocates nothing. Main thread only.

#include <cstdint>

class cDice;

// Board and piece as the scripts hand them over (AI_SetState).
struct AIBoard {
  static constexpr int kRows = 22;
  static constexpr int kColumns = 10;
  static constexpr int kCells = kRows * kColumns;

  // Cell (x, y) is element (x - 1) * 10 + (y - 1); 0 is empty, anything else a colour.
  int32_t cells[kCells] = {};

  static bool IsRow(int64_t x) { return x >= 1 && x <= kRows; }
  static bool IsColumn(int64_t y) { return y >= 1 && y <= kColumns; }
  int32_t& At(int x, int y) { return cells[(x - 1) * kColumns + (y - 1)]; }
  int32_t At(int x, int y) const { return cells[(x - 1) * kColumns + (y - 1)]; }
};

struct AIBlock {
  int32_t x = 0;
  int32_t y = 0;
  int32_t colour = 0;
};

// Three blocks; block 2 is the middle one. Only the colours matter to the search.
struct AIPiece {
  AIBlock blocks[3];
};

// One call's arguments: the rotation (1-4), the middle block's row before it
// falls, the columns tried (both included), the row the blocks fall towards,
// the opposite bound of the rows that count, the row step of one move, and the
// dice rolled for the random bonus.
struct AISearchRange {
  int rotation = 1;
  int x = 1;
  int firstY = 1;
  int lastY = 0;
  int floorX = 1;
  int topX = 1;
  int step = 1;
  cDice* dice = nullptr;
};

// The best placement so far, carried from call to call (the script's result table).
struct AIPlacement {
  int64_t score = 0;
  int64_t height = 0;
  int rotation = 0;
  int y = 0;
};

class AIPlacementSearch {
 public:
  void SetState(const AIBoard& board, const AIPiece& piece, int matchWeight, int randomRange,
                int heightFlag);

  const AIBoard& GetBoard() const { return m_board; }

  // Null when the range can be searched; otherwise what is wrong with it. A
  // range that tries no column is always fine; one that does needs a rotation
  // of 1-4, a step other than 0, a floor row on the board, dice when the random
  // range is above 0, and every block of every placement tried on the board.
  const char* CheckRange(const AISearchRange& range) const;

  // Tries every column of the range (which must pass CheckRange); a placement
  // beats the best so far with a greater score, or an equal score and a smaller
  // height. Returns true and updates best when one did.
  bool CheckRows(const AISearchRange& range, AIPlacement& best);

  // One placement at column y: its score and height. The board is unchanged afterwards.
  void Evaluate(const AISearchRange& range, int y, int64_t& score, int64_t& height);

 private:
  struct Landing {
    int x;
    int y;
    int32_t previous;
  };

  int Drop(int x, int y, const AISearchRange& range) const;
  int CountMatches(const Landing& landing, int32_t colour, int lowX, int highX) const;

  AIBoard m_board;
  AIPiece m_piece;
  int m_matchWeight = 0;
  int m_randomRange = 0;
  int m_heightFlag = 0;
};
