// The move as a pure step: the order of a turn's parts, what ends it early, the program's cycle, the
// dead-board loop and its bound, and the items.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/path_finder.h"
#include "core/turn.h"

namespace {

using board::Board;
using turn::EventKind;
using turn::Outcome;

// A board from text, one string per row r (top first): a letter is a picture ('a' is 0), '$' a gold tile,
// '.' an empty cell. Bombs are given as (cell, counter).
Board grid(const std::vector<std::string>& rows, const std::vector<std::pair<int, int>>& bombs = {}) {
  // The width comes from the first row alone and cells are read with unchecked indexing, so the
  // list must not be empty and no row may be shorter than the first.
  const int H = static_cast<int>(rows.size()), W = static_cast<int>(rows[0].size());
  std::vector<std::int32_t> types(static_cast<std::size_t>(W * H), 0), counters(types.size(), 0);
  std::vector<bool> shown(types.size(), false);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const char ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // Cells are numbered down each column, not along the row. With H = 3, column 1 and row 1
      // give 1 * 3 + 1 = 4, and the bomb positions passed in use the same numbering.
      const auto i = static_cast<std::size_t>(c * H + r);
      shown[i] = ch != '.';
      // An empty cell gets type 0, the same as 'a', so only the shown flag tells the two apart.
      types[i] = ch == '$' ? board::kGoldTile : ch == '.' ? 0 : ch - 'a';
    }
  // Cells not listed keep counter 0. The cell number is not checked against the board's size, and
  // a cell listed twice keeps its last counter.
  for (auto [cell, counter] : bombs) counters[static_cast<std::size_t>(cell)] = counter;
  return board::restore(W, H, types, shown, counters);
}

// The same column-first numbering as in grid, with the height taken from the board, so a test can
// name a tile by column and row.
int cell(const Board& b, int c, int r) { return c * b.H() + r; }

// Drops all but the kind of each event and keeps their order, so one comparison checks both which
// parts of a turn ran and in what sequence.
std::vector<EventKind> kinds(const turn::Step& s) {
  std::vector<EventKind> out;
  for (const auto& e : s.events) out.push_back(e.kind);
  return out;
}

// By default the program has a single entry of code 0, which slides nothing, so tests that don't
// care about gravity see the tiles stay where they are. The board is taken by value, so a caller
// can start several plays from one board.
turn::Play play_of(Board b, std::vector<std::int32_t> dir = {0}, std::vector<std::int32_t> turns = {1}) {
  turn::Play p;
  p.board = std::move(b);
  p.program.dir = std::move(dir);
  p.program.turn = std::move(turns);
  return p;
}

board::ShuffleFn seeded(std::mt19937& rng) {
  // The generator is captured by reference: it must outlive the returned function, and each
  // shuffle moves it on. Two functions over the same generator therefore continue one sequence
  // instead of repeating it.
  return [&rng](std::vector<int>& list) { std::shuffle(list.begin(), list.end(), rng); };
}

TEST(Turn, ARemovalCountsDownThenSlidesThenSettles) {
  // Two bombs: the first warns (4 -> 3), the second drops 6 -> 5.
  Board b = grid({"ab.", "ab.", "cc."}, {{1, 4}, {4, 6}});
  turn::Play p = play_of(b, {3}, {5});
  std::mt19937 rng(1);
  // Takes the two c's in the bottom row. The bombs sit on cells 1 and 4, an 'a' and a 'b' in the
  // middle row, so both outlive the removal and can count down.
  const turn::Step s = turn::play_pair(p, cell(p.board, 0, 2), cell(p.board, 1, 2), seeded(rng));
  EXPECT_EQ(kinds(s), (std::vector<EventKind>{EventKind::Removed, EventKind::Warned, EventKind::Slid}));
  // The event names the bomb by its index in bombs(), not by its cell, which is 1 here.
  EXPECT_EQ(s.events[1].bomb, 0);
  EXPECT_EQ(s.events[2].code, 3);
  EXPECT_EQ(s.outcome, Outcome::Moves);
  EXPECT_EQ(p.board.bombs()[0].counter, 3);
  EXPECT_EQ(p.board.bombs()[1].counter, 5);
  EXPECT_EQ(p.removals, 1);
  EXPECT_EQ(p.program.done, 1);
  // The slide is the board model's own gravity, moves and all.
  Board expect = grid({"ab.", "ab.", "..."}, {{1, 3}, {4, 5}});
  std::vector<board::Move> moves;
  // The expected board starts as the turn stands between countdown and slide: the c's gone and the
  // counters already at 3 and 5. Gravity changes it in place and fills in the moves to compare.
  board::gravity(expect, 3, moves);
  for (int i = 0; i < expect.size(); ++i) EXPECT_EQ(p.board.shown(i), expect.shown(i)) << i;
  ASSERT_EQ(s.events[2].moves.size(), moves.size());
}

TEST(Turn, AnExplosionEndsTheTurnBeforeTheSlide) {
  // Both bombs lie in the last column, on cells 4 and 5, away from the pair of a's. Each stands at
  // 1, so either would go off if its countdown were reached.
  Board b = grid({"aab", "ccb"}, {{4, 1}, {5, 1}});
  turn::Play p = play_of(b, {1}, {1});
  std::mt19937 rng(1);
  const turn::Step s = turn::play_pair(p, cell(p.board, 0, 0), cell(p.board, 1, 0), seeded(rng));
  EXPECT_EQ(kinds(s), (std::vector<EventKind>{EventKind::Removed, EventKind::Exploded}));
  EXPECT_EQ(s.outcome, Outcome::Exploded);
  EXPECT_EQ(s.events[1].bomb, 0) << "bombs count down in number order and the first to go off ends it";
  EXPECT_EQ(p.board.bombs()[1].counter, 1) << "the countdown stopped at the explosion";
  EXPECT_EQ(p.program.done, 0) << "no slide, so the program did not move";
}

TEST(Turn, BeforeTheClockRunsARemovalCountsNothingDown) {
  turn::Play p = play_of(grid({"aab"}, {{2, 1}}));
  // The last argument says that the clock is not running. The bomb at 1 would otherwise go off, so
  // its unchanged counter shows that the countdown was skipped. Sliding tells the caller that the
  // slide is still to come.
  const turn::Step s = turn::remove_pair(p, 0, 1, false);
  EXPECT_EQ(kinds(s), (std::vector<EventKind>{EventKind::Removed}));
  EXPECT_EQ(s.outcome, Outcome::Sliding);
  EXPECT_EQ(p.board.bombs()[0].counter, 1);
}

TEST(Turn, TheProgramCyclesThroughItsEntries) {
  turn::Program prog{{1, 4, 0}, {2, 1, 1}};
  std::vector<std::int32_t> seen;
  for (int k = 0; k < 9; ++k) {
    // The code is read before the advance, as a turn slides by the current code and then moves on.
    // Code 1 holds for two turns, 4 and 0 for one each, so the cycle is four long and the ninth
    // read starts the third cycle.
    seen.push_back(prog.current());
    prog.advance();
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 1, 4, 0, 1, 1, 4, 0, 1}));
}

TEST(Turn, TheLastPairClearsTheBoardAndGoldIsCounted) {
  turn::Play p = play_of(grid({"$$"}));
  std::mt19937 rng(1);
  const turn::Step s = turn::play_pair(p, 0, 1, seeded(rng));
  EXPECT_TRUE(s.events[0].gold);
  EXPECT_EQ(p.gold_pairs, 1);
  EXPECT_EQ(s.outcome, Outcome::Cleared);
  EXPECT_EQ(s.events.back().kind, EventKind::Cleared);
}

TEST(Turn, ADeadBoardIsReshuffledOnlyWhileTheGameShufflesByItself) {
  // A ring of pictures seen once walls in a checkerboard of two: every pair is there, none can be joined.
  const Board dead = grid({"abcde", "fxyxg", "hyxyi", "jxyxk", "lmnop"});
  // The rest means nothing if the pattern has a move, so the test stops here in that case.
  ASSERT_FALSE(board::any_move(dead));
  for (const bool self_shuffles : {false, true}) {
    turn::Play p = play_of(dead);
    p.self_shuffles = self_shuffles;
    std::mt19937 rng(3);
    const turn::Step s = turn::settle(p, seeded(rng));
    const auto k = kinds(s);
    // How many reshuffles it takes depends on the permutations drawn, so the test asks for at
    // least one rather than an exact number.
    const auto n = std::count(k.begin(), k.end(), EventKind::Reshuffled);
    if (self_shuffles) {
      EXPECT_EQ(s.outcome, Outcome::Moves);
      EXPECT_GE(n, 1);
      EXPECT_TRUE(board::any_move(p.board));
    } else {
      EXPECT_EQ(s.outcome, Outcome::Dead);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(k.back(), EventKind::Dead);
    }
  }
}

TEST(Turn, AHopelessBoardGivesUpAfterTheBoundOfReshuffles) {
  // No two shown tiles share a picture: no arrangement has a move.
  turn::Play p = play_of(grid({"ab", "cd"}));
  int draws = 0;
  // The callback leaves the list as it is and only counts, so only the bound can end the loop.
  const turn::Step s = turn::settle(p, [&draws](std::vector<int>&) { ++draws; });
  EXPECT_EQ(s.outcome, Outcome::Dead);
  EXPECT_EQ(draws, turn::kMaxPermutations);
  EXPECT_EQ(s.events.back().kind, EventKind::Dead);
}

TEST(Turn, TheDeadBoardCheckRunsARoundAtATimeAsSettleRunsThem) {
  const Board dead = grid({"abcde", "fxyxg", "hyxyi", "jxyxk", "lmnop"});
  // Rounds one by one, each drawing once and reporting its reshuffle, end where settle ends.
  turn::Play whole = play_of(dead), rounds = play_of(dead);
  // Two generators with the same seed give both plays the same permutations, as long as each round
  // draws exactly once. That is what lets the final boards be compared for equality.
  std::mt19937 r1(5), r2(5);
  const turn::Step all = turn::settle(whole, seeded(r1));
  int made = 0;
  turn::Step round;
  // The number of reshuffles already made is kept here and handed to each round, which compares it
  // with the bound. The round that ends the loop makes none, so it is not counted.
  for (;; ++made) {
    int draws = 0;
    round = turn::check_moves(
        rounds,
        [&](std::vector<int>& l) {
          ++draws;
          std::shuffle(l.begin(), l.end(), r2);
        },
        made);
    if (round.outcome != Outcome::Reshuffling) {
      EXPECT_EQ(draws, 0);
      break;
    }
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(kinds(round), (std::vector<EventKind>{EventKind::Reshuffled}));
    // A second cell of -1 marks a round that found no pair to join.
    EXPECT_EQ(round.pair.b, -1);
  }
  EXPECT_EQ(round.outcome, all.outcome);
  const auto k = kinds(all);
  EXPECT_EQ(made, std::count(k.begin(), k.end(), EventKind::Reshuffled));
  // Without this the comparison would also pass on a board that never needed a reshuffle.
  EXPECT_GE(made, 1);
  EXPECT_TRUE(rounds.board == whole.board);
  // The last probe is the pair the hint shows.
  const board::Pair first = board::first_pair(rounds.board);
  EXPECT_EQ(round.pair.a, first.a);
  EXPECT_EQ(round.pair.b, first.b);
  EXPECT_EQ(all.pair.b, first.b);

  // At the bound the round gives up without drawing; so does a board the game no longer reshuffles.
  for (const auto& [self_shuffles, at] : {std::pair{true, turn::kMaxPermutations}, std::pair{false, 0}}) {
    turn::Play p = play_of(dead);
    p.self_shuffles = self_shuffles;
    int draws = 0;
    const turn::Step s = turn::check_moves(
        p, [&draws](std::vector<int>&) { ++draws; }, at);
    EXPECT_EQ(s.outcome, Outcome::Dead);
    EXPECT_EQ(kinds(s), (std::vector<EventKind>{EventKind::Dead}));
    EXPECT_EQ(draws, 0);
  }
}

TEST(Turn, ASlideOfACodeTakenEarlierLeavesTheProgramAndNoneSlidesNothing) {
  turn::Play p = play_of(grid({"a.b", "...", ".c."}), {2, 1}, {1, 1});
  // A code passed in overrides the program's current one, which is 2 here. Down takes the a and
  // the b to the bottom row, where the c already lies, so cells 2, 5 and 8 end up shown.
  const turn::Step up = turn::slide(p, 4);
  ASSERT_EQ(kinds(up), (std::vector<EventKind>{EventKind::Slid}));
  EXPECT_EQ(up.events[0].code, 4);
  EXPECT_EQ(up.outcome, Outcome::Sliding);
  EXPECT_TRUE(p.board.shown(cell(p.board, 0, 2)) && p.board.shown(cell(p.board, 1, 2)) &&
              p.board.shown(cell(p.board, 2, 2)));
  EXPECT_EQ(p.program.entry, 0);
  EXPECT_EQ(p.program.done, 0);
  const Board before = p.board;
  // Code 0 is a valid gravity that moves nothing, while 5 and -1 are no codes at all. All three
  // must give no event and leave the board equal to its copy.
  for (const std::int32_t code : {0, 5, -1}) {
    const turn::Step none = turn::slide(p, code);
    EXPECT_TRUE(none.events.empty()) << code;
    EXPECT_TRUE(p.board == before) << code;
  }
  // The program's own slide takes its current code and moves it on.
  const turn::Step own = turn::slide(p);
  EXPECT_EQ(own.events.at(0).code, 2);
  // The first entry lasts one turn, so a single slide of the program's own is enough to reach the
  // second.
  EXPECT_EQ(p.program.entry, 1);
}

TEST(Turn, TheProgramAdvanceIsOneFunctionForThePlayAndForTheGamesFields) {
  const std::vector<std::int32_t> dir{1, 2, 3}, turns{2, 0, 1};
  turn::Program prog{dir, turns};
  int entry = 0, done = 0;
  // Entry and done go 0/1, 1/0, 2/0, 0/0, 0/1, 1/0, 2/0. The comparison at each step catches a
  // difference that a check of the end alone could miss.
  for (int k = 0; k < 7; ++k) {
    prog.advance();
    turn::advance_program(dir, turns, entry, done);
    EXPECT_EQ(entry, prog.entry);
    EXPECT_EQ(done, prog.done);
  }
  EXPECT_EQ(entry, 2) << "a cycle is 2 + 1 + 1 removals (a count of 0 still takes one): seven end on the third";
  EXPECT_EQ(done, 0);
  int e = 0, d = 0;
  turn::advance_program({}, {}, e, d);
  EXPECT_EQ(e + d, 0) << "no entries, nothing moves";
}

TEST(Turn, TheMagicsRemovalLeavesTheDeadBoardCheckForItsSettle) {
  // The z's in opposite corners are the magic's pair; the board they leave is dead, and its reshuffle comes
  // with settle, not with the removal.
  turn::Play p = play_of(grid({"zbcde", "fxyxg", "hyxyi", "jxyxk", "lmnoz"}));
  int draws = 0;
  const turn::Step taken = turn::take_magic_pair(p);
  // Settling tells the caller that the board has not been checked yet and that settle must follow.
  EXPECT_EQ(taken.outcome, Outcome::Settling);
  EXPECT_EQ(kinds(taken), (std::vector<EventKind>{EventKind::Removed}));
  EXPECT_FALSE(board::any_move(p.board));
  std::mt19937 rng(2);
  const turn::Step settled = turn::settle(p, [&](std::vector<int>& l) {
    ++draws;
    std::shuffle(l.begin(), l.end(), rng);
  });
  EXPECT_GE(draws, 1);
  EXPECT_EQ(settled.outcome, Outcome::Moves);
  turn::Play none = play_of(grid({"ab"}));
  // With no equal pair the outcome is Moves, although these two tiles cannot be joined, so here it
  // is no proof that a move exists.
  EXPECT_EQ(turn::take_magic_pair(none).outcome, Outcome::Moves);
}

TEST(Turn, TheTurnsEndChecksTheWinThenTheClockThenTheBoard) {
  const Board dead = grid({"abcde", "fxyxg", "hyxyi", "jxyxk", "lmnop"});
  struct Case {
    Board board;
    bool time_up;
    Outcome outcome;
    int draws;
  };
  // A clock run out during the turn loses it unless the turn cleared the board, and checks no dead board.
  const Case cases[] = {{grid({".."}), true, Outcome::Cleared, 0},
                        {dead, true, Outcome::TimeUp, 0},
                        {dead, false, Outcome::Reshuffling, 1},
                        {grid({"aa"}), false, Outcome::Moves, 0}};
  for (const Case& c : cases) {
    turn::Play p = play_of(c.board);
    p.time_up = c.time_up;
    int draws = 0;
    // The callback changes nothing, yet the dead board draws just once: the turn's end runs a
    // single round and returns Reshuffling, leaving further rounds to the caller, where settle
    // would loop.
    const turn::Step s = turn::end_turn(p, [&draws](std::vector<int>&) { ++draws; });
    EXPECT_EQ(s.outcome, c.outcome);
    EXPECT_EQ(draws, c.draws);
  }
}

TEST(Turn, MagicTakesTheFirstEqualPairWithoutAPathAndWithoutACountdown) {
  // The two a's are walled apart, yet the magic takes them.
  turn::Play p = play_of(grid({"abbb", "bbba"}, {{1, 1}}), {1}, {1});
  std::mt19937 rng(1);
  const turn::Step s = turn::use_magic(p, seeded(rng));
  ASSERT_FALSE(s.events.empty());
  EXPECT_EQ(s.events[0].kind, EventKind::Removed);
  EXPECT_TRUE(s.events[0].item);
  // The expected pair is looked up on a fresh copy of the grid, because the play's board has
  // already lost it.
  const board::Pair expect = board::first_equal_pair(grid({"abbb", "bbba"}));
  EXPECT_EQ(s.events[0].a, expect.a);
  EXPECT_EQ(s.events[0].b, expect.b);
  // A bomb at 1 would go off on any countdown, so the unchanged counter shows that none ran.
  EXPECT_EQ(p.board.bombs()[0].counter, 1);
  EXPECT_EQ(p.program.done, 0);
  EXPECT_EQ(p.removals, 0) << "only a path's removals count";

  turn::Play none = play_of(grid({"ab"}));
  const turn::Step nothing = turn::use_magic(none, seeded(rng));
  EXPECT_TRUE(nothing.events.empty());
}

TEST(Turn, TheShuffleItemPermutesAndChecksNothingMore) {
  turn::Play p = play_of(grid({"ab", "cd"}));
  // Reshuffling is allowed on purpose: the single draw then comes from the item itself and not
  // from the loop being switched off.
  p.self_shuffles = true;
  int draws = 0;
  const turn::Step s = turn::use_shuffle(p, [&draws](std::vector<int>&) { ++draws; });
  EXPECT_EQ(draws, 1) << "one permutation, no dead-board loop after it";
  EXPECT_EQ(s.outcome, Outcome::Dead);
  EXPECT_TRUE(s.events[0].item);
}

TEST(Turn, GravityCodes) {
  struct Case {
    std::int32_t code;
    bool ok;
    const char* name;
  };
  for (const Case c : {Case{0, true, "none"}, Case{1, true, "left"}, Case{2, true, "up"}, Case{3, true, "right"},
                       Case{4, true, "down"}, Case{5, false, "?"}, Case{9, false, "?"}, Case{-1, false, "?"}}) {
    EXPECT_EQ(turn::is_gravity(c.code), c.ok) << c.code;
    // The names are C strings, so they are compared by content rather than by pointer. Codes
    // outside 0 to 4, negative ones included, share the name "?".
    EXPECT_STREQ(turn::gravity_name(c.code), c.name) << c.code;
  }
}

}  // namespace
