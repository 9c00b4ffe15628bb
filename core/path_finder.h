// The connection path finder on the board's grid form: at most three segments of at most nine cells, through
// hidden tiles and the margin round the board. Probes run in a fixed order (phases left, right, down, up;
// shorter segments first), and the first path met is the one taken: it decides the line drawn and the hint
// partner. Where the grid fits 64 bits the search reads the board's bit masks rather than probing cell by
// cell, with the same results; either way it allocates nothing.
#pragma once
#include <cstdint>

#include "core/board.h"

namespace board {

struct Path {
  enum class Kind { Direct, OneTurn, TwoTurns };
  Kind kind = Kind::Direct;
  Cell c1;                  // the first corner (one or two turns)
  bool horizontal = false;  // the first segment runs along a row; the second corner is then (c1.c, B.r),
                            // otherwise (B.c, c1.r)
};

// The pair test between the tiles on cells a and target (the second tile runs toward the first's target
// only). Fills path when given.
bool connect(const Board& b, int a, int target, Path* path = nullptr);

// The first shown tile of type tp, other than the tile on cell from, that a path joins to it; −1 for none.
int partner(const Board& b, int from, std::int32_t tp);

struct Pair {
  int a = -1, b = -1;
};
// The first shown tile in cell order that has a partner, and that partner. With none, b is −1 and a is the
// last shown tile tried (−1 on an empty board).
Pair first_pair(const Board& b);
inline bool any_move(const Board& b) { return first_pair(b).b >= 0; }

// The first shown tile in cell order with another shown tile of its type, and the first such tile: the pair
// the magic item removes, joined or not.
Pair first_equal_pair(const Board& b);

}  // namespace board
