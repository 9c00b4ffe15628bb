// Playing a level: removal and its timings, gold, gravity, the clock, bombs, defeat and the win.
#include <random>

#include "harness.h"
#include "platform/animator.h"
#include "platform/render.h"
#include "state/audio_ctr.h"

namespace {

using test::E;

// Two levels are needed because start() plays index 1. A case that needs another board size passes
// its own rows, again with two entries.
test::Game game(std::vector<std::string> rows = {"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"}) {
  test::AppOptions o;
  o.levels = test::level_table(rows);
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,9\nPrice,5,5,5";
  return test::Game(o);
}

// Starts level index 1 (no automatic first-level hint) on the given board.
void start(test::Game& t, const std::vector<std::vector<int>>& rows, std::vector<test::Game::Bomb> bombs = {},
           std::vector<std::int32_t> dirs = {0}, std::vector<std::int32_t> turns = {1},
           std::vector<std::int32_t> time = {9, 0}) {
  // A failed ASSERT_TRUE in here returns from this helper only, and the calling test goes on.
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, bombs, dirs, turns, time));
  t.frames(7);  // past the level-start check
  // Reading the sounds also empties the list, so the first list a test reads holds only what its
  // own taps caused.
  t.sounds();
}

void pair(test::Game& t, int ac, int ar, int bc, int br) {
  t.tap(ac, ar);
  t.tap(bc, br);
}

TEST(Removal, WaitsATenthOfASecondOnRealTimeThenBreaksThePair) {
  auto t = game({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}});
  t.app().engine().clock().time_scale = 0;  // real-time waits ignore it
  pair(t, 0, 0, 1, 0);
  EXPECT_TRUE(t.g().timeGo);  // the first removal starts the clock at once
  // A second is 60 frames, so the tenth of a second is six: after five the pair and its line are
  // still shown, and the next frame removes both.
  t.frames(5);
  EXPECT_TRUE(t.sqr(0, 0).shown());
  EXPECT_TRUE(t.g().LineTemp->active_self());
  t.frame();
  EXPECT_FALSE(t.sqr(0, 0).shown());
  EXPECT_FALSE(t.sqr(1, 0).shown());
  EXPECT_FALSE(t.g().LineTemp->active_self());
  EXPECT_EQ(t.sounds(), (std::vector<std::string>{"_seclect", "_breakBlock"}));
  EXPECT_TRUE(t.g().effBlockA->active_self());
  EXPECT_EQ(GCtr::blockA, nullptr);
  // Gravity code 0: the win check runs 0.1 s later and releases input.
  EXPECT_TRUE(GCtr::lockClickBlock);
  t.frames(6);
  EXPECT_FALSE(GCtr::lockClickBlock);
  // A later removal finds the clock running and leaves it alone.
  auto clock = t.g().tPlay;
  pair(t, 2, 0, 2, 1);
  // Six frames for the removal, six for the win check and one to spare.
  t.frames(13);
  EXPECT_FALSE(t.sqr(2, 0).shown());
  // The handle was taken before the second removal, so it would expose a clock that had been
  // stopped and replaced.
  EXPECT_TRUE(clock.running());
}

TEST(Removal, GoldPairPaysAtOnceAndTheCounterCatchesUpWhenTheSecondCoinLands) {
  auto t = game();
  start(t, {{-1, -1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}});
  DT::GOLD = 10;
  // The label is set by hand because DT::GOLD was changed directly and the test compares the two
  // separately.
  t.g().txGold->set_int(10);
  pair(t, 0, 0, 1, 0);
  t.frames(6);
  // Two gold tiles add 2 to the 10 at the moment of removal, while the label still shows the old
  // sum.
  EXPECT_EQ(DT::GOLD, 12);
  EXPECT_EQ(GCtr::goldPlus, 2);
  EXPECT_EQ(t.g().txGold->text, "10");
  t.frames(60);  // the first coin lands after 1 s
  EXPECT_EQ(t.sounds(), (std::vector<std::string>{"_seclect", "_breakBlock", "_noCoin"}));
  EXPECT_EQ(t.g().txGold->text, "10");
  EXPECT_FLOAT_EQ(t.g().txGold->object().local_scale.x, 2.0f);
  t.frames(30);
  EXPECT_EQ(t.g().txGold->text, "12");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_noCoin"});
  t.launch();  // booked and saved before any coin flew
  EXPECT_EQ(DT::GOLD, 12);
}

TEST(Removal, ClearingTheLastPairWins) {
  auto t = game();
  // Direction 1 sends the last removal through a gravity step, so the win has to wait for the
  // landing although there is nothing left to move.
  start(t, {{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}, {}, {1});
  pair(t, 0, 0, 1, 0);
  // Six frames bring the removal and six more the gravity step with its swipe; the popup must not
  // be there yet.
  t.frames(6 + 6);
  EXPECT_EQ(t.sounds(), (std::vector<std::string>{"_seclect", "_breakBlock", "_swipe"}));
  EXPECT_TRUE(PCtr::shown_popups().empty());
  t.frames(12);  // the landing waits 0.2 s even when nothing moved
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  EXPECT_TRUE(PCtr::gamePause);
  EXPECT_FALSE(t.g().tPlay.running());
}

TEST(Gravity, RowsCloseUpTowardTheirEdge) {
  // ghosts counts the tiles that really move, as row 0 plus row 1. Packing left shifts all four
  // tiles of row 0 and the six left in row 1. Packing right shifts only the 3, from column 2 to
  // column 4, because the others already stand at the edge.
  struct Case {
    int dir;
    std::vector<int> row_after;
    int ghosts;
  };
  // Row 0 holds tiles in columns 2, 5, 6 and 7; row 1 is full and loses its first pair.
  const Case cases[] = {
      {1, {3, 4, 5, 8, E, E, E, E}, 4 + 6}, {3, {E, E, E, E, 3, 4, 5, 8}, 1 + 0}, {5, {E, E, 3, E, E, 4, 5, 8}, 0}};
  for (const auto& c : cases) {
    auto t = game({"x,8,2,0-1,0,0,0,9,0,9:00", "y,8,2,0-1,0,0,0,9,0,9:00"});
    start(t, {{E, E, 3, E, E, 4, 5, 8}, {1, 1, 2, 2, 6, 6, 7, 7}}, {}, {c.dir});
    pair(t, 0, 1, 1, 1);
    t.frames(6 + 6);  // the removal's wait, then the step's own
    EXPECT_EQ(t.g().obT.size(), static_cast<std::size_t>(c.ghosts)) << "dir " << c.dir;
    EXPECT_EQ(t.sounds(), (std::vector<std::string>{"_seclect", "_breakBlock", "_swipe"}));
    for (int col = 0; col < 8; ++col) {
      if (c.row_after[static_cast<std::size_t>(col)] != E) {
        // The types are in their new cells before the pictures are shown there, so shown() cannot
        // be checked yet. Cells that end up empty are left to the comparison of whole rows below.
        EXPECT_EQ(t.sqr(col, 0).type(), c.row_after[static_cast<std::size_t>(col)]) << "dir " << c.dir;
      }
    }
    if (c.dir == 5) {
      EXPECT_FALSE(GCtr::lockClickBlock);  // an unknown code moves nothing and checks at once
    } else {
      // The moved pictures stay hidden while their ghosts slide, and land 0.2 s after the step.
      EXPECT_TRUE(GCtr::lockClickBlock);
      for (std::size_t i = 0; i < t.g().obT2.size(); ++i) EXPECT_FALSE(t.g().obT2[i]->get<SQR>()->shown());
      // The landing takes twelve frames: input is still locked after eleven and released by the
      // next.
      t.frames(11);
      EXPECT_TRUE(GCtr::lockClickBlock);
      t.frame();
      EXPECT_FALSE(GCtr::lockClickBlock);
      for (eng::Object* ghost : t.g().obT) EXPECT_FALSE(ghost->active_self());
    }
    EXPECT_EQ(t.rows()[0], c.row_after) << "dir " << c.dir;
  }
}

TEST(Gravity, ColumnsFallAndBombsTravelWithTheirTiles) {
  auto t = game({"x,2,4,0-1,0,0,0,9,0,9:00", "y,2,4,0-1,0,0,0,9,0,9:00"});
  // Column 0: a bomb tile on top of a pair that goes; code 4 lets it fall to the bottom.
  start(t, {{5, 6, 8}, {1, 7, E}, {1, 6, E}, {E, 7, E}}, {{0, 0, 9}}, {4});
  // The badge is fetched before the move to prove that the same object is hung under the new tile,
  // not a fresh one.
  eng::Object* badge = t.g().textBomb[0]->object().parent();
  pair(t, 0, 1, 0, 2);
  // Removal, gravity step and landing: 6 + 6 + 12 frames.
  t.frames(6 + 6 + 12);
  EXPECT_EQ(t.rows(), (std::vector<std::vector<int>>{{E, 6, E}, {E, 7, E}, {E, 6, E}, {5, 7, 8}}));
  EXPECT_EQ(t.sqr(0, 3).bomb(), 8);  // counted once for the removal, then moved
  EXPECT_EQ(t.sqr(0, 0).bomb(), 0);
  EXPECT_EQ(badge->parent(), &t.sqr(0, 3).picture());
  EXPECT_EQ(t.g().textBomb[0]->text, "8");
  DT::SAVEBOARD();
  // The saved arrays run column by column, so cell (c, r) is at c * height + r: the bomb at (0, 3)
  // is entry 3.
  EXPECT_EQ((*DT::TURN_BOMB)[3], 8);
  EXPECT_EQ((*DT::TURN_BOMB)[0], 0);
}

TEST(Gravity, ProgramEntriesGovernTheirCountOfRemovalsAndWrap) {
  auto t = game();
  t.launch();
  auto& g = t.g();
  g._AlignDir = make_int_array({1, 2, 3});
  g._AlignTurn = make_int_array({2, 0, 1});
  g.alignNArr = g.alignNTurn = 0;
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    seen.push_back((*g._AlignDir)[static_cast<std::size_t>(g.alignNArr)]);
    GCtr::advance_align_program();
  }
  // Entry 0 has a count of 2 and governs two removals. Entry 1 has a count of 0 but still governs
  // one, as does entry 2 with its 1; then the program starts over.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 3, 1, 1}));
}

TEST(Clock, TwoThirtyRunsOutAfter148Seconds) {
  auto t = game();
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}}, {}, {0}, {1}, {2, 30});
  pair(t, 0, 0, 1, 0);
  // shown[s] is the label s seconds after the first removal, with the untouched limit at index 0.
  std::vector<std::string> shown{t.g().txTime->text};
  auto* anim = t.g().txTime->object().get<eng::Animator>();
  // Earlier animations are dropped, so that the first warning found below belongs to the
  // countdown.
  anim->clear_history();
  int warning_at = -1;
  for (int s = 1; s <= 148; ++s) {
    t.frames(60);
    shown.push_back(t.g().txTime->text);
    if (warning_at < 0 && !anim->history().empty() && anim->history().back() == "warning") warning_at = s;
  }
  EXPECT_EQ(shown[0], "02:30");
  EXPECT_EQ(shown[29], "02:01");
  // The label jumps from 02:01 to 01:59, and likewise from 01:01 to 00:59. The two skipped seconds
  // make 150 into 148.
  EXPECT_EQ(shown[30], "01:59");
  EXPECT_EQ(shown[89], "00:59");
  EXPECT_EQ(shown[147], "00:01");
  EXPECT_EQ(shown[148], "00:00");
  EXPECT_EQ(shown[119], "00:29");
  // The warning comes with 00:29, which is 30 seconds after 00:59 at second 89.
  EXPECT_EQ(warning_at, 119);
  EXPECT_EQ(GCtr::typeDead, 1);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
  EXPECT_TRUE(GCtr::lockClickBlock);
  EXPECT_FALSE(t.g().timeGo);
  EXPECT_FALSE(t.g().tPlay.running());
  // Two more seconds must not push the label below zero.
  t.frames(120);
  EXPECT_EQ(t.g().txTime->text, "00:00");
}

TEST(Clock, APairAcceptedBefore0000IsPlayedOutAndThenTheLevelIsLost) {
  auto t = game();
  // Gravity down: a turn lasts from the tap through the slide's landing, 0.4 s.
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}}, {}, {4}, {1});
  pair(t, 0, 0, 1, 0);
  t.frames(30);
  ASSERT_EQ(GCtr::phase, GCtr::Phase::Playing);
  *t.g()._TimePlay = {0, 1};  // the clock's last second
  t.g().start_clock();
  t.frames(50);
  pair(t, 2, 0, 2, 1);
  t.frames(15);  // 00:00 while the turn settles
  EXPECT_EQ(t.g().txTime->text, "00:00");
  EXPECT_EQ(GCtr::phase, GCtr::Phase::Settling);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  t.frames(30);
  EXPECT_EQ(GCtr::model.shown_count(), 12) << "the second pair was removed too";
  EXPECT_EQ(GCtr::phase, GCtr::Phase::Defeated);
  EXPECT_EQ(GCtr::typeDead, 1);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
}

TEST(Clock, ShortLimitNeverWarnsAndTheTimeScaleDoesNotStopIt) {
  auto t = game();
  // Twenty seconds start below the 00:29 at which the longer limit warns, so the label never
  // passes that mark.
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}}, {}, {0}, {1}, {0, 20});
  auto* anim = t.g().txTime->object().get<eng::Animator>();
  pair(t, 0, 0, 1, 0);
  anim->clear_history();
  t.app().engine().clock().time_scale = 0;
  t.frames(60 * 20);
  EXPECT_EQ(t.g().txTime->text, "00:00");
  EXPECT_EQ(GCtr::typeDead, 1);
  for (auto& h : anim->history()) EXPECT_NE(h, "warning");
}

TEST(Bombs, CountDownWarnAtThreeAndGoOff) {
  auto t = game({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  // A bomb is given as column, row and count: this one lies at (0, 3) and goes off with the fourth
  // removal.
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 8, 7, 8}}, {{0, 3, 4}});
  eng::Text* counter = t.g().textBomb[0];
  auto removal = [&](int ac, int ar, int bc, int br) {
    pair(t, ac, ar, bc, br);
    // The frames cover the removal and the win check that unlocks input; with fewer, the next tap
    // would meet a locked board.
    t.frames(6 + 7);
  };
  removal(0, 0, 1, 0);
  EXPECT_EQ(counter->text, "3");
  ASSERT_EQ(counter->object().child_count(), 1u);  // the warning follows the counter
  EXPECT_TRUE(counter->object().child(0)->active_self());
  removal(2, 0, 3, 0);
  removal(0, 1, 1, 1);
  EXPECT_EQ(counter->text, "1");
  EXPECT_TRUE(PCtr::shown_popups().empty());
  pair(t, 2, 1, 3, 1);
  // Only the six frames of the removal: the defeat comes with it, not with the check that follows.
  // typeDead is 0 for a bomb and 1 for the clock.
  t.frames(6);
  EXPECT_EQ(GCtr::typeDead, 0);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
  EXPECT_FALSE(counter->object().parent()->active_self());
  EXPECT_EQ(t.sqr(0, 3).bomb(), 0);
  EXPECT_TRUE(GCtr::lockClickBlock);
  EXPECT_FALSE(t.g().timeGo);
  t.frames(30);
  EXPECT_TRUE(GCtr::lockClickBlock);  // no gravity step released it
}

TEST(Bombs, RemovedBombStopsCountingAndOnlyTheFirstDueBombGoesOff) {
  auto t = game({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  // The second and third bombs are both due at the first removal. The first would have gone on to
  // 4, but its tile is part of the pair.
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 8, 7, 8}}, {{0, 0, 5}, {2, 2, 1}, {3, 3, 1}});
  pair(t, 0, 0, 1, 0);  // the first bomb's own tile: disarmed with it
  t.frames(6);
  EXPECT_EQ(GCtr::typeDead, 0);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
  EXPECT_FALSE(t.g().textBomb[1]->object().parent()->active_self());
  EXPECT_TRUE(t.g().textBomb[2]->object().parent()->active_self());
  // Counting stops at the bomb that goes off, so the next one keeps its 1 and its badge.
  EXPECT_EQ(t.g().textBomb[2]->text, "1");
  EXPECT_FALSE(t.g().textBomb[0]->object().active_in_hierarchy());
}

TEST(Pause, SavesTheBoardWhileALevelIsOnScreen) {
  auto t = game();
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}});
  t.remove(0, 0);
  t.app().set_paused(true);
  // Cell (0, 0) is entry 0 of the saved array. The removal changed only the board, so a false here
  // proves that pausing saved it.
  EXPECT_FALSE((*DT::SQR_SHOW)[0]);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  GCtr::autoSetting = true;
  t.app().set_paused(false);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Settings"});
  EXPECT_EQ(t.app().engine().clock().time_scale, 0.0f);
  // Board container hidden (home screen): nothing happens.
  t.g().boxBlock->set_active(false);
  t.remove(1, 0);
  t.app().set_paused(true);
  // Cell (1, 0) is entry 1 * 4 + 0 = 4. It still counts as shown because nothing was saved while
  // the container was hidden.
  EXPECT_TRUE((*DT::SQR_SHOW)[4]);
}

}  // namespace

namespace {

// Gravity against the plain version: each line keeps its shown tiles in order and packs them to the edge,
// each tile taking its type and bomb along.
TEST(Gravity, MatchesAPlainCompactionOnRandomBoards) {
  auto t = game({"x,8,10,0-1,0,0,0,9,0,9:00", "y,8,10,0-1,0,0,0,9,0,9:00"});
  t.launch();
  DT::LEVEL = 1;
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    const int W = 8, H = 10;
    std::vector<std::vector<int>> rows(H, std::vector<int>(W));
    std::vector<test::Game::Bomb> bombs;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            rng() % 3 == 0 ? E : static_cast<int>(rng() % 9);
        if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != E && bombs.size() < 8 && rng() % 10 == 0)
          bombs.push_back({c, r, 5 + static_cast<int>(rng() % 20)});
      }
    ASSERT_TRUE(t.restore(rows, bombs));
    t.frames(7);
    const int dir = 1 + static_cast<int>(rng() % 4);
    // Expected: cell (c, r) -> (type, bomb) after packing.
    std::vector<std::vector<std::pair<int, int>>> want(H, std::vector<std::pair<int, int>>(W, {E, 0}));
    const bool by_rows = dir == 1 || dir == 3;
    for (int line = 0; line < (by_rows ? H : W); ++line) {
      std::vector<std::pair<int, int>> items;
      const int len = by_rows ? W : H;
      for (int p = 0; p < len; ++p) {
        const int c = by_rows ? p : line, r = by_rows ? line : p;
        if (t.sqr(c, r).shown()) items.push_back({t.sqr(c, r).type(), t.sqr(c, r).bomb()});
      }
      const int first = (dir == 1 || dir == 2) ? 0 : len - static_cast<int>(items.size());
      for (std::size_t k = 0; k < items.size(); ++k) {
        const int p = first + static_cast<int>(k);
        want[static_cast<std::size_t>(by_rows ? line : p)][static_cast<std::size_t>(by_rows ? p : line)] = items[k];
      }
    }
    // A gravity step is the end of a removal's turn.
    GCtr::lockClickBlock = true;
    GCtr::phase = GCtr::Phase::Settling;
    t.g().start_sequence(GCtr::Align(dir));
    t.frames(6 + 13);
    ASSERT_FALSE(GCtr::lockClickBlock) << "round " << round;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        SQR& s = t.sqr(c, r);
        const auto [type, bomb] = want[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        ASSERT_EQ(s.shown() ? s.type() : E, type) << "round " << round << " dir " << dir << " cell " << c << "," << r;
        ASSERT_EQ(s.bomb(), bomb) << "round " << round << " cell " << c << "," << r;
        // A badge hangs exactly under the pictures that carry a bomb.
        int badges = 0;
        for (std::size_t i = 0; i < s.picture().child_count(); ++i)
          badges += s.picture().child(i)->name() == "badge" && s.picture().child(i)->active_self();
        ASSERT_EQ(badges, bomb > 0 ? 1 : 0) << "round " << round << " cell " << c << "," << r;
      }
  }
}

}  // namespace
