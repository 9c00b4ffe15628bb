// The board in play as a plain value, and the rules that act on the board alone: the deal and restore,
// the shuffle of shown tiles, gravity, the bomb countdown and the win check. Standard library only: the
// game controller acts here first and then moves the scene objects that mirror it.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace board {

constexpr int kPicturesPerSet = 36;
constexpr int kMaxCells = 160;  // the largest board the tile pool covers
constexpr int kMaxBombs = 10;   // the most bombs a board holds (a saved board with more is refused)
constexpr int kMaxRun = 9;      // cells per path segment
constexpr int kMargin = 1;      // passable cells round the board: what the border strips cover
// The longest side a board may have: its grid (the board, the margin and the blocked ring each side) then
// fits the path finder's 64-bit masks.
constexpr int kMaxSide = 64 - 2 * (kMargin + 1);
constexpr std::int32_t kGoldTile = -1;

// A cell by column and row; row 0 is the top.
struct Cell {
  int c = 0, r = 0;
  friend bool operator==(Cell a, Cell b) { return a.c == b.c && a.r == b.r; }
};

struct Bomb {
  int cell;              // cell index of the tile carrying it
  std::int32_t counter;  // removals left; kept when the bomb goes (removed with its tile, or gone off)
  bool alive;
};

// One tile's content moving from one cell to another (gravity).
struct Move {
  int from, to;
};

class Board {
 public:
  // Grid values the path finder reads: a shown tile holds its type, these two are reserved.
  static constexpr std::int32_t kBlocked = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kEmpty = kBlocked + 1;

  Board() : Board(0, 0) {}
  Board(int W, int H);  // every cell hidden, type 0, no bombs

  int W() const { return W_; }
  int H() const { return H_; }
  int size() const { return W_ * H_; }
  // The cell index, column-major: the order of the tile list and of the saved arrays.
  int index(int c, int r) const { return c * H_ + r; }
  int index(Cell k) const { return index(k.c, k.r); }
  Cell cell(int i) const { return {i / H_, i % H_}; }
  bool on_board(int c, int r) const { return c >= 0 && c < W_ && r >= 0 && r < H_; }

  std::int32_t type(int i) const { return type_[static_cast<std::size_t>(i)]; }
  bool shown(int i) const { return grid_[g(i)] != kEmpty; }
  // The counter of the live bomb on cell i, 0 when it carries none.
  std::int32_t bomb(int i) const;
  int bomb_id(int i) const { return bomb_of_[static_cast<std::size_t>(i)]; }
  const std::vector<Bomb>& bombs() const { return bombs_; }
  int shown_count() const { return shown_count_; }
  bool cleared() const { return shown_count_ == 0; }

  // Types at or below kEmpty cannot be held: they are the grid's reserved values.
  static bool valid_type(std::int32_t t) { return t > kEmpty; }
  void set_type(int i, std::int32_t t);
  void set_shown(int i, bool on);
  // Puts a live bomb on cell i (which has none) and returns its number.
  int add_bomb(int i, std::int32_t counter);
  // The tile goes: hidden, and a bomb on it goes with it (its counter is kept in its record).
  void remove(int i);

  // The grid form: the board inside a passable margin inside a blocked ring, column-major.
  int grid_height() const { return H_ + 2 * (kMargin + 1); }
  int grid_index(int c, int r) const { return (c + kMargin + 1) * grid_height() + (r + kMargin + 1); }
  const std::int32_t* grid() const { return grid_.data(); }
  int grid_width() const { return W_ + 2 * (kMargin + 1); }
  // The grid's passable cells as bit masks, one per grid row (bit = grid column) and one per grid column
  // (bit = grid row), so a run of passable cells is one bit count. Kept only while the grid fits 64 bits.
  bool has_masks() const { return !row_pass_.empty(); }
  const std::uint64_t* row_masks() const { return row_pass_.data(); }
  const std::uint64_t* column_masks() const { return column_pass_.data(); }
  // The grid column and row of cell i, as grid_index places them, by a multiply with H's reciprocal rather
  // than a division: exact below 2^16 cells, which every board with masks is.
  Cell masked_grid_cell(int i) const {
    const int c = static_cast<int>((static_cast<std::uint64_t>(i) * h_reciprocal_) >> 32);
    return {c + kMargin + 1, i - c * H_ + kMargin + 1};
  }
  // The shown tiles by type, kept with the masks, so that the path finder finds a tile's possible partners
  // without a scan of the board. Types share kTypeBuckets buckets (the value modulo the count); per bucket
  // there is one mask per grid column (bit = grid row) and one of the grid columns that hold any.
  static constexpr int kTypeBuckets = 64;
  static int type_bucket(std::int32_t t) { return static_cast<int>(static_cast<std::uint32_t>(t) % kTypeBuckets); }
  std::uint64_t typed_columns(int bucket) const { return typed_columns_[static_cast<std::size_t>(bucket)]; }
  const std::uint64_t* typed_cells(int bucket) const {
    return typed_cells_.data() + static_cast<std::size_t>(bucket) * static_cast<std::size_t>(grid_width());
  }

  // Everything but the grid's storage is compared: two boards that play the same are equal.
  friend bool operator==(const Board& a, const Board& b);

  // Bomb bookkeeping of the countdown and of gravity.
  void set_counter(int k, std::int32_t v) { bombs_[static_cast<std::size_t>(k)].counter = v; }
  void defuse(int k);                   // the bomb goes off or is removed: no longer on its cell
  void move_content(int from, int to);  // type, shown and bomb of from go to to; from is left hidden

 private:
  std::size_t g(int i) const { return static_cast<std::size_t>(grid_index(i / H_, i % H_)); }
  int W_, H_;
  std::vector<std::int32_t> type_;
  std::vector<int> bomb_of_;  // bomb number per cell, -1 for none
  std::vector<Bomb> bombs_;
  void set_pass(int gx, int gy, bool on);
  void set_typed(int gx, int gy, std::int32_t t, bool on);
  std::vector<std::int32_t> grid_;
  std::vector<std::uint64_t> row_pass_, column_pass_;
  std::vector<std::uint64_t> typed_cells_, typed_columns_;  // empty without masks
  std::uint64_t h_reciprocal_ = 0;                          // floor(2^32 / H) + 1, for masked_grid_cell
  int shown_count_ = 0;
};

// ---- deals ----

// The engine's generator: a number in [lo, hi).
using RangeFn = std::function<int(int lo, int hi)>;
// The strong shuffle of a list of indices.
using ShuffleFn = std::function<void(std::vector<int>&)>;

struct DealPlan {
  int W = 0, H = 0;
  int gold = 0;         // gold pairs
  int max_picture = 0;  // pictures 0 ... max_picture
  int bombs = 0;
  std::vector<std::int32_t> counters;  // at least `bombs` of them
};
// A new board: pairs of types (gold pairs first) shuffled over the cells, and the bombs on the first cells
// of a second shuffle, numbered in cell order. Draws exactly as the game always has, so a seed replays.
Board deal(const DealPlan& plan, const RangeFn& range);

// A saved board: types, shown flags and bomb counters in cell order (a counter of 1 or more is a bomb,
// at most kMaxBombs of them). The arrays must hold W·H entries each.
Board restore(int W, int H, const std::vector<std::int32_t>& types, const std::vector<bool>& shown,
              const std::vector<std::int32_t>& counters);

// Why saved arrays cannot be played as a board, or nullptr when they can.
const char* restore_problem(int W, int H, const std::vector<std::int32_t>& types, const std::vector<bool>& shown,
                            const std::vector<std::int32_t>& counters, int pictures);

// The types of the shown tiles are permuted among them; bombs stay on their cells. The shuffle gets the
// list 0 ... n−1 of the shown tiles in cell order; tile k then takes the type of tile list[k]. Returns one
// move per shown tile, from the cell its type left to the cell it went to (a type that stays moves to its own
// cell), in the order of the cells they go to, so that a scene can show each picture travel.
std::vector<Move> permute_shown(Board& b, const ShuffleFn& shuffle);

// ---- gravity ----

// Direction codes of the gravity program (turn::Gravity in core/turn.h): 0 none, 1 left, 2 up, 3 right, 4 down.
// The shown tiles of each row (left, right) or column (up, down) close up toward that edge, keeping their order.
// Appends one move per shown tile, line by line and in line order (a tile that stays moves to its own
// cell), so that a scene can slide each one. Returns false for a code that moves nothing.
bool gravity(Board& b, int dir, std::vector<Move>& moves);

// ---- bombs ----

struct Countdown {
  int exploded = -1;        // the bomb that went off, or −1
  std::vector<int> warned;  // bombs whose counter reached 3
};
// One removal's countdown, bomb by bomb in number order: a live bomb at 1 or less goes off and ends the
// countdown; the others drop by one.
Countdown count_down(Board& b);

}  // namespace board
