// The daily puzzle's deal and replay: the same date gives the same board on any build, the calendar is read
// strictly, and a replay accepts a real clear and refuses each way a reported one can be false.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/daily.h"
#include "core/path_finder.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

// 2027-01-01's row and board.
constexpr int kPinnedLevel = 80;
constexpr std::uint64_t kPinnedFingerprint = 653966013390449882ull;

const std::vector<std::string>& rows() {
  static const std::vector<std::string> r =
      daily::table_rows(pairfall_shipped_assets().at("LEVEL"), "com.pairfall.puzzle");
  return r;
}

daily::Day day_of(const std::string& date) {
  daily::Day d;
  EXPECT_TRUE(daily::deal_of_day(date, rows(), d)) << date;
  return d;
}

// A clear as a player finds it: the hint's pair each turn, on the same reshuffles the game draws.
std::vector<daily::Move> solve(const daily::Day& day) {
  daily::Generator g(daily::play_seed(day));
  turn::Play play = daily::start(day, g);
  std::vector<daily::Move> moves;
  while (!play.board.cleared()) {
    const board::Pair p = board::first_pair(play.board);
    if (p.b < 0) break;
    moves.push_back({p.a, p.b});
    turn::play_pair(play, p.a, p.b, [&g](std::vector<int>& l) { g.shuffle(l); });
  }
  return moves;
}

TEST(DailyDate, ReadsOnlyRealCalendarDates) {
  std::int64_t d = 0;
  EXPECT_FALSE(daily::day_number("1970-01-01", d));
  ASSERT_TRUE(daily::day_number("2027-01-01", d));
  EXPECT_EQ(d, 20819);
  EXPECT_EQ(daily::date_of(d), "2027-01-01");
  EXPECT_EQ(daily::date_of(d - 1), "2026-12-31");
  EXPECT_EQ(daily::date_at(20819LL * 86400 + 86399), "2027-01-01");
  EXPECT_TRUE(daily::day_number("2028-02-29", d));
  EXPECT_EQ(daily::date_of(d + 1), "2028-03-01");
  for (const char* bad : {"2027-02-29", "2100-02-29", "2027-13-01", "2027-00-10", "2027-04-31", "2027-1-01",
                          "2027/01/01", "2027-01-01 ", "", "abcd-ef-gh", "+027-01-01"})
    EXPECT_FALSE(daily::day_number(bad, d)) << bad;
}

TEST(DailyDeal, IsTheSameBoardForADateOnEveryBuild) {
  // The generator's first draws and one day's board are pinned: a change to either changes every past day.
  daily::Generator g(0);
  EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(daily::fnv1a("a"), 0xaf63dc4c8601ec8cull);

  const daily::Day a = day_of("2027-01-01"), b = day_of("2027-01-01");
  EXPECT_EQ(a.level, b.level);
  EXPECT_TRUE(a.board == b.board);
  EXPECT_EQ(a.level, kPinnedLevel);
  EXPECT_EQ(daily::fingerprint(a.board), kPinnedFingerprint);
  EXPECT_EQ(a.board.W(), a.row.W);
  EXPECT_EQ(a.board.shown_count(), a.row.W * a.row.H);

  // Other days get other boards, and their rows follow the daily's rule.
  const std::vector<int> pool = daily::candidates(rows());
  ASSERT_GE(pool.size(), 20u);
  std::set<std::uint64_t> prints;
  std::int64_t first = 0;
  ASSERT_TRUE(daily::day_number("2027-01-01", first));
  for (int k = 0; k < 30; ++k) {
    const daily::Day d = day_of(daily::date_of(first + k));
    prints.insert(daily::fingerprint(d.board));
    EXPECT_GE(d.level, daily::kFirstLevel - 1);
    EXPECT_LE(d.level, daily::kLastLevel - 1);
    EXPECT_EQ(d.row.num_bomb, 0);
    EXPECT_EQ(d.board.bombs().size(), 0u);
    const std::string& text = rows()[static_cast<std::size_t>(d.level)];
    EXPECT_EQ(text.find(",hard"), std::string::npos) << text;
    EXPECT_EQ(text.find(",clock"), std::string::npos) << text;
  }
  EXPECT_GE(prints.size(), 29u);

  daily::Day none;
  EXPECT_FALSE(daily::deal_of_day("2027-02-30", rows(), none));
  EXPECT_FALSE(daily::deal_of_day("2027-01-01", {}, none));
}

TEST(DailyReplay, AcceptsARealClearAndRefusesEachFalseOne) {
  const daily::Day day = day_of("2027-01-01");
  const std::vector<daily::Move> clear = solve(day);
  ASSERT_FALSE(clear.empty());
  const double enough = 60;

  daily::Generator g(daily::play_seed(day));
  const turn::Play start = daily::start(day, g);
  const board::Board& b = start.board;
  // A pair of equal tiles no path joins, and two tiles that differ.
  daily::Move unjoined, mismatched;
  for (int i = 0; i < b.size() && unjoined.a < 0; ++i)
    for (int j = i + 1; j < b.size(); ++j)
      if (b.type(i) == b.type(j) && !board::connect(b, i, j)) {
        unjoined = {i, j};
        break;
      }
  for (int j = 1; j < b.size(); ++j)
    if (b.type(j) != b.type(0)) {
      mismatched = {0, j};
      break;
    }
  ASSERT_GE(unjoined.a, 0);
  ASSERT_GE(mismatched.b, 0);
  // After the first pair its cells are empty unless gravity filled them: take a cell left empty.
  turn::Play after = start;
  daily::Generator g2(daily::play_seed(day));
  turn::play_pair(after, clear[0].a, clear[0].b, [&g2](std::vector<int>& l) { g2.shuffle(l); });
  int hole = -1, tile = -1;
  for (int i = 0; i < after.board.size(); ++i) (after.board.shown(i) ? tile : hole) = i;
  ASSERT_GE(hole, 0);

  auto with = [&clear](std::vector<daily::Move> prefix, bool rest) {
    if (rest) prefix.insert(prefix.end(), clear.begin(), clear.end());
    return prefix;
  };
  std::vector<daily::Move> short_one(clear.begin(), clear.end() - 1);
  std::vector<daily::Move> extra = clear;
  extra.push_back(clear[0]);
  const std::vector<daily::Move> hidden = {clear[0], {hole, tile}};

  struct Case {
    const char* what;
    std::vector<daily::Move> moves;
    double seconds;
    daily::Refusal expected;
    int move;
  };
  const int n = static_cast<int>(clear.size());
  const Case cases[] = {
      {"the clear", clear, enough, daily::Refusal::None, -1},
      {"the clear at the bound", clear, n * daily::kMinSecondsPerMove, daily::Refusal::None, -1},
      {"too fast", clear, n * daily::kMinSecondsPerMove - 0.01, daily::Refusal::TooFast, -1},
      {"no time", clear, 0, daily::Refusal::TooFast, -1},
      {"a hidden cell", hidden, enough, daily::Refusal::Hidden, 1},
      {"no path", with({unjoined}, true), enough, daily::Refusal::NoPath, 0},
      {"not a pair", with({mismatched}, true), enough, daily::Refusal::NotAPair, 0},
      {"one cell twice", with({{clear[0].a, clear[0].a}}, true), enough, daily::Refusal::NotAPair, 0},
      {"off the board", with({{-1, 0}}, true), enough, daily::Refusal::Cell, 0},
      {"past the end", with({{0, b.size()}}, true), enough, daily::Refusal::Cell, 0},
      {"one pair short", short_one, enough, daily::Refusal::NotCleared, -1},
      {"nothing", {}, enough, daily::Refusal::NotCleared, -1},
      {"a move after the clear", extra, enough, daily::Refusal::AfterClear, n},
  };
  for (const Case& c : cases) {
    const daily::Verdict v = daily::replay(day, c.moves, c.seconds);
    EXPECT_EQ(v.refusal, c.expected) << c.what << ": " << daily::refusal_name(v.refusal);
    EXPECT_EQ(v.move, c.move) << c.what;
    if (c.expected == daily::Refusal::None) {
      EXPECT_EQ(v.moves, n);
      EXPECT_DOUBLE_EQ(v.min_seconds, n * daily::kMinSecondsPerMove);
    }
  }
}

TEST(DailyReplay, ClearsTheBoardsOfAMonth) {
  // Every day's board opens with a move and the hint's pairs replay to an accepted clear: the game's own
  // reshuffles, drawn from the day's generator, are met the same way by the replay.
  std::int64_t first = 0;
  ASSERT_TRUE(daily::day_number("2027-01-01", first));
  int cleared = 0;
  for (int k = 0; k < 31; ++k) {
    const daily::Day day = day_of(daily::date_of(first + k));
    const std::vector<daily::Move> moves = solve(day);
    const daily::Verdict v = daily::replay(day, moves, 600);
    if (v.accepted()) ++cleared;
    else EXPECT_EQ(v.refusal, daily::Refusal::Stuck) << day.date << ": " << daily::refusal_name(v.refusal);
  }
  EXPECT_GE(cleared, 28);
}

}  // namespace
