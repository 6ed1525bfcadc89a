#include "app/AIPlacementSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Dice.h"

namespace {

// A board drawn as text, one string per row, the last string being the floor
// row 22 (or row 1 when flipped): '.' is empty, a digit a colour.
AIBoard Board(const std::vector<std::string>& rows, bool flipped = false) {
  AIBoard board;
  const int first = AIBoard::kRows - static_cast<int>(rows.size()) + 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int x = flipped ? AIBoard::kRows + 1 - (first + int(i)) : first + int(i);
    for (int y = 1; y <= AIBoard::kColumns; ++y) {
      const char c = rows[i][y - 1];
      board.At(x, y) = c == '.' ? 0 : c - '0';
    }
  }
  return board;
}

AIPiece Piece(int colour1, int colour2, int colour3) {
  AIPiece piece;
  piece.blocks[0].colour = colour1;
  piece.blocks[1].colour = colour2;
  piece.blocks[2].colour = colour3;
  return piece;
}

// Blocks fall towards row 22 from row 1 (step -1), or, flipped, towards row 1
// from row 22 (step 1).
AISearchRange Range(int rotation, int firstY, int lastY, bool flipped = false) {
  AISearchRange range;
  range.rotation = rotation;
  range.firstY = firstY;
  range.lastY = lastY;
  range.floorX = flipped ? 1 : 22;
  range.topX = flipped ? 22 : 1;
  range.step = flipped ? 1 : -1;
  const bool acrossRows = rotation == 2 || rotation == 4;
  range.x = flipped ? (acrossRows ? 21 : 22) : (acrossRows ? 2 : 1);
  return range;
}

AIPlacement Below(int64_t score) {
  AIPlacement best;
  best.score = score;
  return best;
}

TEST(AIPlacementSearchTest, ALoneSameColourPieceOnTheFloorScoresFourMatches) {
  AIPlacementSearch search;
  search.SetState(AIBoard(), Piece(5, 5, 5), 1, 0, 0);
  AIPlacement best = Below(-1);
  EXPECT_TRUE(search.CheckRows(Range(1, 2, 9), best));
  EXPECT_EQ(best.score, 4);
  EXPECT_EQ(best.y, 2);  // every column ties; the first one stays
  EXPECT_EQ(best.rotation, 1);
  EXPECT_EQ(best.height, 0);
}

// Columns 1 and 2 hold colour 2 on the floor; the piece is 2, 2, 3 along the
// row. Worked by hand (blocks fall one by one, each in its own column):
//   y=2: blocks 1 and 2 rest on the 2s (2 matches each), block 3 on the floor: 4
//   y=3: block 1 on a 2 (1), block 2 beside it on the floor (1): 2
//   y=4: block 1 between the floor 2 and block 2 (2), block 2 (1): 3
//   y>=5: blocks 1 and 2 touch each other only: 2
TEST(AIPlacementSearchTest, FindsTheBestColumnOnAWorkedBoardInBothDirections) {
  const std::vector<std::string> rows = {"..........", "22........"};
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "falling towards row 1" : "falling towards row 22");
    AIPlacementSearch search;
    search.SetState(Board(rows, flipped), Piece(2, 2, 3), 10, 0, 0);
    const int expected[] = {40, 20, 30, 20, 20, 20, 20, 20};
    for (int y = 2; y <= 9; ++y) {
      int64_t score = -1, height = -1;
      search.Evaluate(Range(1, 2, 9, flipped), y, score, height);
      EXPECT_EQ(score, expected[y - 2]) << "column " << y;
      EXPECT_EQ(height, 0);
    }
    AIPlacement best = Below(0);
    EXPECT_TRUE(search.CheckRows(Range(1, 2, 9, flipped), best));
    EXPECT_EQ(best.y, 2);
    EXPECT_EQ(best.score, 40);
    // Rotation 3 reverses the colours (3, 2, 2 from left to right): its best is
    // 3 matches at y=3 (block 2 between the floor 2 and block 1), below 4.
    EXPECT_FALSE(search.CheckRows(Range(3, 2, 9, flipped), best));
    EXPECT_EQ(best.rotation, 1);
    EXPECT_EQ(search.GetBoard().cells[flipped ? 1 : 211], 2);  // the board is as it was given
  }
}

TEST(AIPlacementSearchTest, APieceAcrossRowsFallsLowestBlockFirstAndCarriesBetweenRotations) {
  // Column 4 holds a 3 on an 8, column 7 a 1 on an 8. Falling top block first,
  // the piece would bury its own lowest block away from the matching colour.
  const AIBoard board = Board({"...3..1...", "...8..8..."});
  AIPlacementSearch search;
  search.SetState(board, Piece(1, 2, 3), 1, 0, 1);
  AIPlacement best = Below(-1);
  // Rotation 2 puts block 3 (colour 3) lowest: on the 3 in column 4 it matches once.
  EXPECT_TRUE(search.CheckRows(Range(2, 1, 10), best));
  EXPECT_EQ(best.y, 4);
  EXPECT_EQ(best.score, 1);
  EXPECT_EQ(best.height, 2 + 3 + 4);
  // Rotation 4 puts block 1 (colour 1) lowest: on the 1 in column 7 it also
  // matches once, with the same height, so the earlier placement stays.
  EXPECT_FALSE(search.CheckRows(Range(4, 1, 10), best));
  EXPECT_EQ(best.rotation, 2);
  EXPECT_EQ(best.y, 4);
}

TEST(AIPlacementSearchTest, EqualScoresGoToThePlacementNearerTheFloor) {
  // A same-colour piece across rows always scores 4; column 1 is one row higher.
  const AIBoard board = Board({"9........."});
  for (int heightFlag : {0, 1}) {
    AIPlacementSearch search;
    search.SetState(board, Piece(5, 5, 5), 1, 0, heightFlag);
    AIPlacement best = Below(-1);
    EXPECT_TRUE(search.CheckRows(Range(2, 1, 10), best));
    EXPECT_EQ(best.score, 4);
    EXPECT_EQ(best.y, heightFlag ? 2 : 1);
    EXPECT_EQ(best.height, heightFlag ? 0 + 1 + 2 : 0);
  }
}

TEST(AIPlacementSearchTest, InvalidPlacementsScoreNothingButStillCompete) {
  // Row 2 is full, so no piece can enter from row 1.
  const AIBoard board =
      Board({"1234512345", "..........", "..........", "..........", "..........", "..........",
             "..........", "..........", "..........", "..........", "..........", "..........",
             "..........", "..........", "..........", "..........", "..........", "..........",
             "..........", "..........", ".........."});
  AIPlacementSearch search;
  search.SetState(board, Piece(1, 1, 1), 1, 0, 1);
  AIPlacement best = Below(-5);
  EXPECT_TRUE(search.CheckRows(Range(1, 3, 8), best));
  EXPECT_EQ(best.score, 0);
  EXPECT_EQ(best.height, 0);
  EXPECT_EQ(best.y, 3);
  AIPlacement zero = Below(0);
  EXPECT_FALSE(search.CheckRows(Range(1, 3, 8), zero));
}

TEST(AIPlacementSearchTest, RandomBonusUsesTheDiceOnlyWhenTheRangeIsPositive) {
  cDice dice;
  dice.Seed(7);
  AIPlacementSearch search;
  search.SetState(AIBoard(), Piece(1, 2, 3), 0, 1, 0);  // a one-sided die always rolls 1
  AISearchRange range = Range(1, 2, 9);
  range.dice = &dice;
  AIPlacement best = Below(0);
  EXPECT_TRUE(search.CheckRows(range, best));
  EXPECT_EQ(best.score, 1);

  search.SetState(AIBoard(), Piece(1, 2, 3), 0, 0, 0);
  range.dice = nullptr;
  EXPECT_EQ(search.CheckRange(range), nullptr);
  best = Below(-1);
  EXPECT_TRUE(search.CheckRows(range, best));
  EXPECT_EQ(best.score, 0);
}

// A placement allowed to start on occupied cells (only the entry cell is
// checked) writes blocks where they stand; taking them out again gives the
// cells back rather than emptying them, so the next placement sees the board
// the script handed over.
TEST(AIPlacementSearchTest, EvaluatingLeavesTheBoardAsItWas) {
  std::vector<std::string> rows(22, "..........");
  rows[3] = "...7......";  // row 4
  rows[4] = "...8......";  // row 5
  for (int x = 7; x <= 22; ++x) rows[x - 1] = "...9999999";
  const AIBoard board = Board(rows);
  AIPlacementSearch search;
  search.SetState(board, Piece(7, 8, 1), 1, 0, 1);
  AISearchRange range = Range(2, 4, 4);
  range.x = 5;
  for (int y = 1; y <= 10; ++y) {
    range.firstY = range.lastY = y;
    AIPlacement best = Below(-1);
    search.CheckRows(range, best);
    EXPECT_EQ(std::memcmp(search.GetBoard().cells, board.cells, sizeof board.cells), 0)
        << "column " << y;
  }
}

TEST(AIPlacementSearchTest, RangesThatCannotBeSearchedAreNamed) {
  AIPlacementSearch search;
  search.SetState(AIBoard(), Piece(1, 1, 1), 1, 3, 0);
  cDice dice;
  struct Case {
    int rotation, x, firstY, lastY, floorX, step;
    bool dice;
    const char* problem;  // a word of the message, or null when fine
  };
  const Case cases[] = {
      {1, 1, 2, 9, 22, -1, true, nullptr},
      {1, 1, 9, 2, 22, 0, false, nullptr},  // tries nothing, so nothing is wrong
      {0, 1, 2, 9, 22, -1, true, "rotation"},
      {5, 1, 2, 9, 22, -1, true, "rotation"},
      {1, 1, 2, 9, 22, 0, true, "step"},
      {1, 1, 2, 9, 0, -1, true, "floor"},
      {1, 1, 2, 9, 23, -1, true, "floor"},
      {1, 1, 2, 9, 22, -1, false, "dice"},
      {1, 1, 1, 9, 22, -1, true, "board"},
      {1, 1, 2, 10, 22, -1, true, "board"},
      {3, 0, 2, 9, 22, -1, true, "board"},
      {3, 23, 2, 9, 22, -1, true, "board"},
      {2, 1, 1, 10, 22, -1, true, "board"},
      {4, 22, 1, 10, 22, -1, true, "board"},
      {2, 2, 0, 10, 22, -1, true, "board"},
      {2, 2, 1, 11, 22, -1, true, "board"},
      {2, 2, -2147483647 - 1, 2147483647, 22, -1, true, "board"},
  };
  for (const Case& c : cases) {
    AISearchRange range;
    range.rotation = c.rotation;
    range.x = c.x;
    range.firstY = c.firstY;
    range.lastY = c.lastY;
    range.floorX = c.floorX;
    range.step = c.step;
    range.dice = c.dice ? &dice : nullptr;
    const char* problem = search.CheckRange(range);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, nullptr) << "rotation " << c.rotation << " x " << c.x;
    } else {
      ASSERT_NE(problem, nullptr) << c.problem;
      EXPECT_NE(std::string(problem).find(c.problem), std::string::npos) << problem;
    }
  }
}

// Steps and top rows far outside the board: blocks stop at the board's edge and
// the rows that count for matches stay on the board.
TEST(AIPlacementSearchTest, HugeStepsAndTopRowsStayOnTheBoard) {
  AIPlacementSearch search;
  search.SetState(Board({"5555555555"}), Piece(5, 5, 5), 2147483647, 0, 1);
  for (int step : {-2147483647 - 1, -7, 3, 2147483647}) {
    for (int topX : {-2147483647 - 1, 0, 30, 2147483647}) {
      AISearchRange range = Range(2, 1, 10);
      range.x = 11;
      range.step = step;
      range.topX = topX;
      AIPlacement best = Below(-1);
      search.CheckRows(range, best);
      EXPECT_GE(best.score, 0);  // no overflow into negative scores
      EXPECT_EQ(search.GetBoard().cells[215], 5);
      EXPECT_EQ(search.GetBoard().cells[105], 0);
    }
  }
}

}  // namespace
