// The level tool on the board model: the clock's length, the exact search against a plain exhaustive one,
// the bot's use of items, time and bombs, the economy's gift box, and the plot's font reader on damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "core/path_finder.h"
#include "tools/levels/bot.h"
#include "tools/levels/economy.h"
#include "tools/levels/report.h"
#include "tools/levels/plot_font.h"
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

// The casual player takes longer over a board than the good one, and slows down more when few moves are open.
TEST(Bot, TheCasualPlayerIsSlowerAndHesitatesWhenFewMovesAreOpen) {
  const Level lv = level_of(4, 4);
  const auto b = make({{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  auto used = [&](const PlayerModel& p) {
    double s = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      const TryResult t = play_deal(lv, unlocked_at(1), dealt(b), seed, p);
      EXPECT_TRUE(t.won);
      s += t.clock - t.time_left;
    }
    return s;
  };
  const double good = used(good_player()), casual = used(casual_player());
  EXPECT_GT(casual, 1.5 * good);
  // The same pace with more hesitation: the board never offers sixteen moves, so it shows (the seeds draw the
  // same noise for both).
  EXPECT_GT(used(casual_player(kGoodPace)), 1.02 * good);
}

TEST(Solve, ADealDeadWithinItsFirstRemovalsIsNamed) {
  const Level lv = level_of(12, 1);
  // Past the shuffle's unlock the only removal leaves a dead board.
  EXPECT_TRUE(dead_within(start_game(lv, unlocked_at(1), make(kDeadAfterTheCs)), 3));
  // Before it the game reshuffles the board itself, and a board that clears is never dead.
  EXPECT_FALSE(dead_within(start_game(lv, unlocked_at(30), make(kDeadAfterTheCs)), 3));
  EXPECT_FALSE(dead_within(start_game(level_of(4, 1), unlocked_at(1), make({{1, 1, 2, 2}})), 3));
}

// A level no try can pass is where the campaign is blocked; the player goes on and passes the rest.
TEST(Economy, TheCampaignNamesWhereItIsBlocked) {
  std::vector<Level> table;
  for (int i = 1; i <= 3; ++i) table.push_back(level_of(4, 4, {0}, {1}, {9, 0}, i));
  // Two bombs that go off at the first removal, which can take only one of them.
  table[1].row.W = 8;
  table[1].row.H = 10;
  table[1].row.max_num_img = 35;
  table[1].row.num_bomb = 2;
  table[1].row.turn_bomb = {1, 1};
  EconomyOptions o;
  o.runs = 2;
  o.tries = 3;
  const EconomyResult e = run_economy(table, unlocked_at(1), o);
  EXPECT_EQ(e.blocked, (std::vector<int>{2}));
  EXPECT_DOUBLE_EQ(e.levels[1].tries, 3);
  EXPECT_DOUBLE_EQ(e.levels[2].stuck, 0);
  // A first run's three of each, never more: nothing was given.
  EXPECT_DOUBLE_EQ(e.peak_items[kShuffle], 3);
  EXPECT_EQ(e.tries, 3);
}

const TargetResult* find_target(const std::vector<TargetResult>& all, const std::string& start) {
  for (const TargetResult& t : all)
    if (t.name.rfind(start, 0) == 0) return &t;
  return nullptr;
}

// The targets read each row by its role and place in the table.
TEST(Targets, HoldEachRowToItsRoleAndPlace) {
  std::vector<Level> levels;
  for (int i = 1; i <= 160; ++i) {
    Level l = level_of(8, 10, {0}, {1}, {2, 0}, i);
    l.note = i % 10 == 5 ? "hard" : "";
    levels.push_back(l);
  }
  auto rows_of = [&](double late_hard, double early_casual) {
    std::vector<Row> rows(levels.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Row& r = rows[i];
      r.level = &levels[i];
      r.played = true;
      const int L = levels[i].number;
      const double w = is_hard(levels[i]) ? (L > 120 ? late_hard : hard_line(L)) : ordinary_line(L);
      for (PlayRow* p : {&r.play, &r.casual}) {
        p->deals = 100;
        p->wins = static_cast<int>(std::lround(100 * w));
        p->wins_items = std::max(p->wins, 90);
        p->free_p90 = 100;  // against the rows' 119 s
      }
      if (L < 9) r.casual.wins = 100;
      if (L == 9) r.casual.wins = static_cast<int>(std::lround(100 * early_casual));
    }
    return rows;
  };
  const Targets t;
  {
    const auto all = check_targets(rows_of(0.50, 0.97), nullptr, nullptr, t);
    for (const char* name : {"good player, no items: hard rows within", "good player, no items: hard rows past 120",
                             "good player, no items: ordinary rows past 120", "good player, no items: the mean",
                             "the first row a casual player can lose", "clocks from the casual"}) {
      const TargetResult* r = find_target(all, name);
      ASSERT_NE(r, nullptr) << name;
      EXPECT_TRUE(r->met) << name << ": " << r->detail;
    }
  }
  // Late hard rows too easy; no loss before level 11; a casual player with items under the floor.
  auto rows = rows_of(0.70, 1.0);
  rows[40].casual.wins_items = 50;
  const auto all = check_targets(rows, nullptr, nullptr, t);
  EXPECT_FALSE(find_target(all, "good player, no items: hard rows past 120")->met);
  EXPECT_FALSE(find_target(all, "the first row a casual player can lose")->met);
  const TargetResult* casual = find_target(all, "casual player with items");
  EXPECT_FALSE(casual->met);
  EXPECT_NE(casual->detail.find("41 test 50%"), std::string::npos) << casual->detail;
  // The first clock row brings the clock and nothing more; a clock row that brings a bomb misses.
  const std::string one = "one new thing a row";
  rows[23].firsts = {"clock"};
  levels[23].note = "clock";
  const auto clock_first = check_targets(rows, nullptr, nullptr, t);
  EXPECT_TRUE(find_target(clock_first, one)->met);
  rows[23].firsts = {"bomb"};
  const auto bomb_first = check_targets(rows, nullptr, nullptr, t);
  const TargetResult* bomb = find_target(bomb_first, one);
  EXPECT_FALSE(bomb->met);
  EXPECT_NE(bomb->detail.find("24 test is a clock row"), std::string::npos) << bomb->detail;
  // A campaign blocked somewhere misses its target and says where.
  EconomyResult blocked;
  blocked.tries = 10;
  blocked.blocked = {40};
  const auto with_campaign = check_targets(rows, nullptr, &blocked, t);
  const TargetResult* c = find_target(with_campaign, "casual player's campaign");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->met);
  EXPECT_EQ(c->detail, "blocked at 40");
}

// A TrueType font of our own, laid out without padding so that any cut lands inside a table: glyph 0 and 3
// empty, 1 a box with a curved corner, 2 a composite of glyph 1 moved by (100, 50) at half size. The character
// map (format 4) sends the space to 3 by its delta, '!' to '~' through its glyph array: 'B' to 2, the rest to 1.
struct FontBytes {
  std::vector<std::uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v >> 8 & 0xFF);
    u8(v & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void put16(std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }
};

struct Table {
  const char* tag;
  std::vector<std::uint8_t> bytes;
};

std::vector<Table> font_tables() {
  FontBytes head, hhea, maxp, hmtx, loca, glyf, cmap;
  head.b.assign(54, 0);
  head.put16(18, 1000);  // units a letter
  head.put16(50, 1);     // long glyph offsets
  hhea.b.assign(36, 0);
  hhea.put16(4, 800);
  hhea.put16(6, 0x10000 - 200);
  hhea.put16(34, 4);
  maxp.u32(0x5000);
  maxp.u16(4);
  for (int g = 0; g < 4; ++g) {
    hmtx.u16(600);
    hmtx.u16(0);
  }
  // Glyph 1: one contour of four points, the first two by one repeated flag, the third off the curve.
  FontBytes box;
  for (unsigned v : {1u, 0u, 0u, 500u, 700u}) box.u16(v);
  box.u16(3);  // the contour's last point
  box.u16(0);  // no instructions
  for (unsigned f : {0x09u, 1u, 0x00u, 0x01u}) box.u8(f);
  for (unsigned dx : {0u, 500u, 0u, 0x10000u - 500}) box.u16(dx);
  for (unsigned dy : {0u, 0u, 700u, 0u}) box.u16(dy);
  FontBytes composite;
  for (unsigned v : {0xFFFFu, 100u, 50u, 350u, 400u}) composite.u16(v);
  composite.u16(0x0B);  // word arguments, as x and y, one scale
  composite.u16(1);
  composite.u16(100);
  composite.u16(50);
  composite.u16(0x2000);  // 0.5
  const std::size_t ends[5] = {0, 0, box.b.size(), box.b.size() + composite.b.size(),
                               box.b.size() + composite.b.size()};
  for (std::size_t e : ends) loca.u32(static_cast<std::uint32_t>(e));
  glyf.b = box.b;
  glyf.b.insert(glyf.b.end(), composite.b.begin(), composite.b.end());
  cmap.u16(0);
  cmap.u16(1);
  cmap.u16(3);
  cmap.u16(1);
  cmap.u32(12);
  const unsigned segments = 3, mapped = 126 - 33 + 1;
  const unsigned length = 16 + segments * 8 + mapped * 2;
  for (unsigned v : {4u, length, 0u, segments * 2, 4u, 1u, 2u}) cmap.u16(v);
  for (unsigned e : {32u, 126u, 0xFFFFu}) cmap.u16(e);
  cmap.u16(0);
  for (unsigned st : {32u, 33u, 0xFFFFu}) cmap.u16(st);
  for (unsigned d : {3u - 32u + 0x10000u, 0u, 1u}) cmap.u16(d & 0xFFFF);
  // The second segment's glyph array starts right after the range offsets: 2 entries on from its own.
  for (unsigned r : {0u, 4u, 0u}) cmap.u16(r);
  for (unsigned c = 33; c <= 126; ++c) cmap.u16(c == 'B' ? 2 : 1);
  return {{"cmap", cmap.b}, {"head", head.b}, {"hhea", hhea.b}, {"maxp", maxp.b},
          {"hmtx", hmtx.b}, {"loca", loca.b}, {"glyf", glyf.b}};
}

std::vector<std::uint8_t> font_file(const std::vector<Table>& tables, std::uint32_t version = 0x00010000) {
  FontBytes f;
  f.u32(version);
  f.u16(static_cast<unsigned>(tables.size()));
  f.u16(0);
  f.u16(0);
  f.u16(0);
  std::uint32_t at = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const Table& t : tables) {
    for (int k = 0; k < 4; ++k) f.u8(static_cast<unsigned char>(t.tag[k]));
    f.u32(0);
    f.u32(at);
    f.u32(static_cast<std::uint32_t>(t.bytes.size()));
    at += static_cast<std::uint32_t>(t.bytes.size());
  }
  for (const Table& t : tables) f.b.insert(f.b.end(), t.bytes.begin(), t.bytes.end());
  return f.b;
}

// Whatever the bytes, a font that loads answers every letter inside itself and draws it at a sane size.
void expect_usable_or_refused(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  TrueType font;
  std::string error;
  if (!font.load(bytes, error)) {
    EXPECT_FALSE(error.empty()) << what;
    return;
  }
  const double scale = font.scale_for(20);
  EXPECT_GT(scale, 0) << what;
  EXPECT_LE(scale, 20.0 / 4) << what;
  for (std::uint32_t c = 0; c < 300; ++c) {
    const int g = font.glyph_index(c);
    ASSERT_GE(g, 0) << what;
    ASSERT_LT(g, font.glyphs()) << what;
    EXPECT_GE(font.advance(g), 0) << what;
    GlyphBitmap bmp;
    if (font.bitmap(g, scale, bmp)) {
      EXPECT_LE(bmp.w, 4096) << what;
      EXPECT_LE(bmp.h, 4096) << what;
      EXPECT_EQ(bmp.coverage.size(), static_cast<std::size_t>(bmp.w) * static_cast<std::size_t>(bmp.h)) << what;
    }
  }
}

TEST(Font, ReadsItsLettersAndDrawsThem) {
  TrueType font;
  std::string error;
  ASSERT_TRUE(font.load(font_file(font_tables()), error)) << error;
  EXPECT_EQ(font.glyph_index(' '), 3);
  EXPECT_EQ(font.glyph_index('A'), 1);
  EXPECT_EQ(font.glyph_index('B'), 2);
  EXPECT_EQ(font.glyph_index('~'), 1);
  EXPECT_EQ(font.glyph_index(0x263A), 0);  // not in the map: the missing-letter glyph
  EXPECT_EQ(font.advance(2), 600);
  EXPECT_DOUBLE_EQ(font.scale_for(20), 0.02);
  std::vector<Contour> contours;
  ASSERT_TRUE(font.outline(2, contours));
  ASSERT_EQ(contours.size(), 1u);
  ASSERT_EQ(contours[0].size(), 4u);
  EXPECT_DOUBLE_EQ(contours[0][2].x, 350);
  EXPECT_DOUBLE_EQ(contours[0][2].y, 400);
  EXPECT_FALSE(contours[0][2].on);
  GlyphBitmap box;
  ASSERT_TRUE(font.bitmap(1, 0.02, box));
  EXPECT_EQ(box.w, 10);
  EXPECT_EQ(box.h, 14);
  EXPECT_EQ(box.y, -14);                      // its top, 14 px over the baseline
  EXPECT_GT(box.coverage[13 * 10 + 1], 200);  // inside, near the bottom left
  EXPECT_EQ(box.coverage[0 * 10 + 9], 0);     // outside the curved top right corner
  ASSERT_TRUE(font.bitmap(3, 0.02, box));
  EXPECT_TRUE(box.coverage.empty());  // the space
}

TEST(Font, RefusesEveryCutAndSurvivesEveryGarbledByte) {
  const std::vector<std::uint8_t> good = font_file(font_tables());
  for (std::size_t n = 0; n < good.size(); ++n) {
    TrueType font;
    std::string error;
    EXPECT_FALSE(
        font.load(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), error))
        << "cut to " << n << " bytes";
    EXPECT_FALSE(error.empty());
  }
  for (std::size_t at = 0; at < good.size(); ++at)
    for (const unsigned v : {0x00u, 0xFFu, 0x7Fu, 0x80u, good[at] ^ 0x01u}) {
      std::vector<std::uint8_t> bad = good;
      bad[at] = static_cast<std::uint8_t>(v);
      expect_usable_or_refused(bad, "byte " + std::to_string(at) + " set to " + std::to_string(v));
      if (testing::Test::HasFailure()) return;
    }
}

TEST(Font, NamesWhatIsWrong) {
  using Edit = std::function<void(std::vector<Table>&)>;
  auto table = [](std::vector<Table>& ts, const char* tag) -> std::vector<std::uint8_t>& {
    for (Table& t : ts)
      if (std::string(t.tag) == tag) return t.bytes;
    return ts[0].bytes;
  };
  auto set16 = [](std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  };
  const struct {
    const char* name;
    Edit edit;
    std::uint32_t version;
    const char* reason;
  } cases[] = {
      {"CFF outlines", [](std::vector<Table>&) {}, 0x4F54544F, "CFF"},
      {"a collection", [](std::vector<Table>&) {}, 0x74746366, "collection"},
      {"no glyf", [](std::vector<Table>& ts) { ts.pop_back(); }, 0x00010000, "missing"},
      {"loca format 2", [&](std::vector<Table>& ts) { set16(table(ts, "head"), 50, 2); }, 0x00010000, "format"},
      {"a flat line", [&](std::vector<Table>& ts) { set16(table(ts, "hhea"), 6, 800); }, 0x00010000, "line height"},
      {"more metrics than glyphs", [&](std::vector<Table>& ts) { set16(table(ts, "hhea"), 34, 5); }, 0x00010000,
       "out of range"},
      {"the map past the table", [&](std::vector<Table>& ts) { set16(table(ts, "cmap"), 8, 0x7FFF); }, 0x00010000,
       "cmap"},
      {"a glyph past glyf", [&](std::vector<Table>& ts) { set16(table(ts, "loca"), 10, 0x7FFF); }, 0x00010000,
       "damaged"},
      {"too many contour ends", [&](std::vector<Table>& ts) { set16(table(ts, "glyf"), 0, 0x7FFF); }, 0x00010000,
       "damaged"},
      {"a composite of itself",
       [&](std::vector<Table>& ts) {
         auto& g = table(ts, "glyf");
         set16(g, g.size() - 8, 2);
       },
       0x00010000, "outline of 'B'"},
  };
  for (const auto& c : cases) {
    std::vector<Table> ts = font_tables();
    c.edit(ts);
    TrueType font;
    std::string error;
    EXPECT_FALSE(font.load(font_file(ts, c.version), error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// The plot's default font, where the system has it: it loads, and random damage to it is refused or survived.
TEST(Font, SystemFontDamagedAtRandom) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TrueType font;
  std::string error;
  ASSERT_TRUE(font.load(good, error)) << error;
  GlyphBitmap a;
  ASSERT_TRUE(font.bitmap(font.glyph_index('A'), font.scale_for(20), a));
  EXPECT_GE(a.h, 12);
  EXPECT_LE(a.h, 18);
  std::mt19937 rng(5);
  for (int k = 0; k < 300; ++k) {
    std::vector<std::uint8_t> bad = good;
    if (k % 3 == 0) bad.resize(std::uniform_int_distribution<std::size_t>(0, good.size() - 1)(rng));
    // Most damage that matters sits in the small tables at the front: aim a share of it there.
    const std::size_t span = k % 2 ? std::min<std::size_t>(bad.size(), 4096) : bad.size();
    for (int j = 0; j < 8 && span > 0; ++j)
      bad[std::uniform_int_distribution<std::size_t>(0, span - 1)(rng)] = static_cast<std::uint8_t>(rng());
    expect_usable_or_refused(bad, "damage " + std::to_string(k));
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
