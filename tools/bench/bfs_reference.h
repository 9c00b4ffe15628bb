// The benchmarks' yardstick: a breadth-first search over segments on the board's grid form. Level k holds the
// cells a path of k segments can end on; each level casts rays of up to nine cells at right angles from the
// cells of the level before. It keeps its frontiers and its marks between calls, so a search allocates
// nothing once the workspace has grown to the board.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/board.h"

namespace bench {

class BfsReference {
 public:
  // Whether a path joins the tiles on cells a and target.
  bool connect(const board::Board& b, int a, int target) {
    const int goal = grid_of(b, target);
    return search(b, grid_of(b, a), [goal](int g, std::int32_t) { return g == goal; }) >= 0;
  }

  // A shown tile of type tp joined to the tile on cell from, as a cell index; −1 for none.
  int partner(const board::Board& b, int from, std::int32_t tp) {
    const int start = grid_of(b, from);
    const int g = search(b, start, [start, tp](int at, std::int32_t v) { return v == tp && at != start; });
    return g < 0 ? -1 : cell_of(b, g);
  }

  // The first shown tile in cell order with a partner, and one partner (not necessarily the one the probe
  // order meets first); b is −1 when no tile has one.
  board::Pair first_pair(const board::Board& b) {
    board::Pair p;
    for (int i = 0; i < b.size(); ++i) {
      if (!b.shown(i)) continue;
      p.a = i;
      p.b = partner(b, i, b.type(i));
      if (p.b >= 0) return p;
    }
    return p;
  }

  bool any_move(const board::Board& b) { return first_pair(b).b >= 0; }

  // Every shown cell a path joins to cell from, whatever its type (to build boards with no move).
  template <class Visit>
  void joined_cells(const board::Board& b, int from, Visit visit) {
    const int start = grid_of(b, from);
    search(b, start, [&](int g, std::int32_t v) {
      if (v != board::Board::kBlocked && g != start) visit(cell_of(b, g));
      return false;
    });
  }

 private:
  static int grid_of(const board::Board& b, int i) {
    const board::Cell c = b.cell(i);
    return b.grid_index(c.c, c.r);
  }
  static int cell_of(const board::Board& b, int g) {
    const int gh = b.grid_height();
    return (g / gh - board::kMargin - 1) * b.H() + (g % gh - board::kMargin - 1);
  }

  // Returns the grid index of the first cell for which hit(g, value) holds among the non-passable cells a
  // ray meets, or −1.
  template <class Hit>
  int search(const board::Board& b, int start, Hit hit) {
    const std::int32_t* grid = b.grid();
    const int gh = b.grid_height();
    const int cells = gh * (b.W() + 2 * (board::kMargin + 1));
    if (static_cast<int>(mark_.size()) < 2 * cells) mark_.assign(static_cast<std::size_t>(2 * cells), 0);
    if (++epoch_ == 0) {  // the stamps wrapped: start the marks afresh
      std::fill(mark_.begin(), mark_.end(), 0);
      epoch_ = 1;
    }
    // Axis 0: the ray ran along a row; the next one runs along a column. Axis 2 (the start) turns both ways.
    const int strides[2][2] = {{-gh, gh}, {-1, 1}};
    frontier_.clear();
    frontier_.push_back({start, 2});
    for (int level = 1; level <= 3; ++level) {
      next_.clear();
      for (const auto& [from, axis] : frontier_)
        for (int along = 0; along < 2; ++along) {
          if (along == axis) continue;  // a new segment turns
          for (const int d : strides[along]) {
            int g = from;
            for (int step = 1; step <= board::kMaxRun; ++step) {
              g += d;
              const std::int32_t v = grid[g];
              if (v != board::Board::kEmpty) {
                if (hit(g, v)) return g;
                break;
              }
              if (level == 3) continue;
              std::uint32_t& m = mark_[static_cast<std::size_t>(2 * g + along)];
              if (m == epoch_) continue;
              m = epoch_;
              next_.push_back({g, along});
            }
          }
        }
      std::swap(frontier_, next_);
    }
    return -1;
  }

  std::vector<std::uint32_t> mark_;  // per grid cell and axis: the search that last reached it
  std::uint32_t epoch_ = 0;
  std::vector<std::pair<int, int>> frontier_, next_;
};

}  // namespace bench
