// Rare timings as a grid of moments: each event that animates (the last pair, the magic item, a bomb revive)
// is cut at instants inside its animation window by each thing a player or a device does (the settings
// button, the app paused, the app killed, the clock running out), and the rules that hold whatever the
// moment are checked on every frame of every cell:
// - one outcome per level: never the completed popup with the revive or game-over one, and no clock ticks
//   once the level is won or lost;
// - the selection never names a cell that is not on the board, and a picked tile looks picked;
// - the settings popup never sits over an outcome, and the game's time runs again once it is closed;
// - a kill relaunches with the board, gold and items the player last saw;
// - nothing of a level left for the home screen runs there, and play resumes that board exactly.
#include "harness.h"
#include "ui/phome.h"

namespace {

using test::E;

enum class Event { LastPair, Magic, BombRevive };
enum class Cut { Settings, Pause, Kill, ClockOut };
const char* name(Event e) { return e == Event::LastPair ? "last pair" : e == Event::Magic ? "magic" : "bomb revive"; }
const char* name(Cut c) {
  return c == Cut::Settings ? "settings" : c == Cut::Pause ? "pause" : c == Cut::Kill ? "kill" : "clock out";
}

test::Game game() {
  test::AppOptions o;
  o.online = true;  // rewarded videos load
  o.levels = test::level_table({"a,4,2,0-1,0,0,0,9,0,9:00", "b,4,2,0-1,0,0,0,9,0,9:00", "c,4,2,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,5,5,5";
  return test::Game(o);
}

using Rows = std::vector<std::vector<int>>;

Rows model_rows() {
  const board::Board& b = GCtr::model;
  Rows out(static_cast<std::size_t>(b.H()), std::vector<int>(static_cast<std::size_t>(b.W()), E));
  for (int c = 0; c < b.W(); ++c)
    for (int r = 0; r < b.H(); ++r) {
      const int i = b.index(c, r);
      if (b.shown(i)) out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = b.type(i);
    }
  return out;
}

bool shown(const std::string& popup) {
  const auto p = PCtr::shown_popups();
  return std::find(p.begin(), p.end(), popup) != p.end();
}

bool home_on() { return PHome::ins && PHome::ins->object().active_in_hierarchy(); }

std::string time_text(test::Game& t) { return t.g().txTime ? t.g().txTime->text : std::string(); }

// The rules that hold on every frame.
void check_frame(test::Game& t) {
  const bool won = shown("Completed"), lost = shown("Reviva") || shown("GameOver");
  ASSERT_FALSE(won && lost) << "two outcomes at once";
  ASSERT_FALSE(shown("Settings") && (won || lost)) << "the settings popup over an outcome";
  if (home_on()) {
    ASSERT_FALSE(won || lost) << "a level's outcome over the home screen";
  }
  if (GCtr::blockA) {
    SQR* a = GCtr::sqr(GCtr::blockA);
    ASSERT_TRUE(a && a->cell >= 0 && GCtr::model.shown(a->cell)) << "the selection names a cell not on the board";
    ASSERT_EQ(a->display_state, 1) << "a picked tile that does not look picked";
  }
  ASSERT_EQ(time_text(t).find('-'), std::string::npos) << time_text(t);
}

void run(test::Game& t, double seconds) {
  const int n = static_cast<int>(seconds * 60 + 0.5);
  for (int i = 0; i < n; ++i) {
    t.frame();
    check_frame(t);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// What the player sees and owns, to compare across a kill.
struct Seen {
  Rows board;
  bool fresh_next = false;  // the store deals the next load fresh (a level won or awaiting its revive)
  std::int32_t level = 0;
  std::int64_t gold = 0;
  std::int32_t hint = 0, magic = 0, shuffle = 0;
};
Seen seen() {
  return {model_rows(), DT::SAVEALL, DT::LEVEL, DT::GOLD, DT::ITEM_HINT, DT::ITEM_MAGIC, DT::ITEM_SHUFFLE};
}

// Sets up the event's board and plays up to the moment its window opens.
void open_window(test::Game& t, Event e) {
  t.launch();
  DT::LEVEL = 1;
  GCtr::autoSetting = true;  // as after an earlier level's popup: a pause opens the settings popup
  if (e == Event::LastPair) {
    // The opening pair starts the clock and slides the last pair left, into (0, 0) and (1, 0).
    ASSERT_TRUE(t.restore({{1, 1, 2, 2}, {E, E, E, E}}, {}, {1}, {9}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    run(t, 1.0);
    ASSERT_EQ(model_rows(), (Rows{{2, 2, E, E}, {E, E, E, E}}));
  } else if (e == Event::Magic) {
    // The magic's pair is the two 3s, one of them picked; the 5s stay, and join.
    ASSERT_TRUE(t.restore({{1, 1, 3, E}, {3, 5, E, 5}}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    run(t, 1.0);
    t.tap(2, 0);
    ASSERT_EQ(GCtr::blockA, t.tile(2, 0));
  } else {
    // The first removal sets off the bomb under (2, 0); a watched video revives the level.
    ASSERT_TRUE(t.restore({{1, 1, 3, 3}, {5, E, E, 5}}, {{2, 0, 1}}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    run(t, 1.0);
    ASSERT_TRUE(shown("Reviva"));
    ASSERT_EQ(t.app().press_button("revive.ad"), pairfall::PressResult::Pressed);
    t.frame();
    ASSERT_TRUE(t.platform().videos().showing());
  }
}

// The moment the window opens: the last pair's second tap, the magic button, the video's reward.
void open_event(test::Game& t, Event e) {
  if (e == Event::LastPair) {
    t.tap(0, 0);
    t.tap(1, 0);
  } else if (e == Event::Magic) {
    ASSERT_EQ(t.app().press_button("item.magic"), pairfall::PressResult::Pressed);
  } else {
    ASSERT_TRUE(t.platform().videos().finish(true));
  }
}

// The clock is left its last second so that it runs out at the cut (or, where the event holds the clock
// still, as soon as it runs again).
void leave_last_second(test::Game& t) {
  *t.g()._TimePlay = {0, 1};
  if (t.g().tPlay.running()) t.g().start_clock();
}

// Cuts the event; a kill relaunches and presses play, and says what the store and the board came back as.
void cut(test::Game& t, Cut c, Seen& at_kill, Seen& relaunched) {
  switch (c) {
    case Cut::Settings: t.app().press_button("settings"); break;
    case Cut::Pause:
      t.app().set_paused(true);
      t.app().set_paused(false);
      break;
    case Cut::Kill:
      at_kill = seen();
      t.stop();
      t.launch();
      relaunched = seen();
      if (!t.app().start_level()) ADD_FAILURE() << "no level to resume";
      relaunched.board = model_rows();
      break;
    case Cut::ClockOut: break;  // set up before the window
  }
}

void play_cell(Event e, Cut c, double instant) {
  auto t = game();
  open_window(t, e);
  if (::testing::Test::HasFatalFailure()) return;
  const int at = static_cast<int>(instant * 60 + 0.5);
  // The clock's last second starts a second before the cut, inside or before the window.
  const int last_second_at = at - 60;
  if (c == Cut::ClockOut && last_second_at < 0) {
    run(t, -last_second_at / 60.0);
    leave_last_second(t);
  }
  open_event(t, e);
  for (int f = 0; f < at; ++f) {
    if (c == Cut::ClockOut && f == last_second_at) leave_last_second(t);
    t.frame();
    check_frame(t);
    if (::testing::Test::HasFatalFailure()) return;
  }
  Seen before, now;
  cut(t, c, before, now);
  if (c == Cut::Kill) {
    EXPECT_EQ(now.gold, before.gold);
    EXPECT_EQ(now.hint, before.hint);
    EXPECT_EQ(now.magic, before.magic);
    EXPECT_EQ(now.shuffle, before.shuffle);
    EXPECT_EQ(now.level, before.level);
    // A level in play comes back as it was seen; one won or awaiting its revive is dealt anew.
    if (!before.fresh_next) {
      EXPECT_EQ(now.board, before.board);
    }
  }
  run(t, 2.5);
  if (::testing::Test::HasFatalFailure()) return;
  // Killed before its removal, the last pair is back on the board: the player takes it again.
  if (e == Event::LastPair && GCtr::model.shown(GCtr::model.index(0, 0)) && !home_on()) {
    t.tap(0, 0);
    t.tap(1, 0);
    run(t, 1.0);
  }
  if (shown("Settings")) {
    ASSERT_EQ(t.app().engine().clock().time_scale, 0.0f);
    ASSERT_EQ(t.app().press_button("settings.resume"), pairfall::PressResult::Pressed);
    run(t, 1.0);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_FALSE(shown("Settings"));

  // A pair accepted before 00:00 is removed and counted: the last one wins (booked before a kill, or on the
  // relaunch that finds the board cleared).
  if (e == Event::LastPair) {
    EXPECT_EQ(DT::LEVEL, 2);
    EXPECT_FALSE(shown("Reviva") || shown("GameOver"));
    if (c == Cut::Kill) return;
  }
  const bool won = shown("Completed"), lost = shown("Reviva") || shown("GameOver");
  if (won || lost) {
    // The outcome holds the clock still.
    const std::string before_text = time_text(t);
    run(t, won ? 3.0 : 0.5);
    EXPECT_EQ(time_text(t), before_text);
    if (won) {
      EXPECT_TRUE(GCtr::model.cleared());
    }
    return;
  }
  // Play goes on: the game's time runs, the clock ticks, the board takes taps.
  EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
  EXPECT_FALSE(GCtr::lockClickBlock);
  // A relaunched level's clock waits for its next removal, as a resumed level's does.
  EXPECT_EQ(t.g().tPlay.running(), c != Cut::Kill);
  if (e == Event::Magic) {
    // The magic took the picked 3s; a tap on a 5 starts a new pair rather than completing a stale one.
    EXPECT_EQ(model_rows(), (Rows{{E, E, E, E}, {E, 5, E, 5}}));
    t.tap(1, 1);
    EXPECT_EQ(GCtr::blockA, t.tile(1, 1));
    EXPECT_TRUE(GCtr::model.shown(GCtr::model.index(1, 1)));
    t.tap(3, 1);
    run(t, 1.0);
    EXPECT_TRUE(shown("Completed"));
  }
  if (e == Event::BombRevive) {
    // The revived board is the one after the fatal removal, with the bomb spent.
    EXPECT_EQ(model_rows(), (Rows{{E, E, 3, 3}, {5, E, E, 5}}));
    EXPECT_EQ(GCtr::model.bomb(GCtr::model.index(2, 0)), 0);
  }
}

void play_row(Event e) {
  for (Cut c : {Cut::Settings, Cut::Pause, Cut::Kill, Cut::ClockOut})
    for (double instant : {0.05, 0.15, 0.3, 0.45}) {
      SCOPED_TRACE(std::string(name(e)) + " cut by " + name(c) + " at " + std::to_string(instant) + " s");
      play_cell(e, c, instant);
    }
}

TEST(Timings, TheLastPairCutAtEveryInstantKeepsTheRules) { play_row(Event::LastPair); }
TEST(Timings, TheMagicCutAtEveryInstantKeepsTheRules) { play_row(Event::Magic); }
TEST(Timings, ABombReviveCutAtEveryInstantKeepsTheRules) { play_row(Event::BombRevive); }

// Leaving for the home screen right after an event settles: nothing of the level runs there, and play
// resumes that board.
TEST(Timings, ALevelLeftForHomeRunsNothingThereAndResumesExactly) {
  for (Event e : {Event::Magic, Event::BombRevive})
    for (double instant : {0.05, 0.15, 0.3, 0.45}) {
      SCOPED_TRACE(std::string(name(e)) + " then home at " + std::to_string(instant) + " s");
      auto t = game();
      open_window(t, e);
      if (::testing::Test::HasFatalFailure()) return;
      open_event(t, e);
      run(t, instant);
      t.app().press_button("settings");
      run(t, 1.5);
      // A press while the revive offer is still leaving lands on it: the player presses again.
      if (!shown("Settings")) {
        t.app().press_button("settings");
        run(t, 1.0);
      }
      ASSERT_TRUE(shown("Settings"));
      const Rows left = model_rows();
      const std::string clock = time_text(t);
      ASSERT_EQ(t.app().press_button("settings.home"), pairfall::PressResult::Pressed);
      run(t, 12.0);  // longer than the clock and the revive offer
      ASSERT_TRUE(home_on());
      EXPECT_TRUE(PCtr::shown_popups().empty());
      EXPECT_EQ(time_text(t), clock);
      EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
      EXPECT_FALSE(DT::SAVEALL);
      ASSERT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
      run(t, 1.0);
      EXPECT_EQ(model_rows(), left);
    }
}

}  // namespace

namespace {

// A level whose clock is started by an opening pair and left `seconds` to run.
void start_clock_with(test::Game& t, const Rows& rows, std::vector<test::Game::Bomb> bombs, int seconds) {
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, bombs, {0}, {1}, {0, seconds}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  run(t, 0.5);
}

TEST(Outcomes, GameOverStaysOverAPauseAndItsClockStaysStill) {
  auto t = game();
  start_clock_with(t, {{1, 1, 3, E}, {3, 5, E, 5}}, {}, 2);
  run(t, 2.0);
  ASSERT_TRUE(shown("Reviva"));
  ASSERT_EQ(t.app().press_button("revive.no"), pairfall::PressResult::Pressed);
  run(t, 1.0);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
  t.app().set_paused(true);
  t.app().set_paused(false);
  run(t, 3.0);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
  EXPECT_EQ(time_text(t), "00:00");
  EXPECT_TRUE(PCtr::gamePause);
}

TEST(Outcomes, APauseDuringTheRemovalThatSetsABombOffLeavesTheReviveOfferRunning) {
  for (int frame : {1, 3, 6, 9}) {
    SCOPED_TRACE("paused " + std::to_string(frame) + " frames after the pair");
    auto t = game();
    t.launch();
    DT::LEVEL = 1;
    GCtr::autoSetting = true;  // as after an earlier level's popup: a pause opens the settings popup
    ASSERT_TRUE(t.restore({{1, 1, 3, 3}, {5, E, E, 5}}, {{2, 0, 1}}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    run(t, frame / 60.0);
    t.app().set_paused(true);
    t.app().set_paused(false);
    run(t, 1.0);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
    EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
    run(t, 11.0);  // the offer runs out
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
    ASSERT_EQ(t.app().press_button("gameover.again"), pairfall::PressResult::Pressed);
    run(t, 2.0);
    EXPECT_TRUE(PCtr::shown_popups().empty());
    EXPECT_FALSE(PCtr::gamePause);
  }
}

TEST(Outcomes, AHintWithATilePickedKeepsItLookingPicked) {
  auto t = game();
  start_clock_with(t, {{1, 1, 2, E}, {3, E, 2, 3}}, {}, 50);
  t.tap(3, 1);
  ASSERT_EQ(GCtr::blockA, t.tile(3, 1));
  ASSERT_EQ(t.app().press_button("item.hint"), pairfall::PressResult::Pressed);
  run(t, 0.2);
  EXPECT_EQ(GCtr::blockA, t.tile(3, 1));
  EXPECT_EQ(t.sqr(3, 1).display_state, 1);
  EXPECT_EQ(t.sqr(0, 1).display_state, 4);  // the hint's pair: the picked 3 and its partner round the edge
  t.tap(0, 1);
  run(t, 0.5);
  EXPECT_FALSE(GCtr::model.shown(GCtr::model.index(0, 1)));
  EXPECT_FALSE(GCtr::model.shown(GCtr::model.index(3, 1)));
}

TEST(Outcomes, ARewardedVideoHoldsTheClockUntilItCloses) {
  for (bool rewarded : {true, false}) {
    SCOPED_TRACE(rewarded ? "watched" : "closed early");
    auto t = game();
    start_clock_with(t, {{1, 1, 3, E}, {3, 5, E, 5}}, {}, 50);
    DT::ITEM_MAGIC = 0;
    DT::GOLD = 0;
    run(t, 0.5);
    ASSERT_EQ(t.app().press_button("item.magic"), pairfall::PressResult::Pressed);
    t.frame();
    ASSERT_TRUE(t.platform().videos().showing());
    const std::string clock = time_text(t);
    run(t, 6.0);
    EXPECT_EQ(time_text(t), clock);
    ASSERT_TRUE(t.platform().videos().finish(rewarded));
    run(t, 2.5);
    EXPECT_NE(time_text(t), clock);
    EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
    EXPECT_EQ(GCtr::model.shown(GCtr::model.index(2, 0)), !rewarded);  // the reward is the magic
  }
}

TEST(Outcomes, TheEventListKeepsItsLastEntriesWhenNobodyReadsIt) {
  auto t = game();
  start_clock_with(t, {{1, 1, 3, E}, {3, 5, E, 5}}, {}, 50);
  for (int i = 0; i < 5000; ++i) GCtr::record("entry " + std::to_string(i));
  ASSERT_LE(t.g().happened.size(), 512u);
  EXPECT_EQ(t.g().happened.back(), "entry 4999");
}

}  // namespace

namespace {

// A board saved empty (closed between the last pair and its win) is won when resumed, and a pause in the
// moment before asks for no settings popup over the win.
TEST(Outcomes, AResumedEmptyBoardIsWonBeforeAPauseCanOpenTheSettings) {
  for (int frame : {0, 2, 5}) {
    SCOPED_TRACE("paused " + std::to_string(frame) + " frames after play");
    auto t = game();
    t.launch();
    DT::LEVEL = 1;
    GCtr::autoSetting = true;
    ASSERT_TRUE(t.restore({{E, E, E, E}, {E, E, E, E}}));
    run(t, frame / 60.0);
    t.app().set_paused(true);
    t.app().set_paused(false);
    run(t, 1.0);
    EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
    EXPECT_EQ(DT::LEVEL, 2);
  }
}

}  // namespace
