// The level tool on the board model: the clock's length, the exact search against a plain exhaustive one,
// the bot's use of items, time and bombs, and the economy's gift box.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/path_finder.h"
#include "tools/levels/bot.h"
#include "tools/levels/economy.h"
#include "tools/levels/solver.h"

namespace {

using namespace levels;

constexpr int E = -9;  // an empty cell

// A board from rows of types (E for empty) and bombs {column, row, counter}.
board::Board make(const std::vector<std::vector<int>>& rows, const std::vector<std::array<int, 3>>& bombs = {}) {
  const int H = static_cast<int>(rows.size()), W = static_cast<int>(rows[0].size());
  board::Board b(W, H);
  for (int c = 0; c < W; ++c)
    for (int r = 0; r < H; ++r) {
      const int t = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      b.set_type(b.index(c, r), t == E ? 0 : t);
      b.set_shown(b.index(c, r), t != E);
    }
  for (const auto& k : bombs) b.add_bomb(b.index(k[0], k[1]), k[2]);
  return b;
}

Level level_of(int W, int H, std::vector<std::int32_t> dirs = {0}, std::vector<std::int32_t> turns = {1},
               std::vector<std::int32_t> time = {9, 0}, int number = 20) {
  Level l;
  l.number = number;
  l.name = "test";
  l.row.W = W;
  l.row.H = H;
  l.row.align_dir = std::move(dirs);
  l.row.align_turn = std::move(turns);
  l.row.turn_bomb = {0};
  l.row.max_num_img = 5;
  l.row.time_play = std::move(time);
  return l;
}

ItemTable unlocked_at(int shuffle) {
  ItemTable t;
  t.unlock = {1, 1, shuffle};
  t.price = {5, 5, 5};
  return t;
}

const board::ShuffleFn kNoShuffle = [](std::vector<int>&) {};

// The plain version: every removal order, each position written out in full and remembered.
bool clearable_by_trying_everything(const Game& g, std::map<std::string, bool>& seen) {
  std::string key;
  for (int i = 0; i < g.board.size(); ++i)
    key += g.board.shown(i) ? std::to_string(g.board.type(i)) + "/" + std::to_string(g.board.bomb(i)) + "," : ".,";
  key += std::to_string(g.program.entry) + ":" + std::to_string(g.program.done);
  if (auto it = seen.find(key); it != seen.end()) return it->second;
  std::vector<Move> ms;
  moves_of(g.board, ms);
  bool won = false;
  for (const Move& m : ms) {
    Game next = g;
    const Settle s = remove_pair(next, m.a, m.b, kNoShuffle);
    if (s == Settle::Cleared || (s == Settle::Moves && clearable_by_trying_everything(next, seen))) {
      won = true;
      break;
    }
  }
  return seen[key] = won;
}

TEST(Clock, LastsAsTheGameCountsIt) {
  // A minute's zero second is never shown: 2:30 lasts 148 s, and a limit on the minute one second more
  // than its minutes of 59.
  const std::pair<std::vector<std::int32_t>, int> cases[] = {
      {{2, 30}, 148}, {{0, 20}, 20}, {{1, 5}, 64}, {{2, 0}, 119}, {{0, 1}, 1}};
  for (const auto& [t, seconds] : cases) EXPECT_EQ(clock_seconds(t), seconds) << t[0] << ":" << t[1];
}

// Seeded boards small enough to try every order, with bombs, gravity programs and kinds that go dead: the
// search agrees with trying everything, and a line it returns clears the board when played.
TEST(Solve, AgreesWithTryingEveryOrder) {
  std::mt19937 rng(12345);
  // Mostly gravity: then the same tiles shown can stand in different places, which the search must tell apart.
  const std::vector<std::vector<std::int32_t>> programs[] = {
      {{0}, {1}}, {{4}, {1}}, {{1, 3}, {2, 1}}, {{2, 0}, {1, 2}}};
  int clearable = 0, unwinnable = 0;
  for (int n = 0; n < 1000; ++n) {
    const std::pair<int, int> shapes[] = {{3, 2}, {4, 3}, {5, 2}, {4, 4}, {6, 3}, {5, 4}};
    const auto [W, H] = shapes[rng() % 6];
    const auto& prog = programs[rng() % 4];
    const Level lv = level_of(W, H, prog[0], prog[1]);
    std::vector<int> types;
    const int pairs = W * H / 2, kinds = 2 + static_cast<int>(rng() % static_cast<unsigned>(pairs - 1));
    for (int p = 0; p < pairs; ++p) types.insert(types.end(), 2, p % kinds);
    std::shuffle(types.begin(), types.end(), rng);
    board::Board b(W, H);
    for (int i = 0; i < b.size(); ++i) {
      b.set_type(i, types[static_cast<std::size_t>(i)]);
      b.set_shown(i, true);
    }
    if (rng() % 2)
      b.add_bomb(static_cast<int>(rng() % static_cast<unsigned>(b.size())), 1 + static_cast<int>(rng() % 4));
    Game g = start_game(lv, unlocked_at(1), b);
    if (!board::any_move(g.board)) continue;
    const SolveResult r = solve(g, {1000000});
    std::map<std::string, bool> seen;
    const bool expected = clearable_by_trying_everything(g, seen);
    ASSERT_NE(r.verdict, Verdict::Unknown) << "board " << n;
    ASSERT_EQ(r.verdict == Verdict::Clearable, expected) << "board " << n;
    if (!expected) {
      ++unwinnable;
      continue;
    }
    ++clearable;
    for (std::size_t k = 0; k < r.line.size(); ++k) {
      const Settle s = remove_pair(g, r.line[k].a, r.line[k].b, kNoShuffle);
      ASSERT_EQ(s, k + 1 == r.line.size() ? Settle::Cleared : Settle::Moves) << "board " << n << " step " << k;
    }
  }
  // Both answers are met, or the comparison proves little.
  EXPECT_GT(clearable, 50);
  EXPECT_GT(unwinnable, 20);
}

TEST(Solve, TilesTooFarApartAreUnwinnableAndANodeLimitIsUnknown) {
  // The 1s sit eleven cells apart on one row: no segment of nine cells bridges them, round the edge or not.
  const Level lv = level_of(12, 1);
  const Game g = start_game(lv, unlocked_at(1), make({{1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 1}}));
  const SolveResult all = solve(g, {1000000});
  EXPECT_EQ(all.verdict, Verdict::Unwinnable);
  EXPECT_GT(all.nodes, 1);
  EXPECT_EQ(solve(g, {3}).verdict, Verdict::Unknown);
}

// The bomb on X* sits shut in; its partner X is in the corner. Only the As' going opens a way to it.
//   X  A  A  B
//   C  X* C  B
//   D  E  E  D
const std::vector<std::vector<int>> kShutInBomb = {{7, 1, 1, 2}, {3, 7, 3, 2}, {4, 5, 5, 4}};

TEST(Solve, ABombMustBeDugOutInTime) {
  const Level lv = level_of(4, 3);
  // Due at the first removal: the As cannot go and the bomb too.
  EXPECT_EQ(solve(start_game(lv, unlocked_at(1), make(kShutInBomb, {{1, 1, 1}})), {100000}).verdict,
            Verdict::Unwinnable);
  const Game g = start_game(lv, unlocked_at(1), make(kShutInBomb, {{1, 1, 2}}));
  const SolveResult r = solve(g, {100000});
  ASSERT_EQ(r.verdict, Verdict::Clearable);
  EXPECT_EQ(g.board.type(r.line[0].a), 1);
  EXPECT_EQ(g.board.type(r.line[1].a), 7);
}

// The As and the Bs sit ten cells apart, out of reach of a nine-cell segment, once the Cs between them go.
const std::vector<std::vector<int>> kDeadAfterTheCs = {{1, 2, E, E, E, 3, 3, E, E, E, 1, 2}};

TEST(Settle, BeforeTheShuffleUnlocksADeadBoardReshufflesItself) {
  const Level lv = level_of(12, 1, {0}, {1}, {9, 0}, 3);
  for (const int unlock : {3, 4}) {
    Game g = start_game(lv, unlocked_at(unlock), make(kDeadAfterTheCs));
    Rng rng(7);
    int shuffles = 0;
    const Settle s = remove_pair(g, 5, 6, shuffle_with(rng), &shuffles);
    if (unlock == 3) {
      EXPECT_EQ(s, Settle::Dead);
      EXPECT_EQ(shuffles, 0);
    } else {
      EXPECT_EQ(s, Settle::Moves);
      EXPECT_GE(shuffles, 1);
      EXPECT_TRUE(board::any_move(g.board));
    }
  }
}

PlayerModel player(bool items, Wallet* w = nullptr) {
  PlayerModel p;
  p.use_items = items;
  p.wallet = w;
  return p;
}

Deal dealt(board::Board b) {
  Deal d;
  d.board = std::move(b);
  return d;
}

// After the only removal the board is dead: without items that is the end; with them the shuffle, or the
// magic, goes on, paid from the wallet.
TEST(Bot, ADeadBoardIsLostWithoutItemsAndRescuedWithThem) {
  const Level lv = level_of(12, 1);
  const auto b = make(kDeadAfterTheCs);
  const TryResult plain = play_deal(lv, unlocked_at(1), dealt(b), 1, player(false));
  EXPECT_FALSE(plain.won);
  EXPECT_EQ(plain.cause, Loss::Dead);
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    Wallet w;
    w.items = {0, 2, 3};
    const TryResult with = play_deal(lv, unlocked_at(1), dealt(b), seed, player(true, &w));
    EXPECT_TRUE(with.won);
    EXPECT_GE(with.used[kShuffle], 1);
    EXPECT_EQ(w.items[kShuffle], 3 - with.used[kShuffle]);
    EXPECT_EQ(w.items[kMagic], 2 - with.used[kMagic]);
  }
  // With nothing to pay with, the player is short.
  Wallet empty;
  empty.items = {0, 0, 0};
  EXPECT_EQ(play_deal(lv, unlocked_at(1), dealt(b), 1, player(true, &empty)).cause, Loss::Short);
}

TEST(Bot, TheClockStartsWithTheFirstRemoval) {
  // One pair and one second: the first look is free, and the removal takes less than the second.
  const Level one = level_of(2, 1, {0}, {1}, {0, 1});
  EXPECT_TRUE(play_deal(one, unlocked_at(1), dealt(make({{1, 1}})), 1, player(false)).won);
  // Eight pairs in a second cannot be done.
  const Level many = level_of(4, 4, {0}, {1}, {0, 1});
  const auto b = make({{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  const TryResult t = play_deal(many, unlocked_at(1), dealt(b), 1, player(false));
  EXPECT_FALSE(t.won);
  EXPECT_EQ(t.cause, Loss::Time);
}

TEST(Bot, DigsABombOutBeforeItGoesOff) {
  const Level lv = level_of(4, 3);
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const TryResult t = play_deal(lv, unlocked_at(1), dealt(make(kShutInBomb, {{1, 1, 2}})), seed, player(false));
    EXPECT_TRUE(t.won) << loss_name(t.cause);
  }
}

TEST(Economy, GoldPairsAndAGiftBoxEveryTenLevels) {
  std::vector<Level> table;
  for (int i = 1; i <= 25; ++i) {
    Level l = level_of(2, 2, {0}, {1}, {9, 0}, i);
    l.row.gold = 1;
    l.row.max_num_img = 0;
    table.push_back(l);
  }
  EconomyOptions o;
  o.runs = 3;
  const EconomyResult e = run_economy(table, unlocked_at(1), o);
  EXPECT_DOUBLE_EQ(e.gifts, 2);  // after the 10th and the 20th
  EXPECT_DOUBLE_EQ(e.levels[9].gift_payouts, 1);
  EXPECT_DOUBLE_EQ(e.levels[10].gift_payouts, 0);
  EXPECT_DOUBLE_EQ(e.gold_earned, 25 * 2 + e.gift_gold);
  EXPECT_DOUBLE_EQ(e.final_gold, e.gold_earned);  // nothing needed buying
  EXPECT_DOUBLE_EQ(e.stuck_levels, 0);
}

}  // namespace
