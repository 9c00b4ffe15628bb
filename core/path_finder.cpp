// The path finder: the searches on the board's passable-cell masks and its shown tiles by type. Every board
// the game plays has a grid that fits 64 bits (no side past kMaxSide: the table reader and the saved-board
// check refuse longer ones), so these are the only searches; a board built past that is never searched. A grid value is
// a shown tile's type or one of the reserved values for a passable cell (a hidden tile, the margin) and a blocked one
// (the ring beyond the margin); runs never leave the ring, since each stops at its first blocked cell.
#include "core/path_finder.h"

#include <algorithm>
#include <bit>

namespace board {

namespace {

// ---- the searches on the passable-cell masks ----
// A run of passable cells is one bit count, so each segment costs a few instructions instead of a probe per
// cell; the order in which paths are met, and so the path taken, is that of the probe loops (the tests walk
// them cell by cell as the reference). Each
// direction is a template argument, so the loops carry no switch and a step is one addition.

enum Dir { kLeftDir, kRightDir, kDownDir, kUpDir };
constexpr bool horizontal(Dir d) { return d == kLeftDir || d == kRightDir; }
constexpr Dir opposite(Dir d) {
  return d == kLeftDir ? kRightDir : d == kRightDir ? kLeftDir : d == kDownDir ? kUpDir : kDownDir;
}
constexpr int step_x(Dir d) { return d == kLeftDir ? -1 : d == kRightDir ? 1 : 0; }
constexpr int step_y(Dir d) { return d == kUpDir ? -1 : d == kDownDir ? 1 : 0; }

// Bits that cap a count at kMaxRun and keep its argument nonzero.
constexpr std::uint64_t kCapLow = std::uint64_t{1} << kMaxRun, kCapHigh = std::uint64_t{1} << (63 - kMaxRun);

struct Masks {
  const std::int32_t* grid;
  const std::uint64_t* rows;     // per grid row, bit = grid column
  const std::uint64_t* columns;  // per grid column, bit = grid row
  int gh;

  explicit Masks(const Board& b)
      : grid(b.grid()), rows(b.row_masks()), columns(b.column_masks()), gh(b.grid_height()) {}

  // Passable cells after (x, y) toward d, at most kMaxRun. (x, y) is never on the blocked ring, so every
  // shift is by 1 ... 63.
  template <Dir d>
  int run(int x, int y) const {
    if constexpr (d == kLeftDir) return std::countl_zero(~(rows[y] << (64 - x)) | kCapHigh);
    if constexpr (d == kRightDir) return std::countr_zero(~(rows[y] >> (x + 1)) | kCapLow);
    if constexpr (d == kDownDir) return std::countr_zero(~(columns[x] >> (y + 1)) | kCapLow);
    return std::countl_zero(~(columns[x] << (64 - y)) | kCapHigh);
  }
  template <Dir d>
  int stride() const {
    return d == kLeftDir ? -gh : d == kRightDir ? gh : d == kDownDir ? 1 : -1;
  }
  // The cell just past a run of n from grid index g toward d, when the run stopped short of the segment
  // limit on a tile of type tp; −1 otherwise. The cell past a run is never passable, and the ring never
  // holds a type.
  template <Dir d>
  int hit_after(int g, int n, std::int32_t tp) const {
    if (n >= kMaxRun) return -1;
    const int at = g + (n + 1) * stride<d>();
    return grid[at] == tp ? at : -1;
  }
  // Whether the four neighbours of (x, y) are all shown tiles or ring: then only a neighbour can be joined.
  bool shut_in(int x, int y) const { return (((rows[y] >> (x - 1)) & 5) | ((columns[x] >> (y - 1)) & 5)) == 0; }
  // Whether the four cells two steps straight from (x, y) and its four diagonals are all shown tiles or
  // ring: then a path ends within one step of a neighbour (as on a checkerboard), and only the cells
  // next_cells gives can be joined. (x, y) is on the board, so every shift is by 0 ... 63.
  bool boxed_in(int x, int y) const {
    return (((rows[y - 1] >> (x - 1)) & 5) | ((rows[y + 1] >> (x - 1)) & 5) | ((rows[y] >> (x - 2)) & 17) |
            ((columns[x] >> (y - 2)) & 17)) == 0;
  }
  // For a boxed-in tile at (x, y), whether any cell a path can end on holds a tile of `cells` (a type
  // bucket's masks per grid column): a shown neighbour, or past a passable neighbour the cell beyond it and
  // the two beside it. Branch-free, as most tiles on such boards have none.
  bool next_cells_hold(int x, int y, const std::uint64_t* cells) const {
    const std::uint64_t l = (rows[y] >> (x - 1)) & 1, r = (rows[y] >> (x + 1)) & 1;
    const std::uint64_t u = (columns[x] >> (y - 1)) & 1, d = (columns[x] >> (y + 1)) & 1;
    const std::uint64_t one = std::uint64_t{1} << y;
    // A passable neighbour on a column reaches the cells above and below it; one on the row above or below
    // reaches that row's cells left and right of x.
    const std::uint64_t side_l = (l ? (one << 1 | one >> 1) : one) | (u * (one >> 1)) | (d * (one << 1));
    const std::uint64_t side_r = (r ? (one << 1 | one >> 1) : one) | (u * (one >> 1)) | (d * (one << 1));
    const std::uint64_t middle = (u ? one >> 2 : one >> 1) | (d ? one << 2 : one << 1);
    return ((cells[x - 2] & (l * one)) | (cells[x - 1] & side_l) | (cells[x] & middle) | (cells[x + 1] & side_r) |
            (cells[x + 2] & (r * one))) != 0;
  }
};

// ---- the pair test ----

enum class Found { None, Direct, OneTurn, TwoTurns };

// The first corners of one phase toward the target, which lies `across` cells (1 ... kMaxRun) away in
// direction E. Only the second corner on the target's line can end a third segment on the target, so each
// first corner costs at most two runs.
template <Dir P, Dir E>
Found corners(const Masks& m, int ax, int ay, int bx, int by, int across, int r1, int& s_found) {
  int x1 = ax, y1 = ay;
  for (int s = 1; s <= r1; ++s) {
    x1 += step_x(P);
    y1 += step_y(P);
    const int r2 = m.run<E>(x1, y1);
    if (horizontal(P) ? x1 == bx : y1 == by) {
      if (r2 < across - 1) continue;
      s_found = s;
      return Found::OneTurn;
    }
    if (r2 < across) continue;
    int along, r3;
    if constexpr (horizontal(P)) {
      along = bx > x1 ? bx - x1 : x1 - bx;
      if (along > kMaxRun) continue;
      r3 = bx > x1 ? m.run<kRightDir>(x1, by) : m.run<kLeftDir>(x1, by);
    } else {
      along = by > y1 ? by - y1 : y1 - by;
      if (along > kMaxRun) continue;
      r3 = by > y1 ? m.run<kDownDir>(bx, y1) : m.run<kUpDir>(bx, y1);
    }
    if (r3 < along - 1) continue;
    s_found = s;
    return Found::TwoTurns;
  }
  return Found::None;
}

template <Dir P>
Found connect_phase(const Masks& m, int ax, int ay, int bx, int by, int& s_found) {
  const int r1 = m.run<P>(ax, ay);
  // The second segment runs toward the target's line.
  const int across = horizontal(P) ? by - ay : bx - ax;
  if (across != 0 && across >= -kMaxRun && across <= kMaxRun) {
    constexpr Dir toward_low = horizontal(P) ? kUpDir : kLeftDir, toward_high = opposite(toward_low);
    const Found f = across < 0 ? corners<P, toward_low>(m, ax, ay, bx, by, -across, r1, s_found)
                               : corners<P, toward_high>(m, ax, ay, bx, by, across, r1, s_found);
    if (f != Found::None) return f;
  }
  // The straight run is met after every first corner before its end.
  if (r1 < kMaxRun && ax + step_x(P) * (r1 + 1) == bx && ay + step_y(P) * (r1 + 1) == by) return Found::Direct;
  return Found::None;
}

template <Dir P>
bool connect_found(Found f, Cell a, int s, Path* path) {
  if (f == Found::None) return false;
  if (!path) return true;
  if (f == Found::Direct) {
    *path = {Path::Kind::Direct, a, false};
  } else {
    const Cell c1{a.c + step_x(P) * s, a.r + step_y(P) * s};
    *path = {f == Found::OneTurn ? Path::Kind::OneTurn : Path::Kind::TwoTurns, c1, horizontal(P)};
  }
  return true;
}

bool connect_masks(const Board& b, int a, int target, Path* path) {
  const Masks m(b);
  const Cell A = b.masked_grid_cell(a), B = b.masked_grid_cell(target);
  const int ax = A.c, ay = A.r, bx = B.c, by = B.r;
  const Cell ac{ax - kMargin - 1, ay - kMargin - 1};
  const int dcol = bx > ax ? bx - ax : ax - bx, drow = by > ay ? by - ay : ay - by;
  if (dcol + drow == 1) {
    if (path) *path = {Path::Kind::Direct, ac, false};
    return true;
  }
  if (m.shut_in(ax, ay)) return false;
  int s = 0;
  Found f = connect_phase<kLeftDir>(m, ax, ay, bx, by, s);
  if (f != Found::None) return connect_found<kLeftDir>(f, ac, s, path);
  f = connect_phase<kRightDir>(m, ax, ay, bx, by, s);
  if (f != Found::None) return connect_found<kRightDir>(f, ac, s, path);
  f = connect_phase<kDownDir>(m, ax, ay, bx, by, s);
  if (f != Found::None) return connect_found<kDownDir>(f, ac, s, path);
  f = connect_phase<kUpDir>(m, ax, ay, bx, by, s);
  return connect_found<kUpDir>(f, ac, s, path);
}

// ---- the type search ----

// The probe order walked on the masks, knowing which lines can hold a partner: `rows` and `columns` are
// bit masks of the grid rows and columns that hold shown tiles of the type (other than the start). A
// third segment runs along one line, so only second corners on such lines need their scans; skipping the
// others changes nothing, as their scans cannot end on a partner.
struct Lines {
  std::uint64_t rows, columns;
};

// One second segment of r2 cells from the first corner (x1, y1) at grid index g1 toward E, and from those of
// its cells that lie on a line of `lines` the third-segment scans toward F1, then F2.
template <Dir E, Dir F1, Dir F2>
int second_segment(const Masks& m, int x1, int y1, int g1, int r2, Lines lines, std::int32_t tp) {
  if (r2 > 0) {
    // The second corners as bits along the second segment's line, nearest first.
    constexpr bool down_column = !horizontal(E);
    constexpr Dir kAlong = down_column ? kDownDir : kRightDir;
    const int pos = down_column ? y1 : x1;
    const int lo = step_x(E) + step_y(E) < 0 ? pos - r2 : pos + 1;
    std::uint64_t seconds = (((std::uint64_t{1} << r2) - 1) << lo) & (down_column ? lines.rows : lines.columns);
    while (seconds != 0) {
      int k;
      if constexpr (step_x(E) + step_y(E) > 0) {
        k = std::countr_zero(seconds);
        seconds &= seconds - 1;
      } else {
        k = 63 - std::countl_zero(seconds);
        seconds &= ~(std::uint64_t{1} << k);
      }
      const int x2 = down_column ? x1 : k, y2 = down_column ? k : y1;
      const int g2 = g1 + (k - pos) * m.stride<kAlong>();
      if (const int at = m.hit_after<F1>(g2, m.run<F1>(x2, y2), tp); at >= 0) return at;
      if (const int at = m.hit_after<F2>(g2, m.run<F2>(x2, y2), tp); at >= 0) return at;
    }
  }
  return m.hit_after<E>(g1, r2, tp);
}

template <Dir P>
int partner_phase(const Masks& m, int x, int y, int g, Lines lines, std::int32_t tp) {
  // Second directions: down then up, or left then right. Third-segment scans: right then left, or up then
  // down, except that the left phase turning down scans left first.
  constexpr Dir E1 = horizontal(P) ? kDownDir : kLeftDir, E2 = opposite(E1);
  constexpr Dir F = horizontal(P) ? kRightDir : kUpDir, F1 = P == kLeftDir ? kLeftDir : F;
  const int r1 = m.run<P>(x, y);
  int x1 = x, y1 = y, g1 = g;
  for (int s = 1; s <= r1; ++s) {
    x1 += step_x(P);
    y1 += step_y(P);
    g1 += m.stride<P>();
    if (const int at = second_segment<E1, F1, opposite(F1)>(m, x1, y1, g1, m.run<E1>(x1, y1), lines, tp); at >= 0)
      return at;
    if (const int at = second_segment<E2, F, opposite(F)>(m, x1, y1, g1, m.run<E2>(x1, y1), lines, tp); at >= 0)
      return at;
  }
  return m.hit_after<P>(g, r1, tp);
}

// The first partner met in the probe order, or −1. Kept out of line: it runs only when two or more tiles
// are joined, and the search that calls it stays small.
[[gnu::noinline]] int partner_in_order(const Masks& m, int x, int y, int g, Lines lines, std::int32_t tp) {
  if (const int at = partner_phase<kLeftDir>(m, x, y, g, lines, tp); at >= 0) return at;
  if (const int at = partner_phase<kRightDir>(m, x, y, g, lines, tp); at >= 0) return at;
  if (const int at = partner_phase<kDownDir>(m, x, y, g, lines, tp); at >= 0) return at;
  return partner_phase<kUpDir>(m, x, y, g, lines, tp);
}

// A tile's runs of passable cells in the four directions, at most kMaxRun each.
struct Reach {
  int x, y, left, right, up, down;
};
Reach reach(const Masks& m, int x, int y) {
  return {x, y, m.run<kLeftDir>(x, y), m.run<kRightDir>(x, y), m.run<kUpDir>(x, y), m.run<kDownDir>(x, y)};
}

// Bits lo ... hi, for 0 <= lo <= hi <= 63.
inline std::uint64_t span(int lo, int hi) { return ((std::uint64_t{2} << (hi - lo)) - 1) << lo; }

// Whether any path joins tile a to the tile at (bx, by), whatever the probe order. A path is a straight
// run; or a segment along a row, one along a column and one along a row, either outer one possibly
// missing; or the same with rows and columns swapped. In the second kind the runs of the two rows must
// share a column that is passable all the way between them.
// The middle-segment test of joined(), for either orientation: a's run along its line spans
// [a_at - a_low, a_at + a_high]; b's runs along its own line are asked for only where they matter; lines[k]
// are the masks of the lines that the middle segment crosses, from a_line to b_line.
template <class BLow, class BHigh>
bool crosses(int a_at, int a_low, int a_high, int b_at, BLow b_low, BHigh b_high, int a_line, int b_line,
             const std::uint64_t* lines) {
  int lo = a_at - a_low, hi = a_at + a_high;
  if (b_at < lo) {
    if (lo - b_at <= kMaxRun) hi = std::min(hi, b_at + b_high());
    else hi = lo - 1;
  } else if (b_at > hi) {
    if (b_at - hi <= kMaxRun) lo = std::max(lo, b_at - b_low());
    else lo = hi + 1;
  } else {
    lo = std::max(lo, b_at - b_low());
    hi = std::min(hi, b_at + b_high());
  }
  if (lo > hi) return false;
  std::uint64_t through = span(lo, hi);
  for (int k = std::min(a_line, b_line) + 1, end = std::max(a_line, b_line); k < end && through != 0; ++k)
    through &= lines[k];
  return through != 0;
}

bool joined(const Masks& m, const Reach& a, int bx, int by) {
  const int dx = bx - a.x, dy = by - a.y;
  // A path reaches a shut-in tile only in one step.
  if (m.shut_in(bx, by)) return dx * dx + dy * dy == 1;
  if (dy == 0) {
    if (dx < 0 ? a.left < kMaxRun && -dx == a.left + 1 : a.right < kMaxRun && dx == a.right + 1) return true;
  } else if (dy >= -kMaxRun && dy <= kMaxRun &&
             crosses(
                 a.x, a.left, a.right, bx, [&] { return m.run<kLeftDir>(bx, by); },
                 [&] { return m.run<kRightDir>(bx, by); }, a.y, by, m.rows)) {
    return true;
  }
  return dx != 0 && dx >= -kMaxRun && dx <= kMaxRun &&
         crosses(
             a.y, a.up, a.down, by, [&] { return m.run<kUpDir>(bx, by); }, [&] { return m.run<kDownDir>(bx, by); }, a.x,
             bx, m.columns);
}

// The lines that hold shown tiles of type tp other than the one at grid index g.
[[gnu::noinline]] Lines typed_lines(const Board& b, const Masks& m, int bucket, int g, std::int32_t tp) {
  const std::uint64_t* cells = b.typed_cells(bucket);
  Lines lines{0, 0};
  for (std::uint64_t columns = b.typed_columns(bucket); columns != 0; columns &= columns - 1) {
    const int bx = std::countr_zero(columns);
    for (std::uint64_t rows = cells[bx]; rows != 0; rows &= rows - 1) {
      const int by = std::countr_zero(rows), at = bx * m.gh + by;
      if (at == g || m.grid[at] != tp) continue;
      lines.rows |= std::uint64_t{1} << by;
      lines.columns |= std::uint64_t{1} << bx;
    }
  }
  return lines;
}

// The cell index of a grid index that lies on the board.
inline int board_index(const Board& b, int g) {
  const int gh = b.grid_height();
  return (g / gh - kMargin - 1) * b.H() + (g % gh - kMargin - 1);
}

// The partner of the tile on cell i, at grid column x and row y (grid index g), as a cell index, or −1. Only
// the other shown tiles of the type can be partners: each is tested on its own, and only when two or more
// are joined does the probe order have to pick between them. With `later_only`, the tiles before this one
// in cell order are known to have no partner at all, so they cannot be this tile's either.
int partner_masks(const Board& b, const Masks& m, int i, int x, int y, int g, std::int32_t tp, bool later_only) {
  const int gh = m.gh, H = b.H();
  if (m.shut_in(x, y)) {
    // Each phase ends at its first probe: the neighbours in phase order.
    return m.grid[g - gh] == tp   ? i - H
           : m.grid[g + gh] == tp ? i + H
           : m.grid[g + 1] == tp  ? i + 1
           : m.grid[g - 1] == tp  ? i - 1
                                  : -1;
  }
  const int bucket = Board::type_bucket(tp);
  const std::uint64_t* cells = b.typed_cells(bucket);
  // A tile of the bucket where a short path could end is tested as below (the type and the probe order).
  if (m.boxed_in(x, y) && !m.next_cells_hold(x, y, cells)) return -1;
  std::uint64_t columns = b.typed_columns(bucket);
  if (later_only) columns &= ~std::uint64_t{0} << x;
  if (columns == 0) return -1;
  const Reach a = reach(m, x, y);
  int found = -1;
  for (; columns != 0; columns &= columns - 1) {
    const int bx = std::countr_zero(columns);
    std::uint64_t rows = cells[bx];
    if (later_only && bx == x) rows &= ~std::uint64_t{0} << (y + 1);
    for (; rows != 0; rows &= rows - 1) {
      const int by = std::countr_zero(rows), at = bx * gh + by;
      if (at == g || m.grid[at] != tp || !joined(m, a, bx, by)) continue;
      if (found >= 0) return board_index(b, partner_in_order(m, x, y, g, typed_lines(b, m, bucket, g, tp), tp));
      found = (bx - kMargin - 1) * H + (by - kMargin - 1);
    }
  }
  return found;
}

}  // namespace

bool connect(const Board& b, int a, int target, Path* path) {
  return b.has_masks() && connect_masks(b, a, target, path);
}

int partner(const Board& b, int from, std::int32_t tp) {
  if (!b.has_masks()) return -1;
  const Cell at = b.masked_grid_cell(from);
  return partner_masks(b, Masks(b), from, at.c, at.r, b.grid_index(at.c - kMargin - 1, at.r - kMargin - 1), tp, false);
}

Pair first_pair(const Board& b) {
  Pair p;
  if (!b.has_masks()) return p;
  const std::int32_t* grid = b.grid();
  // The shown tiles of a column are the board rows that are not passable.
  const Masks m(b);
  const std::uint64_t board_rows = b.H() == 0 ? 0 : span(kMargin + 1, kMargin + b.H());
  for (int x = kMargin + 1; x <= kMargin + b.W(); ++x) {
    const int column = x * m.gh, first = (x - kMargin - 1) * b.H() - kMargin - 1;
    for (std::uint64_t shown = ~m.columns[x] & board_rows; shown != 0; shown &= shown - 1) {
      const int y = std::countr_zero(shown);
      p.a = first + y;
      p.b = partner_masks(b, m, p.a, x, y, column + y, grid[column + y], true);
      if (p.b >= 0) return p;
    }
  }
  return p;
}

Pair first_equal_pair(const Board& b) {
  for (int i = 0; i < b.size(); ++i) {
    if (!b.shown(i)) continue;
    for (int j = 0; j < b.size(); ++j)
      if (j != i && b.shown(j) && b.type(j) == b.type(i)) return {i, j};
  }
  return {};
}

}  // namespace board
