// The path finder on the model alone: the listed cases on small drawn boards, and the search against a
// brute-force enumeration of every path and against a walk of the probe order written out as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/path_finder.h"

namespace {

using board::Board;
using board::Cell;
using board::Path;

// A board drawn row by row: '.' an empty cell, '#' a shown tile of a type nothing else has, a digit a shown
// tile of that type, a lower-case letter a hidden tile of type 0 ('a'), 1 ('b') ...
Board drawn(const std::vector<std::string>& rows) {
  const int H = static_cast<int>(rows.size()), W = static_cast<int>(rows[0].size());
  Board b(W, H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const char ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const int i = b.index(c, r);
      if (ch == '#') {
        b.set_type(i, 99);
        b.set_shown(i, true);
      } else if (ch >= '0' && ch <= '9') {
        b.set_type(i, ch - '0');
        b.set_shown(i, true);
      } else if (ch >= 'a' && ch <= 'z') {
        b.set_type(i, ch - 'a');
      }
    }
  return b;
}

std::vector<std::string> full(int W, int H) {
  return std::vector<std::string>(static_cast<std::size_t>(H), std::string(static_cast<std::size_t>(W), '#'));
}

// ---- the obvious versions ----

// What a path may cross: the margin round the board (its corners too) and the board's empty cells.
bool passable(const Board& b, int c, int r) {
  if (c < -board::kMargin || c >= b.W() + board::kMargin || r < -board::kMargin || r >= b.H() + board::kMargin)
    return false;
  return !b.on_board(c, r) || !b.shown(b.index(c, r));
}

// Every path of one to three straight segments of at most nine cells.
bool exists_path(const Board& b, Cell a, Cell t) {
  const Cell dirs[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  auto across = [](Cell d, Cell e) { return d.c * e.c + d.r * e.r == 0; };
  for (Cell d1 : dirs)
    for (int s = 1; s <= 9; ++s) {
      const Cell p1{a.c + d1.c * s, a.r + d1.r * s};
      if (p1 == t) return true;
      if (!passable(b, p1.c, p1.r)) break;
      for (Cell d2 : dirs) {
        if (!across(d1, d2)) continue;
        for (int u = 1; u <= 9; ++u) {
          const Cell p2{p1.c + d2.c * u, p1.r + d2.r * u};
          if (p2 == t) return true;
          if (!passable(b, p2.c, p2.r)) break;
          for (Cell d3 : dirs) {
            if (!across(d2, d3)) continue;
            for (int v = 1; v <= 9; ++v) {
              const Cell p3{p2.c + d3.c * v, p2.r + d3.r * v};
              if (p3 == t) return true;
              if (!passable(b, p3.c, p3.r)) break;
            }
          }
        }
      }
    }
  return false;
}

// The probe order as written: per phase the first segment's direction, the second segment's directions in
// turn, and for each of them the two scans of the third segment. Up on screen is row - 1.
constexpr Cell L{-1, 0}, R{1, 0}, D{0, 1}, U{0, -1};
struct Phase {
  Cell first;
  int seconds;  // how many of the second-segment directions are tried
  Cell second[2];
  Cell third[2][2];
};
// The type search: both perpendicular directions, with the scan table row by row.
constexpr Phase kTypeOrder[4] = {{L, 2, {D, U}, {{L, R}, {R, L}}},
                                 {R, 2, {D, U}, {{R, L}, {R, L}}},
                                 {D, 2, {L, R}, {{U, D}, {U, D}}},
                                 {U, 2, {L, R}, {{U, D}, {U, D}}}};

struct Hit {
  Cell at;
  Cell c1;
  int segments;
  bool horizontal;
};
enum Probe { kBlocked, kPassable, kTarget };

template <class ProbeFn>
std::optional<Hit> walk(const Phase (&order)[4], Cell a, ProbeFn probe) {
  for (const Phase& ph : order) {
    const bool horizontal = ph.first.r == 0;
    for (int s = 1; s <= 9; ++s) {
      const Cell c1{a.c + ph.first.c * s, a.r + ph.first.r * s};
      const Probe p1 = probe(c1);
      if (p1 == kTarget) return Hit{c1, c1, 1, horizontal};
      if (p1 == kBlocked) break;
      for (int k = 0; k < ph.seconds; ++k)
        for (int t = 1; t <= 9; ++t) {
          const Cell c2{c1.c + ph.second[k].c * t, c1.r + ph.second[k].r * t};
          const Probe p2 = probe(c2);
          if (p2 == kTarget) return Hit{c2, c1, 2, horizontal};
          if (p2 == kBlocked) break;
          for (Cell f : ph.third[k])
            for (int u = 1; u <= 9; ++u) {
              const Cell c3{c2.c + f.c * u, c2.r + f.r * u};
              const Probe p3 = probe(c3);
              if (p3 == kBlocked) break;
              if (p3 == kTarget) return Hit{c3, c1, 3, horizontal};
            }
        }
    }
  }
  return std::nullopt;
}

int reference_partner(const Board& b, int from, std::int32_t tp) {
  auto probe = [&](Cell k) {
    if (!passable(b, k.c, k.r) && !b.on_board(k.c, k.r)) return kBlocked;
    if (!b.on_board(k.c, k.r) || !b.shown(b.index(k))) return kPassable;
    return b.type(b.index(k)) == tp ? kTarget : kBlocked;
  };
  const auto hit = walk(kTypeOrder, b.cell(from), probe);
  return hit ? b.index(hit->at) : -1;
}

// The pair test: neighbours first, then one second-segment direction, toward the target, and the third
// segment's scans positive first (right, or up on screen).
std::optional<Hit> reference_connect(const Board& b, int a, int target) {
  const Cell ac = b.cell(a), tc = b.cell(target);
  for (Cell d : {L, U, R, D})
    if (Cell{ac.c + d.c, ac.r + d.r} == tc) return Hit{tc, tc, 1, false};
  const Cell vertical = ac.r < tc.r ? D : U, sideways = ac.c > tc.c ? L : R;
  const Phase order[4] = {{L, 1, {vertical, {}}, {{R, L}, {}}},
                          {R, 1, {vertical, {}}, {{R, L}, {}}},
                          {D, 1, {sideways, {}}, {{U, D}, {}}},
                          {U, 1, {sideways, {}}, {{U, D}, {}}}};
  auto probe = [&](Cell k) {
    if (k == tc) return kTarget;
    return passable(b, k.c, k.r) ? kPassable : kBlocked;
  };
  return walk(order, ac, probe);
}

// Whether the path a Path describes runs from A to B in straight segments of one to nine cells, its corners
// and the cells between them all passable.
bool path_is_valid(const Board& b, int a, int target, const Path& p) {
  const Cell A = b.cell(a), B = b.cell(target);
  std::vector<Cell> points{A};
  if (p.kind != Path::Kind::Direct) {
    // The first corner lies on A's row for a horizontal first segment, on A's column otherwise.
    if (p.horizontal ? p.c1.r != A.r : p.c1.c != A.c) return false;
    points.push_back(p.c1);
    if (p.kind == Path::Kind::TwoTurns) points.push_back(p.horizontal ? Cell{p.c1.c, B.r} : Cell{B.c, p.c1.r});
  }
  points.push_back(B);
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Cell from = points[k], to = points[k + 1];
    if (from.c != to.c && from.r != to.r) return false;
    const int len = std::abs(to.c - from.c) + std::abs(to.r - from.r);
    if (len < 1 || len > board::kMaxRun) return false;
    const Cell step{(to.c > from.c) - (to.c < from.c), (to.r > from.r) - (to.r < from.r)};
    for (int i = 1; i <= len; ++i) {
      const Cell at{from.c + step.c * i, from.r + step.r * i};
      if (at == B) continue;
      if (!passable(b, at.c, at.r)) return false;
    }
  }
  return true;
}

// ---- the listed cases ----

TEST(Connect, NeighboursAndStraightRunsAreDirect) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell a, b;
  };
  const Case cases[] = {
      {"right neighbour", {"####", "#11#", "####"}, {1, 1}, {2, 1}},
      {"left neighbour", {"####", "#11#", "####"}, {2, 1}, {1, 1}},
      {"neighbour below", {"###", "#1#", "#1#", "###"}, {1, 1}, {1, 2}},
      {"neighbour above", {"###", "#1#", "#1#", "###"}, {1, 2}, {1, 1}},
      {"row, partner right", {"########", "1.....1#", "########"}, {0, 1}, {6, 1}},
      {"row, partner left", {"########", "1.....1#", "########"}, {6, 1}, {0, 1}},
      {"column, partner below", {"###", "#1#", "#.#", "#.#", "#1#", "###"}, {1, 1}, {1, 4}},
      {"column, partner above", {"###", "#1#", "#.#", "#.#", "#1#", "###"}, {1, 4}, {1, 1}},
  };
  for (const Case& c : cases) {
    const Board b = drawn(c.rows);
    Path p;
    p.kind = Path::Kind::TwoTurns;
    ASSERT_TRUE(board::connect(b, b.index(c.a), b.index(c.b), &p)) << c.what;
    EXPECT_EQ(p.kind, Path::Kind::Direct) << c.what;
  }
}

TEST(Connect, CornersFollowThePhaseOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell a, b;
    Path::Kind kind;
    Cell c1;
    bool horizontal;
  };
  // A in (2, 5) and B in (4, 5) with a tile between them and empty cells above and below: the down phase
  // comes before the up phase, so the path goes below, through (2, 6) and (4, 6).
  std::vector<std::string> around = full(8, 10);
  around[4] = "##...###";
  around[5] = "##131###";
  around[6] = "##...###";
  // The top row of a full board joins through the margin above it.
  std::vector<std::string> top = full(8, 10);
  top[0] = "#1####1#";
  const Case cases[] = {
      {"below before above", around, {2, 5}, {4, 5}, Path::Kind::TwoTurns, {2, 6}, false},
      {"top row through the margin", top, {1, 0}, {6, 0}, Path::Kind::TwoTurns, {1, -1}, false},
      {"diagonal, corner right of A",
       {"####", "#1.#", "##1#", "####"},
       {1, 1},
       {2, 2},
       Path::Kind::OneTurn,
       {2, 1},
       true},
      {"diagonal, corner below A",
       {"####", "#1##", "#.1#", "####"},
       {1, 1},
       {2, 2},
       Path::Kind::OneTurn,
       {1, 2},
       false},
      {"diagonal up-left, corner left of A",
       {"####", "#1##", "#.1#", "####"},
       {2, 2},
       {1, 1},
       Path::Kind::OneTurn,
       {1, 2},
       true},
  };
  for (const Case& c : cases) {
    const Board b = drawn(c.rows);
    Path p;
    ASSERT_TRUE(board::connect(b, b.index(c.a), b.index(c.b), &p)) << c.what;
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.c1, c.c1) << c.what;
    EXPECT_EQ(p.horizontal, c.horizontal) << c.what;
  }
}

TEST(Connect, NoPathUnderTheTopRowOrOverTenCells) {
  // One row below the top, a full board has no margin to run through.
  std::vector<std::string> second = full(8, 10);
  second[1] = "#1####1#";
  const Board b = drawn(second);
  EXPECT_FALSE(board::connect(b, b.index(1, 1), b.index(6, 1)));
  // Ten cells apart on an otherwise empty board: a straight run would be ten cells long, and a path with
  // two horizontal segments cannot come back to the same row.
  const Board apart = drawn({"............", "1.........1.", "............"});
  EXPECT_FALSE(board::connect(apart, apart.index(0, 1), apart.index(10, 1)));
  EXPECT_FALSE(board::connect(apart, apart.index(10, 1), apart.index(0, 1)));
  const Board nine = drawn({"............", "1........1..", "............"});
  Path p;
  ASSERT_TRUE(board::connect(nine, nine.index(0, 1), nine.index(9, 1), &p));
  EXPECT_EQ(p.kind, Path::Kind::Direct);
  // The same on a column.
  std::vector<std::string> tall(12, "...");
  tall[0][1] = tall[10][1] = '1';
  const Board column = drawn(tall);
  EXPECT_FALSE(board::connect(column, column.index(1, 0), column.index(1, 10)));
}

TEST(Partner, HiddenTilesAreEmptyCellsAndTheFirstMetWins) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    Cell from;
    std::optional<Cell> want;
  };
  const Case cases[] = {
      {"only partner hidden", {"#####", "#2c.#", "#####"}, {1, 1}, std::nullopt},
      {"through a hidden partner to a shown one", {"#####", "#2c2#", "#####"}, {1, 1}, Cell{3, 1}},
      {"right phase before up", {"#2###", "#.###", "#2..2", "#####"}, {1, 2}, Cell{4, 2}},
      {"left before right", {"#####", "2.2.2", "#####"}, {2, 1}, Cell{0, 1}},
      // At s = 1 a path with two turns comes before a path with one turn at s = 2.
      {"shorter first segment first", {"#####", "#..2#", "2..##", "#2###", "#####"}, {3, 1}, Cell{0, 2}},
      // Left phase from (3, 2): first corner (2, 2); turning up to (2, 1), whose scan runs right first.
      {"left then up scans right first", {"#####", "#2.2#", "##.2#", "#####"}, {3, 2}, Cell{3, 1}},
      // Turning down from (2, 1) to (2, 2), the scan runs left first.
      {"left then down scans left first", {"#####", "##.2#", "#2.2#", "#####"}, {3, 1}, Cell{1, 2}},
      // The right phase scans right first in both second directions.
      {"right then down scans right first", {"#####", "#2.##", "#2.2#", "#####"}, {1, 1}, Cell{3, 2}},
      {"right then up scans right first", {"#####", "#2.2#", "#2.##", "#####"}, {1, 2}, Cell{3, 1}},
      // Down phase, second corner (1, 3) two cells left of (3, 3): the scan runs up (row - 1) first.
      {"down then left scans up first", {"#####", "###2#", "#2#.#", "#...#", "#2###", "#####"}, {3, 1}, Cell{1, 2}},
      // Nine empty cells between two tiles: the straight segment ends just before the second one.
      {"ten cells apart on a row", {"############", "#2.........2", "############"}, {1, 1}, std::nullopt},
      {"ten cells apart on a row, from the right",
       {"############", "#2.........2", "############"},
       {11, 1},
       std::nullopt},
      {"ten cells apart on a column",
       {"###", "#2#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#2#"},
       {1, 1},
       std::nullopt},
      {"ten cells apart on a column, from below",
       {"###", "#2#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#2#"},
       {1, 11},
       std::nullopt},
      {"nine cells apart on a row", {"###########", "#2........2", "###########"}, {1, 1}, Cell{10, 1}},
  };
  for (const Case& c : cases) {
    const Board b = drawn(c.rows);
    const int from = b.index(c.from);
    const int got = board::partner(b, from, b.type(from));
    EXPECT_EQ(got, c.want ? b.index(*c.want) : -1) << c.what;
    EXPECT_EQ(got, reference_partner(b, from, b.type(from))) << c.what;
  }
}

// ---- against the obvious versions on seeded random boards ----

struct Size {
  int W, H;
};

TEST(PathFinder, MatchesBruteForceAndTheProbeOrderOnRandomBoards) {
  // Sizes past nine cells on either side, one-cell lines and a board of a single cell.
  const Size sizes[] = {{8, 10}, {12, 2}, {18, 8}, {3, 14}, {1, 12}, {24, 12}, {1, 1}};
  std::mt19937 rng(20240611);
  int joined = 0, apart = 0, partners = 0, lonely = 0, by_turns[3] = {};
  for (const Size sz : sizes)
    for (int round = 0; round < 120; ++round) {
      Board b(sz.W, sz.H);
      const double empty = std::uniform_real_distribution<double>(0.1, 0.9)(rng);
      const int kinds = 1 + static_cast<int>(rng() % 5);
      for (int i = 0; i < b.size(); ++i) {
        b.set_type(i, static_cast<std::int32_t>(rng() % static_cast<unsigned>(kinds)));
        b.set_shown(i, std::uniform_real_distribution<double>(0, 1)(rng) >= empty);
      }
      SCOPED_TRACE(testing::Message() << sz.W << "x" << sz.H << " round " << round);
      for (int q = 0; q < 16; ++q) {
        const int a = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
        if (!b.shown(a)) continue;
        for (int k = 0; k < 3; ++k) {
          const int t = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
          if (t == a || !b.shown(t)) continue;
          Path p;
          const bool got = board::connect(b, a, t, &p);
          ASSERT_EQ(got, exists_path(b, b.cell(a), b.cell(t))) << "pair " << a << " " << t;
          const auto want = reference_connect(b, a, t);
          ASSERT_EQ(got, want.has_value()) << "pair " << a << " " << t;
          if (!got) {
            ++apart;
            continue;
          }
          ++joined;
          ASSERT_TRUE(path_is_valid(b, a, t, p)) << "pair " << a << " " << t;
          const Path::Kind kinds_by_segments[] = {Path::Kind::Direct, Path::Kind::OneTurn, Path::Kind::TwoTurns};
          ASSERT_EQ(p.kind, kinds_by_segments[want->segments - 1]) << "pair " << a << " " << t;
          ++by_turns[want->segments - 1];
          if (p.kind != Path::Kind::Direct) {
            ASSERT_EQ(p.c1, want->c1) << "pair " << a << " " << t;
            ASSERT_EQ(p.horizontal, want->horizontal) << "pair " << a << " " << t;
          }
        }
        const std::int32_t tp = b.type(a);
        const int got = board::partner(b, a, tp);
        ASSERT_EQ(got, reference_partner(b, a, tp)) << "from " << a;
        bool any = false;
        for (int j = 0; j < b.size() && !any; ++j)
          any = j != a && b.shown(j) && b.type(j) == tp && exists_path(b, b.cell(a), b.cell(j));
        ASSERT_EQ(got >= 0, any) << "from " << a;
        ++(any ? partners : lonely);
      }
    }
  // The boards must exercise every outcome.
  EXPECT_GT(joined, 2000);
  EXPECT_GT(apart, 2000);
  EXPECT_GT(partners, 2000);
  EXPECT_GT(lonely, 400);
  for (int n : by_turns) EXPECT_GT(n, 100);
}

TEST(PathFinder, WholeBoardSearchesMatchTheirPlainVersions) {
  const Size sizes[] = {{8, 10}, {18, 8}, {5, 3}, {1, 6}, {0, 0}};
  std::mt19937 rng(77);
  int found = 0, none = 0;
  for (const Size sz : sizes)
    for (int round = 0; round < 150; ++round) {
      Board b(sz.W, sz.H);
      // Many kinds on sparse boards, so that some boards have no move.
      const double empty = std::uniform_real_distribution<double>(0.0, 0.95)(rng);
      const int kinds = 2 + static_cast<int>(rng() % 30);
      for (int i = 0; i < b.size(); ++i) {
        b.set_type(i, static_cast<std::int32_t>(rng() % static_cast<unsigned>(kinds)) - 1);
        b.set_shown(i, std::uniform_real_distribution<double>(0, 1)(rng) >= empty);
      }
      SCOPED_TRACE(testing::Message() << sz.W << "x" << sz.H << " round " << round);
      board::Pair want{-1, -1};
      for (int i = 0; i < b.size(); ++i) {
        if (!b.shown(i)) continue;
        want.a = i;
        want.b = reference_partner(b, i, b.type(i));
        if (want.b >= 0) break;
      }
      const board::Pair got = board::first_pair(b);
      ASSERT_EQ(got.a, want.a);
      ASSERT_EQ(got.b, want.b);
      ASSERT_EQ(board::any_move(b), want.b >= 0);
      ++(want.b >= 0 ? found : none);

      board::Pair equal{-1, -1};
      for (int i = 0; i < b.size() && equal.a < 0; ++i)
        for (int j = 0; j < b.size() && equal.a < 0; ++j)
          if (i != j && b.shown(i) && b.shown(j) && b.type(i) == b.type(j)) equal = {i, j};
      const board::Pair e = board::first_equal_pair(b);
      ASSERT_EQ(e.a, equal.a);
      ASSERT_EQ(e.b, equal.b);
    }
  EXPECT_GT(found, 150);
  EXPECT_GT(none, 100);
}

// ---- boards the search treats apart ----

// Every shown tile's partner and the whole-board pair against the probe-order walk, and random pair tests
// against brute force and the walk. Returns how many shown tiles have a partner.
int expect_plain_results(const Board& b, std::mt19937& rng) {
  int with_partner = 0;
  board::Pair want{-1, -1};
  bool settled = false;
  for (int i = 0; i < b.size(); ++i) {
    if (!b.shown(i)) continue;
    const int want_partner = reference_partner(b, i, b.type(i));
    EXPECT_EQ(board::partner(b, i, b.type(i)), want_partner) << "from " << i;
    with_partner += want_partner >= 0;
    if (!settled) want = {i, want_partner};
    settled = settled || want_partner >= 0;
  }
  const board::Pair got = board::first_pair(b);
  EXPECT_EQ(got.a, want.a);
  EXPECT_EQ(got.b, want.b);
  for (int q = 0; q < 40 && b.size() > 1; ++q) {
    const int a = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
    const int t = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
    if (a == t || !b.shown(a) || !b.shown(t)) continue;
    Path p;
    const bool joined = board::connect(b, a, t, &p);
    const auto walk = reference_connect(b, a, t);
    EXPECT_EQ(joined, exists_path(b, b.cell(a), b.cell(t))) << "pair " << a << " " << t;
    EXPECT_EQ(joined, walk.has_value()) << "pair " << a << " " << t;
    if (!joined || !walk) continue;
    const Path::Kind kinds_by_segments[] = {Path::Kind::Direct, Path::Kind::OneTurn, Path::Kind::TwoTurns};
    EXPECT_EQ(p.kind, kinds_by_segments[walk->segments - 1]) << "pair " << a << " " << t;
    if (walk->segments == 1) continue;
    EXPECT_EQ(p.c1, walk->c1) << "pair " << a << " " << t;
    EXPECT_EQ(p.horizontal, walk->horizontal) << "pair " << a << " " << t;
  }
  return with_partner;
}

void fill_at_random(Board& b, const std::vector<std::int32_t>& types, std::mt19937& rng) {
  const double empty = std::uniform_real_distribution<double>(0.1, 0.9)(rng);
  for (int i = 0; i < b.size(); ++i) {
    b.set_type(i, types[rng() % types.size()]);
    b.set_shown(i, std::uniform_real_distribution<double>(0, 1)(rng) >= empty);
  }
}

TEST(PathFinder, TheLongestSidesAreSearchedAndLongerOnesRefused) {
  // A grid of 64 cells across is the last the masks cover (the board plus two cells each side): boards with
  // sides up to kMaxSide search as the reference walk does; longer ones never reach the path finder.
  std::mt19937 rng(4242);
  int with = 0, without = 0;
  for (const auto& [W, H] : {std::pair{board::kMaxSide, 2}, std::pair{2, board::kMaxSide}})
    for (int round = 0; round < 12; ++round) {
      Board b(W, H);
      ASSERT_TRUE(b.has_masks());
      fill_at_random(b, {0, 1, 2, 3}, rng);
      SCOPED_TRACE(testing::Message() << W << "x" << H << " round " << round);
      const int n = expect_plain_results(b, rng);
      with += n;
      without += b.shown_count() - n;
    }
  EXPECT_GT(with, 200);
  EXPECT_GT(without, 20);

  const int n = (board::kMaxSide + 1) * 2;
  const std::vector<std::int32_t> types(static_cast<std::size_t>(n), 0), counters(types.size(), 0);
  const std::vector<bool> shown(types.size(), true);
  for (const auto& [W, H] : {std::pair{board::kMaxSide + 1, 2}, std::pair{2, board::kMaxSide + 1}}) {
    EXPECT_NE(board::restore_problem(W, H, types, shown, counters, 1), nullptr) << W << "x" << H;
    // Built by hand all the same, it is given no path rather than a wrong one.
    Board b(W, H);
    EXPECT_FALSE(b.has_masks());
    b.set_type(0, 0);
    b.set_shown(0, true);
    b.set_type(1, 0);
    b.set_shown(1, true);
    EXPECT_FALSE(board::connect(b, 0, 1, nullptr));
    EXPECT_EQ(board::first_pair(b).b, -1);
  }
}

TEST(PathFinder, CheckerboardsWithAFewCellsChangedSearchAsTheWalk) {
  // On a checkerboard every path ends within a step of a neighbour, and the search looks only there; a few
  // cells turned over open longer paths beside tiles that are still boxed in, and the board's edge opens
  // the margin to the tiles next to it.
  std::mt19937 rng(5150);
  int with = 0, without = 0;
  for (const Size sz : {Size{24, 12}, Size{8, 10}, Size{5, 5}})
    for (int round = 0; round < 60; ++round) {
      Board b(sz.W, sz.H);
      const int kinds = 2 + round % 12, flips = round % 4 * b.size() / 12;
      for (int i = 0; i < b.size(); ++i) {
        const Cell k = b.cell(i);
        b.set_type(i, static_cast<std::int32_t>(rng() % static_cast<unsigned>(kinds)) +
                          (rng() % 3 == 0 ? Board::kTypeBuckets : 0));
        b.set_shown(i, (k.c + k.r) % 2 == 0);
      }
      for (int f = 0; f < flips; ++f) {
        const int i = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
        b.set_shown(i, !b.shown(i));
      }
      SCOPED_TRACE(testing::Message() << sz.W << "x" << sz.H << " round " << round);
      const int n = expect_plain_results(b, rng);
      with += n;
      without += b.shown_count() - n;
    }
  EXPECT_GT(with, 1000);
  EXPECT_GT(without, 1000);
}

TEST(PathFinder, TypesThatShareABucketAreToldApart) {
  // The board files shown tiles by type into buckets; tiles of other types in a tile's bucket are no partners.
  const std::int32_t k = Board::kTypeBuckets;
  const std::vector<std::int32_t> types = {5, 5 + k, 5 - k, 5 + 2 * k, board::kGoldTile, k - 1};
  for (const std::int32_t t : {5 + k, 5 - k, 5 + 2 * k}) ASSERT_EQ(Board::type_bucket(t), Board::type_bucket(5));
  ASSERT_EQ(Board::type_bucket(board::kGoldTile), Board::type_bucket(k - 1));
  std::mt19937 rng(99);
  int with = 0, without = 0;
  for (const Size sz : {Size{8, 10}, Size{18, 8}, Size{5, 4}})
    for (int round = 0; round < 40; ++round) {
      Board b(sz.W, sz.H);
      fill_at_random(b, types, rng);
      SCOPED_TRACE(testing::Message() << sz.W << "x" << sz.H << " round " << round);
      const int n = expect_plain_results(b, rng);
      with += n;
      without += b.shown_count() - n;
    }
  EXPECT_GT(with, 1000);
  EXPECT_GT(without, 200);
}

TEST(PathFinder, BoardsChangedInPlaySearchTheirNewState) {
  // Removals, gravity, shuffles, retyping and tiles shown again all move tiles under the search.
  std::mt19937 rng(1234);
  const std::int32_t k = Board::kTypeBuckets;
  int with = 0, without = 0;
  for (int game = 0; game < 6; ++game) {
    auto range = [&rng](int lo, int hi) {
      return hi <= lo ? lo : lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo));
    };
    Board b = board::deal({18, 8, 2, 5, 0, {}}, range);
    for (int step = 0; step < 40; ++step) {
      const int i = static_cast<int>(rng() % static_cast<unsigned>(b.size()));
      switch (rng() % 5) {
        case 0: b.remove(i); break;
        case 1: {
          std::vector<board::Move> moves;
          board::gravity(b, 1 + static_cast<int>(rng() % 4), moves);
          break;
        }
        case 2:
          board::permute_shown(b, [&rng](std::vector<int>& list) { std::shuffle(list.begin(), list.end(), rng); });
          break;
        case 3: b.set_type(i, static_cast<std::int32_t>(rng() % 3) + (rng() % 2 == 0 ? 0 : k)); break;
        default: b.set_shown(i, true);
      }
      SCOPED_TRACE(testing::Message() << "game " << game << " step " << step);
      const int n = expect_plain_results(b, rng);
      with += n;
      without += b.shown_count() - n;
    }
  }
  EXPECT_GT(with, 1000);
  EXPECT_GT(without, 100);
}

}  // namespace
