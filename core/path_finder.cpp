// The path finder's probe loops. A grid value is a shown tile's type or one of the reserved values for a
// passable cell (a hidden tile, the margin) and a blocked one (the ring beyond the margin); runs never leave
// the ring, since each stops at its first blocked cell.
#include "core/path_finder.h"

#include <bit>

namespace board {

namespace {

enum Code { kStop = 0, kPass = 1, kHit = 2 };

struct Strides {
  int left, right, down, up;
};
Strides strides(const Board& b) {
  const int gh = b.grid_height();
  return {-gh, gh, 1, -1};
}

// Probe for one target cell of the grid (the pair test).
inline int probe_cell(const std::int32_t* grid, int at, int target) {
  if (at == target) return kHit;
  return grid[at] == Board::kEmpty ? kPass : kStop;
}

// Probe for any shown tile of type tp.
inline int probe_type(const std::int32_t* grid, int at, std::int32_t tp) {
  const std::int32_t v = grid[at];
  if (v == Board::kEmpty) return kPass;
  return v == tp ? kHit : kStop;
}


bool connect_scan(const Board& b, int a, int target, Path* path) {
  const std::int32_t* grid = b.grid();
  const Cell ac = b.cell(a), tc = b.cell(target);
  const int start = b.grid_index(ac.c, ac.r), goal = b.grid_index(tc.c, tc.r);
  const Strides s = strides(b);
  auto direct = [&] {
    if (path) *path = {Path::Kind::Direct, ac, false};
    return true;
  };
  for (int step : {s.left, s.up, s.right, s.down})
    if (start + step == goal) return direct();

  const int phases[4] = {s.left, s.right, s.down, s.up};
  const Cell units[4] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
  for (int phase = 0; phase < 4; ++phase) {
    const int d = phases[phase];
    const bool horizontal = phase < 2;
    // The second segment runs toward the target only.
    const int e = horizontal ? (ac.r < tc.r ? s.down : s.up) : (ac.c > tc.c ? s.left : s.right);
    const int f1 = horizontal ? s.right : s.up, f2 = horizontal ? s.left : s.down;
    int c1 = start;
    for (int i = 1; i <= kMaxRun; ++i) {
      c1 += d;
      const int code = probe_cell(grid, c1, goal);
      if (code == kHit) return direct();
      if (code == kStop) break;
      auto corner = [&](Path::Kind kind) {
        if (path) *path = {kind, {ac.c + units[phase].c * i, ac.r + units[phase].r * i}, horizontal};
        return true;
      };
      int c2 = c1;
      for (int t = 1; t <= kMaxRun; ++t) {
        c2 += e;
        const int code2 = probe_cell(grid, c2, goal);
        if (code2 == kHit) return corner(Path::Kind::OneTurn);
        if (code2 == kStop) break;
        for (const int f : {f1, f2}) {
          int c3 = c2;
          for (int u = 1; u <= kMaxRun; ++u) {
            c3 += f;
            const int code3 = probe_cell(grid, c3, goal);
            if (code3 == kStop) break;
            if (code3 == kHit) return corner(Path::Kind::TwoTurns);
          }
        }
      }
    }
  }
  return false;
}

// The type search, returning the grid index of the partner found or −1.
int partner_scan(const Board& b, int start, std::int32_t tp) {
  const std::int32_t* grid = b.grid();
  const Strides s = strides(b);
  const int phases[4] = {s.left, s.right, s.down, s.up};
  for (int phase = 0; phase < 4; ++phase) {
    const int d = phases[phase];
    const bool horizontal = phase < 2;
    const int seconds[2] = {horizontal ? s.down : s.left, horizontal ? s.up : s.right};
    int c1 = start;
    for (int i = 1; i <= kMaxRun; ++i) {
      c1 += d;
      const int code = probe_type(grid, c1, tp);
      if (code == kHit) return c1;
      if (code == kStop) break;
      for (int k = 0; k < 2; ++k) {
        const int e = seconds[k];
        // Third-segment scan orders: only the left phase turning up starts to the right.
        int f1, f2;
        if (phase == 0) {
          f1 = k == 0 ? s.left : s.right;
          f2 = k == 0 ? s.right : s.left;
        } else if (phase == 1) {
          f1 = s.right;
          f2 = s.left;
        } else {
          f1 = s.up;
          f2 = s.down;
        }
        int c2 = c1;
        for (int t = 1; t <= kMaxRun; ++t) {
          c2 += e;
          const int code2 = probe_type(grid, c2, tp);
          if (code2 == kHit) return c2;
          if (code2 == kStop) break;
          for (const int f : {f1, f2}) {
            int c3 = c2;
            for (int u = 1; u <= kMaxRun; ++u) {
              c3 += f;
              const int code3 = probe_type(grid, c3, tp);
              if (code3 == kStop) break;
              if (code3 == kHit) return c3;
            }
          }
        }
      }
    }
  }
  return -1;
}

// ---- the same searches on the passable-cell masks ----
// A run of passable cells is one bit count, so each segment costs a few instructions instead of a probe per
// cell; the order in which paths are met, and so the path taken, is that of the probe loops above.

enum Dir { kLeftDir, kRightDir, kDownDir, kUpDir };

struct Masks {
  const Board& b;
  int gh;
  // Passable cells after (gx, gy) in direction d, at most kMaxRun. The start is never on the blocked ring.
  int run(int gx, int gy, int d) const {
    int n;
    switch (d) {
      case kLeftDir: n = std::countl_one(b.row_pass(gy) << (64 - gx)); break;
      case kRightDir: n = std::countr_one(b.row_pass(gy) >> (gx + 1)); break;
      case kDownDir: n = std::countr_one(b.column_pass(gx) >> (gy + 1)); break;
      default: n = std::countl_one(b.column_pass(gx) << (64 - gy)); break;
    }
    return n < kMaxRun ? n : kMaxRun;
  }
};

constexpr int kDx[4] = {-1, 1, 0, 0};
constexpr int kDy[4] = {0, 0, 1, -1};

bool connect_masks(const Board& b, int a, int target, Path* path) {
  const Masks m{b, b.grid_height()};
  const Cell ac = b.cell(a), tc = b.cell(target);
  const int ax = ac.c + kMargin + 1, ay = ac.r + kMargin + 1, bx = tc.c + kMargin + 1, by = tc.r + kMargin + 1;
  const int dcol = bx > ax ? bx - ax : ax - bx, drow = by > ay ? by - ay : ay - by;
  if (dcol + drow == 1) {
    if (path) *path = {Path::Kind::Direct, ac, false};
    return true;
  }
  for (int phase = 0; phase < 4; ++phase) {
    const bool horizontal = phase < 2;
    // The second segment runs toward the target's line; the third can only end on the target along it.
    const int e = horizontal ? (ay < by ? kDownDir : kUpDir) : (ax > bx ? kLeftDir : kRightDir);
    const int across = horizontal ? drow : dcol;
    const int r1 = m.run(ax, ay, phase);
    if (across >= 1 && across <= kMaxRun) {
      for (int s = 1; s <= r1; ++s) {
        const int x1 = ax + kDx[phase] * s, y1 = ay + kDy[phase] * s;
        const int r2 = m.run(x1, y1, e);
        const bool on_target_line = horizontal ? x1 == bx : y1 == by;
        Path::Kind kind;
        if (on_target_line) {
          if (r2 < across - 1) continue;
          kind = Path::Kind::OneTurn;
        } else {
          if (r2 < across) continue;
          const int x2 = horizontal ? x1 : bx, y2 = horizontal ? by : y1;
          const int along = horizontal ? (bx > x2 ? bx - x2 : x2 - bx) : (by > y2 ? by - y2 : y2 - by);
          const int f = horizontal ? (bx > x2 ? kRightDir : kLeftDir) : (by > y2 ? kDownDir : kUpDir);
          if (along > kMaxRun || m.run(x2, y2, f) < along - 1) continue;
          kind = Path::Kind::TwoTurns;
        }
        if (path) *path = {kind, {ac.c + kDx[phase] * s, ac.r + kDy[phase] * s}, horizontal};
        return true;
      }
    }
    if (r1 < kMaxRun && ax + kDx[phase] * (r1 + 1) == bx && ay + kDy[phase] * (r1 + 1) == by) {
      if (path) *path = {Path::Kind::Direct, ac, false};
      return true;
    }
  }
  return false;
}

// Third-segment scan directions of the type search, by phase and second direction (0 first, 1 second).
constexpr int kThird[4][2][2] = {
    {{kLeftDir, kRightDir}, {kRightDir, kLeftDir}},  // left: turning down, turning up
    {{kRightDir, kLeftDir}, {kRightDir, kLeftDir}},  // right
    {{kUpDir, kDownDir}, {kUpDir, kDownDir}},        // down: turning left, turning right
    {{kUpDir, kDownDir}, {kUpDir, kDownDir}},        // up
};
constexpr int kSecond[4][2] = {{kDownDir, kUpDir}, {kDownDir, kUpDir}, {kLeftDir, kRightDir}, {kLeftDir, kRightDir}};

int partner_masks(const Board& b, int gx, int gy, std::int32_t tp) {
  const Masks m{b, b.grid_height()};
  const std::int32_t* grid = b.grid();
  const int gh = m.gh;
  // The cell just past a run, if the run stopped short of the segment limit on a tile of the type.
  auto hit_after = [&](int x, int y, int d, int r) {
    if (r >= kMaxRun) return -1;
    const int at = (x + kDx[d] * (r + 1)) * gh + (y + kDy[d] * (r + 1));
    return grid[at] == tp ? at : -1;
  };
  for (int phase = 0; phase < 4; ++phase) {
    const int r1 = m.run(gx, gy, phase);
    for (int s = 1; s <= r1; ++s) {
      const int x1 = gx + kDx[phase] * s, y1 = gy + kDy[phase] * s;
      for (int k = 0; k < 2; ++k) {
        const int e = kSecond[phase][k];
        const int r2 = m.run(x1, y1, e);
        for (int t = 1; t <= r2; ++t) {
          const int x2 = x1 + kDx[e] * t, y2 = y1 + kDy[e] * t;
          for (const int f : kThird[phase][k]) {
            const int at = hit_after(x2, y2, f, m.run(x2, y2, f));
            if (at >= 0) return at;
          }
        }
        const int at = hit_after(x1, y1, e, r2);
        if (at >= 0) return at;
      }
    }
    const int at = hit_after(gx, gy, phase, r1);
    if (at >= 0) return at;
  }
  return -1;
}

// The cell index of a grid index that lies on the board.
inline int board_index(const Board& b, int g) {
  const int gh = b.grid_height();
  return (g / gh - kMargin - 1) * b.H() + (g % gh - kMargin - 1);
}

int partner_grid(const Board& b, int g, std::int32_t tp) {
  if (b.has_masks()) return partner_masks(b, g / b.grid_height(), g % b.grid_height(), tp);
  return partner_scan(b, g, tp);
}
}  // namespace

bool connect(const Board& b, int a, int target, Path* path) {
  return b.has_masks() ? connect_masks(b, a, target, path) : connect_scan(b, a, target, path);
}

int partner(const Board& b, int from, std::int32_t tp) {
  const Cell c = b.cell(from);
  const int g = partner_grid(b, b.grid_index(c.c, c.r), tp);
  return g < 0 ? -1 : board_index(b, g);
}

Pair first_pair(const Board& b) {
  Pair p;
  for (int c = 0; c < b.W(); ++c) {
    const int column = b.grid_index(c, 0);
    for (int r = 0; r < b.H(); ++r) {
      const std::int32_t v = b.grid()[column + r];
      if (v == Board::kEmpty) continue;
      p.a = c * b.H() + r;
      const int g = partner_grid(b, column + r, v);
      if (g >= 0) {
        p.b = board_index(b, g);
        return p;
      }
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
