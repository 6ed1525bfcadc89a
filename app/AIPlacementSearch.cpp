/*
 * Searches for where a falling three-block piece lands best on a private copy of the board.
 * SetState must supply the board, piece and weights first, and CheckRange must accept a range
 * before CheckRows walks its columns. For each column, Evaluate drops the blocks through Drop,
 * writes them into the shared board, counts colour matches, and then restores the cells, so the
 * next column starts from the same board. CheckRows keeps the winner in the caller's placement,
 * which lets several calls compete for one result.
 */
#include "app/AIPlacementSearch.h"

#include <algorithm>

#include "foundation/Dice.h"

namespace {

// Where block 1 lies relative to the middle block, by rotation; block 3 lies opposite.
struct Offset {
  int dx;
  int dy;
};
// Rotation 2 with the middle block at row 5 puts block 1 at row 4 and block 3 at row 6, both in
// the same column.
constexpr Offset kBlock1Offset[4] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};

bool AlongRow(int rotation) { return rotation == 1 || rotation == 3; }

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

void AIPlacementSearch::SetState(const AIBoard& board, const AIPiece& piece, int matchWeight,
                                 int randomRange, int heightFlag) {
  m_board = board;
  m_piece = piece;
  m_matchWeight = matchWeight;
  m_randomRange = randomRange;
  m_heightFlag = heightFlag;
}

const char* AIPlacementSearch::CheckRange(const AISearchRange& range) const {
  // An empty range passes before the other tests, so its remaining fields may hold anything, null
  // dice included.
  if (range.firstY > range.lastY) return nullptr;
  if (range.rotation < 1 || range.rotation > 4) return "the rotation must be 1 to 4";
  if (range.step == 0) return "a step of 0 never ends";
  if (!AIBoard::IsRow(range.floorX)) return "the floor row must be 1 to 22";
  if (m_randomRange > 0 && range.dice == nullptr) return "a random range needs dice";
  const Offset offset = kBlock1Offset[range.rotation - 1];
  // Widened to 64 bits so that extreme arguments cannot overflow before the board test. Testing
  // the outermost blocks covers every column between them.
  const int64_t lowX = int64_t(range.x) - std::abs(offset.dx),
                highX = int64_t(range.x) + std::abs(offset.dx);
  const int64_t lowY = int64_t(range.firstY) - std::abs(offset.dy),
                highY = int64_t(range.lastY) + std::abs(offset.dy);
  if (!AIBoard::IsRow(lowX) || !AIBoard::IsRow(highX) || !AIBoard::IsColumn(lowY) ||
      !AIBoard::IsColumn(highY)) {
    return "the piece lies outside the 22 x 10 board";
  }
  return nullptr;
}

bool AIPlacementSearch::CheckRows(const AISearchRange& range, AIPlacement& best) {
  bool improved = false;
  for (int64_t y = range.firstY; y <= range.lastY; ++y) {
    int64_t score = 0, height = 0;
    Evaluate(range, static_cast<int>(y), score, height);
    // A full tie keeps the earlier placement. Against a fresh best (score 0, height 0) only a
    // score above 0 wins, since height is never negative.
    if (score > best.score || (score == best.score && height < best.height)) {
      best.score = score;
      best.height = height;
      best.rotation = range.rotation;
      best.y = static_cast<int>(y);
      improved = true;
    }
  }
  return improved;
}

int AIPlacementSearch::Drop(int x, int y, const AISearchRange& range) const {
  // A row off the board stops the block like an occupied cell, whatever the step.
  int64_t r = x;
  // A positive step lowers the row number: from row 6 with floor 1, step 1 and row 3 occupied, the
  // block stops at row 4.
  if (range.step > 0) {
    while (r > range.floorX && AIBoard::IsRow(r - range.step) &&
           m_board.At(int(r - range.step), y) == 0) {
      r -= range.step;
    }
  } else {
    while (r < range.floorX && AIBoard::IsRow(r - range.step) &&
           m_board.At(int(r - range.step), y) == 0) {
      r -= range.step;
    }
  }
  return static_cast<int>(r);
}

int AIPlacementSearch::CountMatches(const Landing& landing, int32_t colour, int lowX,
                                    int highX) const {
  const int x = landing.x, y = landing.y;
  int matches = 0;
  if (y + 1 <= AIBoard::kColumns && m_board.At(x, y + 1) == colour) ++matches;
  if (y - 1 >= 1 && m_board.At(x, y - 1) == colour) ++matches;
  if (x + 1 <= highX && m_board.At(x + 1, y) == colour) ++matches;
  if (x - 1 >= lowX && m_board.At(x - 1, y) == colour) ++matches;
  return matches;
}

void AIPlacementSearch::Evaluate(const AISearchRange& range, int y, int64_t& score,
                                 int64_t& height) {
  score = 0;
  height = 0;
  const int x = range.x;
  const int64_t entryX = int64_t(x) - range.step;
  // A blocked placement leaves with score 0 and height 0, before any cell is written or any dice
  // rolled.
  if (!AIBoard::IsRow(entryX) || m_board.At(int(entryX), y) != 0) return;
  if (AlongRow(range.rotation) && (m_board.At(x, y + 1) != 0 || m_board.At(x, y - 1) != 0)) return;

  const Offset offset = kBlock1Offset[range.rotation - 1];
  const int startX[3] = {x + offset.dx, x, x - offset.dx};
  const int startY[3] = {y + offset.dy, y, y - offset.dy};

  // Of a piece across rows the block farthest from the top falls first.
  const bool lastFirst = Distance(range.topX, startX[2]) > Distance(range.topX, startX[0]);
  // With topX 22 and the middle at row 10, rotation 4 starts block 3 at row 9 and block 1 at row
  // 11, so block 3 goes first. The other order would let block 1 fall past it and reverse the
  // colours.
  const int order[3] = {lastFirst ? 2 : 0, 1, lastFirst ? 0 : 2};

  Landing landings[3];
  for (int i = 0; i < 3; ++i) {
    const int block = order[i];
    const int bx = Drop(startX[block], startY[block], range), by = startY[block];
    int32_t& cell = m_board.At(bx, by);
    landings[block] = Landing{bx, by, cell};
    // Written at once, so the next block in this column lands on top of it.
    cell = m_piece.blocks[block].colour;
  }

  if (m_matchWeight != 0) {
    // The rows that count lie between the floor and the top, and on the board.
    const int lowX =
        static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(range.floorX, range.topX)));
    const int highX = static_cast<int>(
        std::min<int64_t>(AIBoard::kRows, std::max<int64_t>(range.floorX, range.topX)));
    int matches = 0;
    // Counted once all three blocks are down, so a matching pair inside the piece counts from both
    // sides: three equal blocks in a line give 1 + 2 + 1 = 4.
    for (int block = 0; block < 3; ++block) {
      matches += CountMatches(landings[block], m_piece.blocks[block].colour, lowX, highX);
    }
    score = int64_t(m_matchWeight) * matches;
  }
  if (m_randomRange > 0) score += range.dice->Roll(m_randomRange);
  if (m_heightFlag != 0) {
    // Landing on rows 1, 2 and 3 with floor 1 gives 0 + 1 + 2 = 3.
    for (const Landing& landing : landings) height += Distance(landing.x, range.floorX);
  }

  // Takes the piece out again, giving back what each cell held (in reverse, so
  // even cells written twice end as they began).
  for (int i = 2; i >= 0; --i) {
    const Landing& landing = landings[order[i]];
    m_board.At(landing.x, landing.y) = landing.previous;
  }
}
