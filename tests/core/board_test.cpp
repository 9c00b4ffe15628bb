// The board's own rules on the model: the deal and its replay, restoring saved arrays, the shuffle of the
// shown tiles, gravity against a plain compaction, and the bomb countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"

namespace {

using board::Board;

// The engine's generator as the deal calls it: [lo, hi), and lo for an empty range.
board::RangeFn seeded(std::mt19937& rng) {
  // The empty range is answered before the modulo, which would otherwise divide by zero, and it
  // takes no number from rng.
  return
      [&rng](int lo, int hi) { return hi <= lo ? lo : lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); };
}

// Counts types on shown cells only, so two boards compare equal here whenever they show the same
// tiles, wherever those tiles lie.
std::map<std::int32_t, int> shown_types(const Board& b) {
  std::map<std::int32_t, int> m;
  for (int i = 0; i < b.size(); ++i)
    if (b.shown(i)) ++m[b.type(i)];
  return m;
}

// A random board: some tiles hidden, live bombs on some shown tiles, and some bombs already gone with their
// tiles (their counters kept).
Board random_board(std::mt19937& rng, int W, int H) {
  Board b(W, H);
  // One threshold is drawn for the whole board, so the rounds range from full boards to boards
  // about nine tenths empty.
  const double empty = std::uniform_real_distribution<double>(0.0, 0.9)(rng);
  for (int i = 0; i < b.size(); ++i) {
    // The types run from -1 to 10, so gold tiles take part too. Hidden cells also get a type,
    // which lets the tests check that it survives.
    b.set_type(i, static_cast<std::int32_t>(rng() % 12) - 1);
    b.set_shown(i, std::uniform_real_distribution<double>(0, 1)(rng) >= empty);
  }
  // Bombs whose tiles are removed below still count towards kMaxBombs, because bombs() keeps their
  // records.
  for (int i = 0; i < b.size() && b.bombs().size() < board::kMaxBombs; ++i) {
    if (!b.shown(i) || rng() % 6 != 0) continue;
    b.add_bomb(i, 1 + static_cast<std::int32_t>(rng() % 20));
    // The bomb is added before its tile is removed, which leaves a record that is no longer alive.
    if (rng() % 4 == 0) b.remove(i);
  }
  return b;
}

// ---- deal ----

TEST(Deal, EveryPassListsOneTileOfEachPair) {
  struct Case {
    int W, H, gold, max_picture;
    std::map<std::int32_t, int> counts;
  };
  std::map<std::int32_t, int> twenty, thirty_six;
  // On 8 x 10 there are 40 pairs for 20 pictures: two pairs, or 4 tiles, each. On 24 x 12 there
  // are 144 pairs for 36 pictures: four pairs, or 8 tiles, each.
  for (int t = 0; t < 20; ++t) twenty[t] = 4;
  for (int t = 0; t < 36; ++t) thirty_six[t] = 8;
  const Case cases[] = {
      // Pair j takes picture j mod (max + 1), counting on through the gold pairs: -1, 1, 2, 3, 0, 1.
      {4, 3, 1, 3, {{-1, 2}, {0, 2}, {1, 4}, {2, 2}, {3, 2}}},
      {4, 3, 0, 3, {{0, 4}, {1, 4}, {2, 2}, {3, 2}}},
      {4, 4, 9, 3, {{-1, 16}}},  // as many gold pairs as pairs, or more: all gold
      {8, 10, 0, 19, twenty},
      {24, 12, 0, 35, thirty_six},
      {2, 1, 0, 0, {{0, 2}}},
      // An odd cell count leaves the last entry at type 0, without a partner.
      {3, 3, 0, 3, {{0, 3}, {1, 2}, {2, 2}, {3, 2}}},
  };
  for (const Case& c : cases)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      // The seed may change where the types lie but never how many there are of each, so all four
      // seeds share the same expected counts.
      std::mt19937 rng(seed);
      const Board b = board::deal({c.W, c.H, c.gold, c.max_picture, 0, {}}, seeded(rng));
      ASSERT_EQ(b.W(), c.W);
      ASSERT_EQ(b.H(), c.H);
      EXPECT_EQ(b.shown_count(), c.W * c.H) << c.W << "x" << c.H;
      EXPECT_EQ(shown_types(b), c.counts) << c.W << "x" << c.H << " gold " << c.gold << " seed " << seed;
      EXPECT_TRUE(b.bombs().empty());
    }
}

TEST(Deal, BombsAreNumberedInCellOrder) {
  struct Case {
    int W, H, bombs;
  };
  // The cases include a board where every cell carries a bomb (2 x 2 with 4) and one with none.
  const Case cases[] = {{6, 6, 3}, {8, 10, 10}, {2, 2, 4}, {4, 4, 0}};
  for (const Case& c : cases)
    for (unsigned seed = 1; seed <= 20; ++seed) {
      std::vector<std::int32_t> counters;
      // The counters 3, 5, 7 and so on are all different, so a counter given to the wrong bomb
      // shows up in the comparison.
      for (int k = 0; k < c.bombs; ++k) counters.push_back(3 + 2 * k);
      std::mt19937 rng(seed);
      const Board b = board::deal({c.W, c.H, 0, 5, c.bombs, counters}, seeded(rng));
      ASSERT_EQ(static_cast<int>(b.bombs().size()), c.bombs);
      int carriers = 0, previous = -1;
      for (int i = 0; i < b.size(); ++i) {
        // A negative bomb id marks a cell without a bomb, and its counter must then read 0.
        if (b.bomb_id(i) < 0) {
          EXPECT_EQ(b.bomb(i), 0);
          continue;
        }
        const int k = b.bomb_id(i);
        EXPECT_EQ(k, carriers++) << "seed " << seed;  // the k-th carrier in cell order holds bomb k
        EXPECT_GT(i, previous);
        previous = i;
        EXPECT_EQ(b.bombs()[static_cast<std::size_t>(k)].cell, i);
        EXPECT_TRUE(b.bombs()[static_cast<std::size_t>(k)].alive);
        EXPECT_EQ(b.bomb(i), counters[static_cast<std::size_t>(k)]);
      }
      // The loop checks only the carriers it meets; this total catches a bomb that reached no
      // cell.
      EXPECT_EQ(carriers, c.bombs);
    }
}

TEST(Deal, DrawsReplayTheBoard) {
  // Two cyclic shuffles of W·H entries each, j drawn below i, from the top index down.
  for (const auto& [W, H] : {std::pair{4, 3}, std::pair{8, 10}, std::pair{3, 3}}) {
    // Records the range of every draw. A deal that asked for other ranges, or in another order,
    // would give a different board for the same seed.
    std::vector<std::pair<int, int>> calls;
    std::mt19937 rng(5);
    auto draw = seeded(rng);
    const Board first = board::deal({W, H, 1, 6, 2, {4, 9}}, [&](int lo, int hi) {
      calls.emplace_back(lo, hi);
      return draw(lo, hi);
    });
    std::vector<std::pair<int, int>> want;
    // On 4 x 3 each pass asks for (0, 11) down to (0, 0), 24 draws in all. The last draw of a pass
    // has an empty range but is still requested, so it belongs in the list.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = W * H - 1; i >= 0; --i) want.emplace_back(0, i);
    EXPECT_EQ(calls, want) << W << "x" << H;
    std::mt19937 again(5);
    const Board second = board::deal({W, H, 1, 6, 2, {4, 9}}, seeded(again));
    EXPECT_TRUE(second == first) << W << "x" << H;
  }
  // Worked by hand on 2 x 2 with pictures 0 and 1 and two bombs: type list 0 1 0 1, cell list 0 1 2 3.
  struct Case {
    const char* what;
    std::function<int(int, int)> draw;
    std::vector<std::int32_t> types;
    std::vector<std::int32_t> bombs;  // counter per cell
  };
  // Each step swaps entry i with the drawn entry j. With j = 0 throughout, the cell list goes 0 1
  // 2 3, 3 1 2 0, 2 1 3 0, 1 2 3 0. With j = i - 1 it goes 0 1 3 2, 0 3 1 2, 3 0 1 2. The first
  // two entries are the bomb cells, and the counters 4 and 9 are then handed out in cell order.
  const Case cases[] = {
      // Types 1 0 1 0 and cell list 1 2 3 0: the bombs on cells 1 and 2.
      {"lowest draws", [](int lo, int) { return lo; }, {1, 0, 1, 0}, {0, 4, 9, 0}},
      // Types 1 0 1 0 and cell list 3 0 1 2: the bomb cells come as 3, 0, but bomb 0 is the one in cell 0.
      {"highest draws", [](int lo, int hi) { return hi <= lo ? lo : hi - 1; }, {1, 0, 1, 0}, {4, 0, 0, 9}},
  };
  for (const Case& c : cases) {
    const Board b = board::deal({2, 2, 0, 1, 2, {4, 9}}, c.draw);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b.type(i), c.types[static_cast<std::size_t>(i)]) << c.what << " cell " << i;
      EXPECT_EQ(b.bomb(i), c.bombs[static_cast<std::size_t>(i)]) << c.what << " cell " << i;
    }
  }
}

// ---- saved boards ----

struct Saved {
  // The three arrays run in parallel with one entry per cell. A counter of 1 or more means a bomb;
  // 0 and below mean none.
  int W, H;
  std::vector<std::int32_t> types;
  std::vector<bool> shown;
  std::vector<std::int32_t> counters;
  // With 0 here there is no picture range to check types against, and only the grid's reserved
  // values are refused.
  int pictures = board::kPicturesPerSet;
};

Saved saved(int W, int H) {
  // Clamping keeps a negative product from becoming a huge array size when it is converted to
  // size_t. A board without columns or rows simply gets empty arrays.
  const auto n = static_cast<std::size_t>(std::max(0, W * H));
  return {W, H, std::vector<std::int32_t>(n, 1), std::vector<bool>(n, true), std::vector<std::int32_t>(n, 0)};
}

// Hides one shown tile of every picture left an odd number of times (and its bomb), as play leaves boards:
// in pairs.
void even_out(Saved& s) {
  std::map<std::int32_t, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < s.types.size(); ++i)
    if (s.shown[i]) at[s.types[i]].push_back(i);
  for (auto& [type, cells] : at)
    if (cells.size() % 2) {
      // The last cell in cell order is the one hidden: for cells 2, 5 and 9 that is 9. Its counter
      // is cleared with it, since a bomb on a hidden cell would make the board unplayable.
      s.shown[cells.back()] = false;
      s.counters[cells.back()] = 0;
    }
}

TEST(Restore, RefusesArraysThatAreNotABoard) {
  struct Case {
    const char* what;
    Saved s;
    bool playable;
  };
  // The board is taken by value, so a change made for one case doesn't leak into base or the other
  // cases.
  auto with = [](Saved s, const std::function<void(Saved&)>& change) {
    change(s);
    return s;
  };
  auto bombs = [](int n) {
    // Puts the counters 1 to n on the first n cells, so each of them is a live bomb.
    return [n](Saved& s) {
      for (int k = 0; k < n; ++k) s.counters[static_cast<std::size_t>(k)] = 1 + k;
    };
  };
  const Saved base = saved(4, 4);
  // Most refused cases differ from a playable board in one respect. With both sides at -4 the
  // product is still 16 and the arrays fit, so only the sign can be the reason. The bomb on an
  // empty cell hides two tiles, which keeps the number of shown tiles even. A picture left once is
  // accepted while the total stays even: one tile of picture 2 and 15 of picture 1 make 16.
  const Case cases[] = {
      {"a plain board", base, true},
      {"no columns", saved(0, 4), false},
      {"no rows", saved(4, 0), false},
      {"both sides negative, arrays of their product", with(saved(4, 4), [](Saved& s) { s.W = s.H = -4; }), false},
      {"the largest board", saved(16, 10), true},
      {"past the tile pool", saved(17, 10), false},
      {"one type short", with(base, [](Saved& s) { s.types.pop_back(); }), false},
      {"one shown flag short", with(base, [](Saved& s) { s.shown.pop_back(); }), false},
      {"one counter too many", with(base, [](Saved& s) { s.counters.push_back(0); }), false},
      {"ten bombs", with(base, bombs(10)), true},
      {"eleven bombs", with(base, bombs(11)), false},
      {"eleven counters, one of them 0 and one negative",
       with(base,
            [&](Saved& s) {
              // Eleven counters are written and two are then made non-positive. Nine bombs remain,
              // within the limit of ten, so the limit applies to bombs and not to entries.
              bombs(11)(s);
              s.counters[3] = 0;
              s.counters[7] = -2;
            }),
       true},
      {"gold and the last picture",
       with(base, [](Saved& s) { s.types[0] = s.types[1] = -1, s.types[2] = s.types[3] = 35; }), true},
      {"an odd number of tiles", with(base, [](Saved& s) { s.shown[0] = false; }), false},
      {"an even number of tiles, one picture left once", with(base, [](Saved& s) { s.types[0] = 2; }), true},
      {"a bomb on an empty cell", with(base, [](Saved& s) { s.counters[4] = 5, s.shown[4] = s.shown[5] = false; }),
       false},
      {"one past the last picture", with(base, [](Saved& s) { s.types[2] = 36; }), false},
      {"below gold", with(base, [](Saved& s) { s.types[2] = -2; }), false},
      {"a hidden tile's type is checked too", with(base, [](Saved& s) { s.types[5] = 40, s.shown[5] = false; }), false},
      {"no picture set: any type the grid can hold",
       with(base, [](Saved& s) { s.types[0] = s.types[1] = 1000, s.types[2] = s.types[3] = -7, s.pictures = 0; }),
       true},
      {"no picture set: the grid's reserved values",
       with(base, [](Saved& s) { s.types[0] = s.types[1] = Board::kEmpty, s.pictures = 0; }), false},
      {"no picture set: the blocked value",
       with(base, [](Saved& s) { s.types[0] = s.types[1] = Board::kBlocked, s.pictures = 0; }), false},
  };
  for (const Case& c : cases) {
    // A null result means the arrays can be restored; otherwise it is the reason, printed when the
    // expectation fails.
    const char* problem = board::restore_problem(c.s.W, c.s.H, c.s.types, c.s.shown, c.s.counters, c.s.pictures);
    EXPECT_EQ(problem == nullptr, c.playable) << c.what << ": " << (problem ? problem : "accepted");
  }
}

TEST(Restore, GivesBackTheSavedBoard) {
  std::mt19937 rng(31);
  for (int round = 0; round < 60; ++round) {
    // The sides stay within 16 x 10, the largest board the check accepts. Odd cell counts may
    // occur, because even_out hides the surplus tiles later.
    const int W = 1 + static_cast<int>(rng() % 16), H = 1 + static_cast<int>(rng() % 10);
    Saved s = saved(W, H);
    int bombs = 0;
    for (int i = 0; i < W * H; ++i) {
      const auto u = static_cast<std::size_t>(i);
      // The range -1 to 35 covers gold and every picture of a set.
      s.types[u] = static_cast<std::int32_t>(rng() % 37) - 1;
      s.shown[u] = rng() % 3 != 0;
      // Counters of 0 and below are no bombs.
      s.counters[u] =
          s.shown[u] && bombs < board::kMaxBombs && rng() % 5 == 0 ? static_cast<std::int32_t>(rng() % 30) - 5 : 0;
      // Only counters of at least 1 use up the bomb limit, although the draw can give anything
      // from -5 to 24.
      bombs += s.counters[u] >= 1;
    }
    even_out(s);
    // even_out may have cleared some counters, so the earlier total can be too high and the bombs
    // are counted afresh.
    bombs = 0;
    for (auto c : s.counters) bombs += c >= 1;
    const char* problem = board::restore_problem(W, H, s.types, s.shown, s.counters, s.pictures);
    ASSERT_EQ(problem, nullptr) << problem;
    const Board b = board::restore(W, H, s.types, s.shown, s.counters);
    ASSERT_EQ(b.size(), W * H);
    int k = 0, shown = 0;
    for (int i = 0; i < W * H; ++i) {
      const auto u = static_cast<std::size_t>(i);
      ASSERT_EQ(b.type(i), s.types[u]);
      ASSERT_EQ(b.shown(i), s.shown[u]);
      shown += s.shown[u];
      if (s.counters[u] >= 1) {
        // k advances only on cells with a live counter, so a skipped or repeated bomb number fails
        // at the first cell it affects.
        ASSERT_EQ(b.bomb_id(i), k++);  // numbered in cell order
        ASSERT_EQ(b.bomb(i), s.counters[u]);
      } else {
        ASSERT_EQ(b.bomb_id(i), -1);
        ASSERT_EQ(b.bomb(i), 0);
      }
    }
    EXPECT_EQ(static_cast<int>(b.bombs().size()), bombs);
    EXPECT_EQ(b.shown_count(), shown);
  }
  // A dealt board written out as the save does comes back equal.
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 draws(seed);
    Board dealt = board::deal({8, 10, 2, 19, 3, {5, 7, 9}}, seeded(draws));
    // Cells with bombs are left alone: a removed bomb keeps its record, which the written arrays
    // can't carry, so the restored board would have fewer records. These removals need not leave
    // the pictures in pairs, and restore is called here without restore_problem.
    for (int i = 0; i < dealt.size(); i += 7)
      if (dealt.bomb_id(i) < 0) dealt.remove(i);
    Saved out = saved(8, 10);
    for (int i = 0; i < dealt.size(); ++i) {
      const auto u = static_cast<std::size_t>(i);
      out.types[u] = dealt.type(i);
      out.shown[u] = dealt.shown(i);
      out.counters[u] = dealt.bomb(i);
    }
    EXPECT_TRUE(board::restore(8, 10, out.types, out.shown, out.counters) == dealt) << "seed " << seed;
  }
}

// ---- the shuffle of shown tiles ----

TEST(PermuteShown, MovesTypesAmongShownTilesAndLeavesBombsInPlace) {
  std::mt19937 rng(8);
  for (int round = 0; round < 80; ++round) {
    const int W = 1 + static_cast<int>(rng() % 12), H = 1 + static_cast<int>(rng() % 12);
    Board b = random_board(rng, W, H);
    // The shuffle works in place, so this copy is the reference for every later comparison.
    const Board before = b;
    std::vector<int> shown_cells;
    for (int i = 0; i < b.size(); ++i)
      if (b.shown(i)) shown_cells.push_back(i);
    std::vector<int> order;
    // The callback gets positions in the list of shown tiles, not cell numbers, and reorders them
    // in place. With shown cells 2, 5, 9 and the order 1, 2, 0, cell 2 takes the type from 5, cell
    // 5 from 9 and cell 9 from 2.
    const std::vector<board::Move> moves = board::permute_shown(b, [&](std::vector<int>& list) {
      std::vector<int> identity(shown_cells.size());
      for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<int>(k);
      EXPECT_EQ(list, identity);  // the shown tiles 0 ... n-1 in cell order
      std::shuffle(list.begin(), list.end(), rng);
      order = list;
    });
    // This must hold before the loop below indexes order by k; it also fails if tiles are shown
    // but the callback was not called.
    ASSERT_EQ(order.size(), shown_cells.size());
    EXPECT_EQ(shown_types(b), shown_types(before));
    for (std::size_t k = 0; k < shown_cells.size(); ++k)
      EXPECT_EQ(b.type(shown_cells[k]), before.type(shown_cells[static_cast<std::size_t>(order[k])]));
    // The moves say where each type went: every shown cell gives one and takes one.
    ASSERT_EQ(moves.size(), shown_cells.size());
    std::vector<int> froms, tos;
    for (const board::Move& m : moves) {
      EXPECT_EQ(b.type(m.to), before.type(m.from));
      froms.push_back(m.from);
      tos.push_back(m.to);
    }
    // Targets come in cell order as they are. Sources are sorted first, and matching the same list
    // then proves that no cell gives its type twice or is left out.
    EXPECT_EQ(tos, shown_cells);
    std::sort(froms.begin(), froms.end());
    EXPECT_EQ(froms, shown_cells);
    for (int i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b.shown(i), before.shown(i));
      if (!b.shown(i)) {
        EXPECT_EQ(b.type(i), before.type(i)) << "a hidden cell keeps its type";
      }
      // Bombs belong to the cell in this operation: the type under a bomb may change, but its
      // number and counter stay where they were.
      EXPECT_EQ(b.bomb_id(i), before.bomb_id(i));
      EXPECT_EQ(b.bomb(i), before.bomb(i));
    }
  }
}

// ---- gravity ----

struct Content {
  bool shown;
  std::int32_t type;
  int bomb_id;
  friend bool operator==(const Content&, const Content&) = default;
};

TEST(Gravity, MatchesAPlainCompactionForEveryCode) {
  // A single row, a single column and a single cell are included because packing along one of
  // their axes has nothing to move.
  const std::pair<int, int> sizes[] = {{8, 10}, {18, 8}, {24, 12}, {1, 7}, {7, 1}, {1, 1}};
  std::mt19937 rng(99);
  int moved = 0;
  for (const auto& [W, H] : sizes)
    for (int round = 0; round < 30; ++round)
      for (int dir = -1; dir <= 6; ++dir) {
        Board b = random_board(rng, W, H);
        // The expected result is worked out from this copy, since gravity changes b in place.
        const Board before = b;
        std::vector<board::Move> moves{{-7, -7}};  // gravity appends
        const bool moves_something = board::gravity(b, dir, moves);
        SCOPED_TRACE(testing::Message() << W << "x" << H << " round " << round << " dir " << dir);
        // The result tells whether the code is a direction, not whether a tile changed place: on a
        // 1 x 1 board the codes 1 to 4 still return true.
        ASSERT_EQ(moves_something, dir >= 1 && dir <= 4);
        ASSERT_EQ(moves.front().from, -7);
        if (!moves_something) {
          EXPECT_EQ(moves.size(), 1u);
          EXPECT_TRUE(b == before);
          continue;
        }
        // Each line's shown tiles in order, packed to the edge, carrying type and bomb; every other cell is
        // hidden and keeps the type it had.
        std::vector<Content> want(static_cast<std::size_t>(b.size()));
        for (int i = 0; i < b.size(); ++i) want[static_cast<std::size_t>(i)] = {false, before.type(i), -1};
        std::vector<board::Move> want_moves{{-7, -7}};
        // Code 1 packs rows towards index 0 and 3 towards their end; 2 and 4 do the same for
        // columns. The codes -1, 0, 5 and 6 have already left the loop body above.
        const bool rows = dir == 1 || dir == 3, to_start = dir == 1 || dir == 2;
        const int lines = rows ? H : W, length = rows ? W : H;
        for (int line = 0; line < lines; ++line) {
          std::vector<int> tiles;
          for (int p = 0; p < length; ++p) {
            const int i = rows ? before.index(p, line) : before.index(line, p);
            if (before.shown(i)) tiles.push_back(i);
          }
          // Packing to the end leaves the gap in front: 3 tiles in a line of 8 start at 8 - 3 = 5
          // and fill positions 5, 6 and 7.
          const int first = to_start ? 0 : length - static_cast<int>(tiles.size());
          for (std::size_t k = 0; k < tiles.size(); ++k) {
            const int p = first + static_cast<int>(k);
            const int to = rows ? before.index(p, line) : before.index(line, p);
            // Reads come from before and writes go to want, so a target that is also a later
            // source can't spoil that source's type or bomb.
            want[static_cast<std::size_t>(to)] = {true, before.type(tiles[k]), before.bomb_id(tiles[k])};
            // A tile that stays put is listed too, with from equal to to. The moves are expected
            // line by line, with the tiles of a line in ascending order for either edge.
            want_moves.push_back({tiles[k], to});
            moved += tiles[k] != to;
          }
        }
        for (int i = 0; i < b.size(); ++i)
          ASSERT_EQ((Content{b.shown(i), b.type(i), b.bomb_id(i)}), want[static_cast<std::size_t>(i)]) << "cell " << i;
        // The sizes must match before the loop indexes want_moves by k.
        ASSERT_EQ(moves.size(), want_moves.size());
        for (std::size_t k = 0; k < moves.size(); ++k) {
          EXPECT_EQ(moves[k].from, want_moves[k].from) << "move " << k;
          EXPECT_EQ(moves[k].to, want_moves[k].to) << "move " << k;
        }
        EXPECT_EQ(b.shown_count(), before.shown_count());
        // Live bombs follow their tiles with their counters; the records of gone bombs stay as they were.
        ASSERT_EQ(b.bombs().size(), before.bombs().size());
        for (std::size_t k = 0; k < b.bombs().size(); ++k) {
          const board::Bomb now = b.bombs()[k], then = before.bombs()[k];
          EXPECT_EQ(now.alive, then.alive);
          EXPECT_EQ(now.counter, then.counter);
          if (!now.alive) {
            // The record of a gone bomb still names its old cell, even if another tile has moved
            // there, so the lookups by cell below would be wrong for it.
            EXPECT_EQ(now.cell, then.cell);
            continue;
          }
          EXPECT_EQ(b.bomb_id(now.cell), static_cast<int>(k));
          EXPECT_EQ(b.bomb(now.cell), now.counter);
        }
      }
  // Guards the test itself: if the random boards left almost nothing to move, the comparisons
  // above would prove little.
  EXPECT_GT(moved, 1000);
}

// ---- the bomb countdown ----

TEST(Countdown, BombByBombInNumberOrder) {
  struct Case {
    const char* what;
    // Bomb k sits on cell k, so the counters, removed, after and warned all use the same
    // numbering. exploded is a bomb number, or -1 when none goes off.
    std::vector<std::int32_t> counters;
    std::vector<int> removed;  // bombs whose tiles went before this removal
    std::vector<std::int32_t> after;
    int exploded;
    std::vector<int> warned;
  };
  // Take 4, 6, 1, 4: bomb 0 drops to 3 and warns, bomb 1 drops to 5, and bomb 2 is at 1, so it
  // goes off. The pass stops there, and bomb 3 keeps its 4 without a warning. The bomb that goes
  // off isn't lowered, so its record still holds 1.
  const Case cases[] = {
      {"each drops by one; a warning on reaching 3", {4, 5, 2, 9, 4}, {}, {3, 4, 1, 8, 3}, -1, {0, 4}},
      {"the first bomb at 1 goes off and the later ones wait", {5, 1, 1, 4}, {}, {4, 1, 1, 4}, 1, {}},
      {"bombs before it still count and warn", {4, 6, 1, 4}, {}, {3, 5, 1, 4}, 2, {0}},
      {"at 1 as the first bomb", {1, 3}, {}, {1, 3}, 0, {}},
      {"below 1 goes off too", {9, 0, -3}, {}, {8, 0, -3}, 1, {}},
      {"removed bombs keep their counters and are passed over", {2, 4, 1, 1}, {0, 2}, {2, 3, 1, 1}, 3, {1}},
      {"no live bomb", {1, 1}, {0, 1}, {1, 1}, -1, {}},
      {"no bomb at all", {}, {}, {}, -1, {}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.counters.size());
    // The case without bombs still gets a board of one cell.
    Board b(std::max(1, n), 1);
    for (int i = 0; i < b.size(); ++i) b.set_shown(i, true);
    for (int k = 0; k < n; ++k) b.add_bomb(k, c.counters[static_cast<std::size_t>(k)]);
    // Removal comes after all bombs are added, so the numbers of the later ones don't shift.
    for (int k : c.removed) b.remove(k);
    const board::Countdown d = board::count_down(b);
    EXPECT_EQ(d.exploded, c.exploded) << c.what;
    EXPECT_EQ(d.warned, c.warned) << c.what;
    for (int k = 0; k < n; ++k) {
      const board::Bomb& bomb = b.bombs()[static_cast<std::size_t>(k)];
      EXPECT_EQ(bomb.counter, c.after[static_cast<std::size_t>(k)]) << c.what << " bomb " << k;
      // A bomb that has gone off ends up like one removed with its tile: not alive and read as 0
      // through its cell, while its record keeps the last counter.
      const bool gone = k == c.exploded || std::count(c.removed.begin(), c.removed.end(), k) > 0;
      EXPECT_EQ(bomb.alive, !gone) << c.what << " bomb " << k;
      EXPECT_EQ(b.bomb(k), gone ? 0 : bomb.counter) << c.what << " bomb " << k;
    }
  }
}

TEST(Countdown, ABombShowingThreeGoesOffWithTheThirdRemoval) {
  Board b(3, 1);
  for (int i = 0; i < 3; ++i) b.set_shown(i, true);
  b.add_bomb(1, 3);
  std::vector<int> counters;
  int exploded_at = 0;
  // The limit of five ends the loop even if the bomb never goes off; exploded_at then stays 0 and
  // the check below fails.
  for (int removal = 1; removal <= 5 && exploded_at == 0; ++removal) {
    const board::Countdown d = board::count_down(b);
    counters.push_back(b.bomb(1));
    // 0 is the number of the only bomb here, not a sign that nothing happened; that would be -1.
    if (d.exploded == 0) exploded_at = removal;
  }
  // The first two passes lower 3 to 2 and 1. The third finds 1 and sets the bomb off, after which
  // its cell reads 0.
  EXPECT_EQ(counters, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(exploded_at, 3);
  // The tile stays on the board without its bomb, and the countdown has nothing left to count.
  EXPECT_TRUE(b.shown(1));
  const board::Countdown after = board::count_down(b);
  EXPECT_EQ(after.exploded, -1);
  // The cell reads 0, but the record keeps the 1 at which the bomb went off, and the extra pass
  // must not lower it.
  EXPECT_EQ(b.bombs()[0].counter, 1);
}

}  // namespace
