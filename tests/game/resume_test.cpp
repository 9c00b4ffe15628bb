// A level interrupted anywhere between two taps comes back playable: the pause rule saves the model, which
// is settled even while the removal, the magic bolts or a slide are still on screen.
#include "harness.h"

namespace {

using test::E;

test::Game game() {
  test::AppOptions o;
  o.levels = test::level_table({"x,4,2,0-1,0,0,0,9,0,9:00", "y,4,2,4-1,0,0,0,9,0,9:00", "z,4,2,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,9\nPrice,5,5,5";
  return test::Game(o);
}

void start(test::Game& t, const std::vector<std::vector<int>>& rows, std::vector<std::int32_t> dirs = {0}) {
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, {}, dirs, {1}));
  t.frames(7);  // past the level-start check
}

// Pauses (as the app going to the background or the window closing does), then relaunches and presses play.
void interrupt_and_resume(test::Game& t) {
  t.app().set_paused(true);
  t.launch();
  ASSERT_FALSE(DT::SAVEALL);
  ASSERT_TRUE(t.app().start_level());
}

TEST(Resume, LastPairPausedBeforeTheWinCheckIsWon) {
  // Interruptions between the pair's removal (0.1 s) and the win check (0.1 s later without gravity).
  for (int frames : {7, 9, 11}) {
    auto t = game();
    start(t, {{1, 1, E, E}, {E, E, E, E}});
    t.tap(0, 0);
    t.tap(1, 0);
    t.frames(frames);
    ASSERT_TRUE(GCtr::model.cleared()) << frames;
    ASSERT_TRUE(PCtr::shown_popups().empty()) << frames;
    interrupt_and_resume(t);
    t.frames(12);
    EXPECT_EQ(PCtr::shown_popups(), (std::vector<std::string>{"Completed"})) << frames;
    EXPECT_EQ(DT::LEVEL, 2) << frames;
  }
}

TEST(Resume, MagicOnTheLastPairPausedBetweenItsBoltsIsWon) {
  auto t = game();
  start(t, {{3, E, E, E}, {E, E, E, 3}});
  t.tap(0, 0);  // a pick alone starts nothing; the clock needs the first removal or the item
  t.tap(0, 0);
  t.g().start_clock();
  GCtr::_btMagic();
  t.advance(0.6);  // the first bolt has landed, the second is still flying
  ASSERT_FALSE(t.sqr(0, 0).shown());
  ASSERT_TRUE(t.sqr(3, 1).shown());
  interrupt_and_resume(t);
  t.frames(12);
  EXPECT_EQ(PCtr::shown_popups(), (std::vector<std::string>{"Completed"}));
}

TEST(Resume, TilesSlidingWhenPausedAreKept) {
  auto t = game();
  // Gravity down: the pair on the bottom row goes, the top row slides down.
  start(t, {{4, 5, 6, 7}, {1, 1, 6, 7}}, {4});
  t.tap(0, 1);
  t.tap(1, 1);
  t.advance(0.25);                    // removed at 0.1 s, slides start at 0.2 s and land at 0.4 s
  ASSERT_FALSE(t.sqr(0, 1).shown());  // the picture is still on its way
  interrupt_and_resume(t);
  t.frames(7);
  EXPECT_EQ(t.rows(), (std::vector<std::vector<int>>{{E, E, 6, 7}, {4, 5, 6, 7}}));
  EXPECT_TRUE(PCtr::shown_popups().empty());
}

TEST(Removal, GoldSaturatesAtItsLimit) {
  auto t = game();
  start(t, {{-1, -1, 2, 2}, {3, 3, E, E}});
  DT::GOLD = kMaxGold - 1;
  t.tap(0, 0);
  t.tap(1, 0);
  t.advance(0.5);
  EXPECT_EQ(DT::GOLD, kMaxGold);
  EXPECT_FALSE(t.sqr(0, 0).shown());
}

}  // namespace
