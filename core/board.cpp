// The board value and the rules that act on it alone.
#include "core/board.h"

#include <algorithm>
#include <utility>

#include "core/turn.h"

namespace board {

// Negative sides become 0. The grid starts wholly blocked and the loop below opens only the board
// and its margin, which leaves the outermost ring blocked. A 10 by 6 board gets a 14 by 10 grid,
// and its cell (0, 0) lands at index 2 * 10 + 2 = 22.
Board::Board(int W, int H)
    : W_(std::max(0, W)),
      H_(std::max(0, H)),
      type_(static_cast<std::size_t>(W_ * H_), 0),
      bomb_of_(static_cast<std::size_t>(W_ * H_), -1),
      grid_(static_cast<std::size_t>((W_ + 2 * (kMargin + 1)) * (H_ + 2 * (kMargin + 1))), kBlocked) {
  // A shift by 64 or more is undefined, so a grid with a longer side leaves the mask vectors
  // empty, and set_pass and set_typed then do nothing.
  if (grid_width() <= 64 && grid_height() <= 64) {
    row_pass_.assign(static_cast<std::size_t>(grid_height()), 0);
    column_pass_.assign(static_cast<std::size_t>(grid_width()), 0);
    typed_cells_.assign(std::size_t{kTypeBuckets} * static_cast<std::size_t>(grid_width()), 0);
    typed_columns_.assign(kTypeBuckets, 0);
    // With H of 6 this is 715827883; cell 17 times that, shifted right by 32, gives column 2, the
    // same as 17 / 6. The test keeps an empty board from dividing by zero.
    if (H_ > 0) h_reciprocal_ = (std::uint64_t{1} << 32) / static_cast<std::uint64_t>(H_) + 1;
  }
  for (int c = -kMargin; c < W_ + kMargin; ++c)
    for (int r = -kMargin; r < H_ + kMargin; ++r) {
      grid_[static_cast<std::size_t>(grid_index(c, r))] = kEmpty;
      set_pass(c + kMargin + 1, r + kMargin + 1, true);
    }
}

void Board::set_pass(int gx, int gy, bool on) {
  if (row_pass_.empty()) return;
  const std::uint64_t col_bit = std::uint64_t{1} << gx, row_bit = std::uint64_t{1} << gy;
  std::uint64_t& row = row_pass_[static_cast<std::size_t>(gy)];
  std::uint64_t& column = column_pass_[static_cast<std::size_t>(gx)];
  row = on ? row | col_bit : row & ~col_bit;
  column = on ? column | row_bit : column & ~row_bit;
}

void Board::set_typed(int gx, int gy, std::int32_t t, bool on) {
  if (typed_cells_.empty()) return;
  // Types 5 and 69 share bucket 5, and gold, -1, wraps to bucket 63. A set bit therefore only says
  // a tile may match; its exact type has to be read elsewhere.
  const auto k = static_cast<std::size_t>(type_bucket(t));
  std::uint64_t& cells = typed_cells_[k * static_cast<std::size_t>(grid_width()) + static_cast<std::size_t>(gx)];
  const std::uint64_t bit = std::uint64_t{1} << gy, column_bit = std::uint64_t{1} << gx;
  cells = on ? cells | bit : cells & ~bit;
  // The summary bit goes only when the last tile of this bucket has left the column.
  typed_columns_[k] = cells != 0 ? typed_columns_[k] | column_bit : typed_columns_[k] & ~column_bit;
}

std::int32_t Board::bomb(int i) const {
  const int k = bomb_of_[static_cast<std::size_t>(i)];
  return k < 0 ? 0 : bombs_[static_cast<std::size_t>(k)].counter;
}

void Board::set_type(int i, std::int32_t t) {
  type_[static_cast<std::size_t>(i)] = t;
  std::int32_t& v = grid_[g(i)];
  // A hidden cell changes only in type_; set_shown copies the type into the grid later.
  if (v == kEmpty) return;
  if (type_bucket(v) != type_bucket(t)) {
    const int gx = i / H_ + kMargin + 1, gy = i % H_ + kMargin + 1;
    // v still holds the old type here, which is needed to clear the right bucket before the
    // assignment below replaces it.
    set_typed(gx, gy, v, false);
    set_typed(gx, gy, t, true);
  }
  v = t;
}

void Board::set_shown(int i, bool on) {
  std::int32_t& v = grid_[g(i)];
  // Asking for the state the cell already has must change nothing, or shown_count_ would count a
  // tile twice and cleared() would go wrong.
  if ((v != kEmpty) == on) return;
  v = on ? type_[static_cast<std::size_t>(i)] : kEmpty;
  shown_count_ += on ? 1 : -1;
  const int gx = i / H_ + kMargin + 1, gy = i % H_ + kMargin + 1;
  set_pass(gx, gy, !on);
  set_typed(gx, gy, type_[static_cast<std::size_t>(i)], on);
}

int Board::add_bomb(int i, std::int32_t counter) {
  const int k = static_cast<int>(bombs_.size());
  // A bomb's number is its position in bombs_. Records are not erased when a bomb goes, so the
  // numbers of the others stay valid.
  bombs_.push_back({i, counter, true});
  bomb_of_[static_cast<std::size_t>(i)] = k;
  return k;
}

void Board::defuse(int k) {
  Bomb& b = bombs_[static_cast<std::size_t>(k)];
  // A dead record keeps its old cell number, and another bomb may sit there by now; going on would
  // detach that one.
  if (!b.alive) return;
  b.alive = false;
  bomb_of_[static_cast<std::size_t>(b.cell)] = -1;
}

void Board::remove(int i) {
  set_shown(i, false);
  const int k = bomb_of_[static_cast<std::size_t>(i)];
  if (k >= 0) defuse(k);
}

// Whatever the destination held is overwritten, and a bomb there would lose its cell without being
// defused, so a destination other than from must be hidden or already vacated.
void Board::move_content(int from, int to) {
  if (from == to) return;
  const std::int32_t t = type_[static_cast<std::size_t>(from)];
  const bool on = shown(from);
  const int k = bomb_of_[static_cast<std::size_t>(from)];
  set_shown(from, false);
  bomb_of_[static_cast<std::size_t>(from)] = -1;
  set_type(to, t);
  set_shown(to, on);
  bomb_of_[static_cast<std::size_t>(to)] = k;
  if (k >= 0) bombs_[static_cast<std::size_t>(k)].cell = to;
}

bool operator==(const Board& a, const Board& b) {
  if (a.W_ != b.W_ || a.H_ != b.H_ || a.type_ != b.type_ || a.bombs_.size() != b.bombs_.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (a.shown(i) != b.shown(i) || a.bomb(i) != b.bomb(i)) return false;
  return true;
}

// ---- deals ----

namespace {
// A cyclic shuffle: j is drawn strictly below i.
template <class T>
void shuffle_array(std::vector<T>& arr, const RangeFn& range) {
  for (int i = static_cast<int>(arr.size()) - 1; i >= 0; --i) {
    const int j = range(0, i);
    std::swap(arr[static_cast<std::size_t>(i)], arr[static_cast<std::size_t>(j)]);
  }
}
}  // namespace

Board deal(const DealPlan& plan, const RangeFn& range) {
  Board b(plan.W, plan.H);
  const int cells = b.size();
  const int n = cells / 2;
  std::vector<std::int32_t> types(static_cast<std::size_t>(cells), 0);
  std::vector<int> cell_list(static_cast<std::size_t>(cells), 0);
  // At least 1, so the modulo below never divides by zero, and widened before the + 1 so that the
  // largest int cannot overflow.
  const long long kinds = std::max(1LL, static_cast<long long>(plan.max_picture) + 1);
  for (int p = 0; p < 2; ++p)
    for (int j = 0; j < n; ++j) {
      const int cell = p * n + j;  // at most the board's cell count
      const auto at = static_cast<std::size_t>(cell);
      // Both passes write the same sequence, which is what makes pairs. With 12 cells, one gold
      // pair and max_picture 2, each half is -1, 1, 2, 0, 1, 2: gold replaces the first pictures
      // instead of pushing them back.
      types[at] = j < plan.gold ? kGoldTile : static_cast<std::int32_t>(j % kinds);
      cell_list[at] = cell;
    }
  // Both shuffles draw from the one source, so swapping them would turn the same seed into a
  // different board.
  shuffle_array(types, range);
  shuffle_array(cell_list, range);
  std::vector<bool> is_bomb(static_cast<std::size_t>(cells), false);
  for (int k = 0; k < plan.bombs && k < cells; ++k)
    is_bomb[static_cast<std::size_t>(cell_list[static_cast<std::size_t>(k)])] = true;
  std::size_t k = 0;
  for (int i = 0; i < cells; ++i) {
    b.set_type(i, types[static_cast<std::size_t>(i)]);
    b.set_shown(i, true);
    if (is_bomb[static_cast<std::size_t>(i)] && k < plan.counters.size()) b.add_bomb(i, plan.counters[k++]);
  }
  return b;
}

const char* restore_problem(int W, int H, const std::vector<std::int32_t>& types, const std::vector<bool>& shown,
                            const std::vector<std::int32_t>& counters, int pictures) {
  if (W < 1 || H < 1) return "non-positive board size";
  // Widened before multiplying, so huge sides cannot overflow and slip under the limit. The array
  // lengths are then checked before the loops index them.
  const long long n = static_cast<long long>(W) * H;
  if (n > kMaxCells) return "board larger than the tile pool";
  if (W > kMaxSide || H > kMaxSide) return "a board side past the longest the path finder covers";
  if (static_cast<long long>(types.size()) != n || static_cast<long long>(counters.size()) != n ||
      static_cast<long long>(shown.size()) != n)
    return "board arrays do not match WIDTH x HEIGHT";
  int bombs = 0;
  for (std::size_t i = 0; i < counters.size(); ++i)
    if (counters[i] >= 1) {
      ++bombs;
      // Bombs leave with their tiles, so the game never saves one on an empty cell.
      if (!shown[i]) return "a bomb on an empty cell";
    }
  if (bombs > kMaxBombs) return "more than 10 bombs";
  for (auto t : types) {
    if (!Board::valid_type(t)) return "tile type outside the picture set";
    if (pictures > 0 && (t < kGoldTile || t >= pictures)) return "tile type outside the picture set";
  }
  // Tiles go in pairs, so a board with an odd number of them can never be cleared.
  long long on = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) on += shown[i];
  if (on % 2 != 0) return "an odd number of tiles";
  return nullptr;
}

Board restore(int W, int H, const std::vector<std::int32_t>& types, const std::vector<bool>& shown,
              const std::vector<std::int32_t>& counters) {
  Board b(W, H);
  for (int i = 0; i < b.size(); ++i) {
    const auto u = static_cast<std::size_t>(i);
    b.set_type(i, types[u]);
    b.set_shown(i, shown[u]);
    // A counter below 1 means no bomb. Past kMaxBombs further counters are dropped without notice,
    // so the first ones in cell order win.
    if (counters[u] >= 1 && static_cast<int>(b.bombs().size()) < kMaxBombs) b.add_bomb(i, counters[u]);
  }
  return b;
}

std::vector<Move> permute_shown(Board& b, const ShuffleFn& shuffle) {
  std::vector<int> cells;
  std::vector<std::int32_t> types;
  std::vector<int> order;
  for (int i = 0; i < b.size(); ++i) {
    if (!b.shown(i)) continue;
    order.push_back(static_cast<int>(cells.size()));
    cells.push_back(i);
    types.push_back(b.type(i));
  }
  // The list must come back as a permutation of the same length. With cells 2, 5, 7 of types 4, 4,
  // 9 and a list of 2, 0, 1, cell 2 takes the 9 of cell 7, and cells 5 and 7 take the 4s of cells
  // 2 and 5. Reading from the saved types keeps earlier writes from spoiling later ones.
  shuffle(order);
  std::vector<Move> moves;
  moves.reserve(cells.size());
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const auto from = static_cast<std::size_t>(order[k]);
    b.set_type(cells[k], types[from]);
    moves.push_back({cells[from], cells[k]});
  }
  return moves;
}

// ---- gravity ----

bool gravity(Board& b, int dir, std::vector<Move>& moves) {
  if (!turn::slides(dir)) return false;
  const auto code = static_cast<turn::Gravity>(dir);
  const bool rows = code == turn::Gravity::Left || code == turn::Gravity::Right;
  const bool toward_low = code == turn::Gravity::Left || code == turn::Gravity::Up;
  const int lines = rows ? b.H() : b.W(), length = rows ? b.W() : b.H();
  auto at = [&](int line, int pos) { return rows ? b.index(pos, line) : b.index(line, pos); };
  for (int line = 0; line < lines; ++line) {
    const std::size_t start = moves.size();
    for (int pos = 0; pos < length; ++pos)
      if (b.shown(at(line, pos))) moves.push_back({at(line, pos), 0});
    const int count = static_cast<int>(moves.size() - start);
    // In a line of 6 with tiles at 1, 3 and 4, first is 0 toward the low end, giving targets 0, 1,
    // 2, and 3 toward the high end, giving 3, 4, 5.
    const int first = toward_low ? 0 : length - count;
    for (int k = 0; k < count; ++k) moves[start + static_cast<std::size_t>(k)].to = at(line, first + k);
    // Toward the low end tiles move down the line, so the nearest go first; toward the high end the reverse.
    if (toward_low) {
      for (int k = 0; k < count; ++k) {
        const Move& m = moves[start + static_cast<std::size_t>(k)];
        b.move_content(m.from, m.to);
      }
    } else {
      // In a line of 6 with tiles at 1, 3 and 4, 4 goes to 5, then 3 to 4, then 1 to 3. Starting
      // with 1 would overwrite the tile still at 3.
      for (int k = count - 1; k >= 0; --k) {
        const Move& m = moves[start + static_cast<std::size_t>(k)];
        b.move_content(m.from, m.to);
      }
    }
  }
  return true;
}

// ---- bombs ----

Countdown count_down(Board& b) {
  Countdown out;
  for (int k = 0; k < static_cast<int>(b.bombs().size()); ++k) {
    const Bomb& bomb = b.bombs()[static_cast<std::size_t>(k)];
    if (!bomb.alive) continue;
    // Counters 5, 1, 4 become 4, 1, 4 with bomb 1 exploded: earlier bombs have already dropped,
    // later ones are not touched.
    if (bomb.counter <= 1) {
      b.defuse(k);
      out.exploded = k;
      return out;
    }
    b.set_counter(k, bomb.counter - 1);
    // Only the step from 4 to 3 warns, so a bomb that starts at 3 is not reported.
    if (b.bombs()[static_cast<std::size_t>(k)].counter == 3) out.warned.push_back(k);
  }
  return out;
}

}  // namespace board
