// The benchmark boards. Live boards are dealt as the game deals them and thinned pair by pair; dead boards
// have the same sizes and fills but no move: their shown cells follow a pattern (every cell, a checkerboard,
// one cell in nine), the cells a path joins are found first, and the kinds are then given out so that no two
// joined cells share one.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "core/board.h"
#include "tools/bench/bfs_reference.h"

namespace bench {

enum class Fill { Full, Half, NearlyEmpty };
inline const char* fill_name(Fill f) { return f == Fill::Full ? "full" : f == Fill::Half ? "half" : "nearly empty"; }

struct Size {
  int W, H;
  int kinds;  // pictures four times each
  const char* name;
};
constexpr Size kSizes[] = {{8, 10, 20, "8x10"}, {18, 8, 36, "18x8"}, {24, 12, 72, "24x12"}};
constexpr Fill kFills[] = {Fill::Full, Fill::Half, Fill::NearlyEmpty};

inline int shown_target(const Size& s, Fill f) {
  const int n = s.W * s.H;
  return f == Fill::Full ? n : f == Fill::Half ? n / 2 : (n / 8) & ~1;
}

// A dealt board with random pairs removed down to the fill.
inline board::Board live_board(const Size& s, Fill f, unsigned seed) {
  std::mt19937 rng(seed);
  auto range = [&rng](int lo, int hi) {
    return hi <= lo ? lo : lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo));
  };
  board::Board b = board::deal({s.W, s.H, 0, s.kinds - 1, 0, {}}, range);
  const int target = shown_target(s, f);
  while (b.shown_count() > target) {
    const int i = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
    if (!b.shown(i)) continue;
    std::vector<int> mates;
    for (int j = 0; j < b.size(); ++j)
      if (j != i && b.shown(j) && b.type(j) == b.type(i)) mates.push_back(j);
    b.remove(i);
    b.remove(mates[rng() % mates.size()]);
  }
  return b;
}

inline bool dead_pattern(Fill f, int c, int r) {
  switch (f) {
    case Fill::Full: return true;
    case Fill::Half: return (c + r) % 2 == 0;
    case Fill::NearlyEmpty: return c % 3 == 1 && r % 3 == 1;
  }
  return false;
}

// A board of the fill's pattern on which no two joined tiles share a kind, each kind at most four times;
// nothing when the colouring fails within its tries.
inline std::optional<board::Board> dead_board(const Size& s, Fill f, unsigned seed, BfsReference& ref) {
  board::Board b(s.W, s.H);
  std::vector<int> cells;
  for (int i = 0; i < b.size(); ++i) {
    const board::Cell k = b.cell(i);
    if (!dead_pattern(f, k.c, k.r)) continue;
    b.set_type(i, -100);  // no kind yet; only shown or hidden matters for which cells are joined
    b.set_shown(i, true);
    cells.push_back(i);
  }
  std::vector<std::vector<int>> joined(static_cast<std::size_t>(b.size()));
  for (int i : cells) ref.joined_cells(b, i, [&](int j) { joined[static_cast<std::size_t>(i)].push_back(j); });
  std::mt19937 rng(seed);
  for (int attempt = 0; attempt < 4000; ++attempt) {
    // The most joined cells first, ties in random order.
    std::shuffle(cells.begin(), cells.end(), rng);
    std::stable_sort(cells.begin(), cells.end(), [&](int x, int y) {
      return joined[static_cast<std::size_t>(x)].size() > joined[static_cast<std::size_t>(y)].size();
    });
    std::vector<int> kind(static_cast<std::size_t>(b.size()), -1), used(static_cast<std::size_t>(s.kinds), 0);
    bool ok = true;
    for (int i : cells) {
      std::vector<bool> taken(static_cast<std::size_t>(s.kinds), false);
      for (int j : joined[static_cast<std::size_t>(i)])
        if (kind[static_cast<std::size_t>(j)] >= 0)
          taken[static_cast<std::size_t>(kind[static_cast<std::size_t>(j)])] = true;
      // Prefer the kind with the most copies already out, so that kinds do repeat.
      int best = -1;
      const int offset = static_cast<int>(rng() % static_cast<unsigned>(s.kinds));
      for (int n = 0; n < s.kinds; ++n) {
        const int k = (n + offset) % s.kinds;
        const auto u = static_cast<std::size_t>(k);
        if (taken[u] || used[u] >= 4) continue;
        if (best < 0 || used[u] > used[static_cast<std::size_t>(best)]) best = k;
      }
      if (best < 0) {
        ok = false;
        break;
      }
      kind[static_cast<std::size_t>(i)] = best;
      ++used[static_cast<std::size_t>(best)];
    }
    if (!ok) continue;
    for (int i : cells) b.set_type(i, kind[static_cast<std::size_t>(i)]);
    return b;
  }
  return std::nullopt;
}

}  // namespace bench
