// The popups that end a level: completed, revive and game over, and the level break they start.
#include "harness.h"
#include "state/fscript.h"
#include "ui/phome.h"

namespace {

using test::E;

// Row c, index 2, is two cells wide and one high, so whatever is dealt there is a single pair, and
// taps on (0, 0) and (1, 0) clear it. The tests can win that level after start_level without
// knowing its pictures. Index 3 is the last row of the table.
test::Game game() {
  test::AppOptions o;
  o.levels = test::level_table(
      {"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,0-1,0,0,0,9,0,9:00", "c,2,1,0-1,0,0,0,0,0,0:05", "d,4,4,0-1,0,0,0,9,0,9:00"});
  return test::Game(o);
}

// The path is relative to the popup object. A null popup or a path that finds nothing gives null
// instead of a crash in the lookup.
eng::Button* button(eng::Object* popup, const char* path) {
  eng::Object* o = popup ? popup->find(path) : nullptr;
  return o ? o->get<eng::Button>() : nullptr;
}

TEST(Popups, CompletedCountsTheLevelAndItsButtonGoesHome) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  // Twelve frames are 0.2 s: 0.1 s until the pair is removed and 0.1 s more until the win check.
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  EXPECT_EQ(DT::LEVEL, 2);
  EXPECT_EQ(DT::GIFT_VALUE, 1);
  EXPECT_TRUE(DT::SAVEALL);
  EXPECT_EQ(FScript::events_logged.back(), "pass_lvl_002");
  auto* p = PCtr::popCompleted->get<PCompleted>();
  // The popup counts levels from one: the level just won had index 1, so it shows 2. DT::LEVEL
  // holds 2 as well by now, but there it is the index of the next level.
  EXPECT_EQ(p->txLevel->text, "2");
  EXPECT_EQ(p->txGoldPlus->text, "+0");
  EXPECT_FALSE(p->btGift->interactable);  // no video to watch
  const auto s = t.sounds();
  EXPECT_EQ(s.back(), "_win");
  t.launch();  // closing the app on the popup resumes at the next level
  EXPECT_EQ(DT::LEVEL, 2);
  EXPECT_TRUE(DT::SAVEALL);
  ASSERT_TRUE(t.app().start_level());
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  button(PCtr::popCompleted, "panel/btPlayNext")->click();
  t.frames(20);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_FALSE(PCtr::gamePause);
  EXPECT_EQ(DT::LEVEL, 3);
  // Home again, the board gone; the next level waits for the play button, dealt fresh.
  EXPECT_TRUE(PHome::ins->object().active_self());
  EXPECT_FALSE(t.g().boxBlock->active_self());
  EXPECT_FALSE(t.g().uiScreen->active_self());
  EXPECT_FALSE(t.g().screenWait->active_self());
  EXPECT_TRUE(DT::SAVEALL);
  // The gift box fills by a tenth first; the play button waits for it.
  EXPECT_TRUE(PHome::ins->lockButton);
  t.app().press_button("home.play");
  EXPECT_TRUE(PHome::ins->object().active_self());
  t.advance(1.1);
  // One animation is ten steps of a point: the relaunch above left the home screen before its own.
  EXPECT_EQ(PHome::ins->txValue->text, "10%");
  // Two wins have been counted, and the old value catches up with both at once, although the text
  // climbed by a single animation's ten points.
  EXPECT_EQ(DT::GIFT_VALUE_OLD, 2);
  EXPECT_FALSE(PHome::ins->lockButton);
  // The press that had no effect while the buttons were locked now deals index 3, shown as level
  // 4. SAVEALL turns false because there is a board in play to resume.
  EXPECT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_EQ(t.g().txLevel->text, "4");
  EXPECT_TRUE(t.app().accepts_taps());
}

TEST(Popups, ReviveCountsDownTenSecondsOfGameTimeThenGameOverRestartsTheLevel) {
  auto t = game();
  t.launch();
  DT::LEVEL = 2;
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(14);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  // The other way to end: a defeat.
  DT::LEVEL = 2;
  DT::SAVEALL = true;
  // The popup is hidden by hand, without its button, so the pause flag it set has to be cleared
  // here before the level can start again.
  PCtr::_PCompleted(false);
  PCtr::gamePause = false;
  ASSERT_TRUE(t.app().start_level());
  GCtr::defeat(1);
  auto* r = PCtr::popReviva->get<PRevive>();
  EXPECT_EQ(r->txNumCount->text, "09");
  EXPECT_EQ(r->txDec->text, "Watch Video To Add More 60s");
  EXPECT_TRUE(DT::SAVEALL);
  // The countdown must follow game time: with the scale at 0, two seconds of frames leave it at
  // 09.
  t.app().engine().clock().time_scale = 0;
  t.frames(120);
  EXPECT_EQ(r->txNumCount->text, "09");  // game time stands still
  t.app().engine().clock().time_scale = 1;
  t.sounds();
  // One step a second takes the text from 09 to 00 in nine seconds. Zero stays up for a tenth
  // second, and only then does the game over popup come.
  t.advance(9);
  EXPECT_EQ(r->txNumCount->text, "00");
  t.advance(1.05);
  EXPECT_EQ(PCtr::shown_popups(), (std::vector<std::string>{"GameOver", "Reviva"}));  // hiding
  t.advance(0.25);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
  const auto s = t.sounds();
  // Nine steps make nine ticks; the end of the tenth second brings the game over sound instead of
  // another tick. The sounds were drained before the count resumed, so none from earlier are
  // included.
  EXPECT_EQ(std::count(s.begin(), s.end(), "_tickTock"), 9);
  EXPECT_EQ(s.back(), "_gameOver");
  EXPECT_EQ(DT::LEVEL, 2);
  button(PCtr::popGameOver, "panel/btPlayAgain")->click();
  t.frames(20);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_EQ(DT::LEVEL, 2);
  EXPECT_EQ(GCtr::typeAdsFull, 1);
  // A defeat leaves the board locked against taps, so playing again has to release it along with
  // dealing the same level anew.
  EXPECT_FALSE(GCtr::lockClickBlock);
  EXPECT_TRUE(GCtr::autoSetting);
}

TEST(Popups, AfterTheLastLevelThePlayButtonSaysMoreAreComing) {
  auto t = game();
  t.launch();
  // With four rows in the table, winning index 3 moves on to index 4, which has no row to deal.
  DT::LEVEL = 3;
  ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  button(PCtr::popCompleted, "panel/btPlayNext")->click();
  t.frames(20);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  t.advance(1.1);  // the gift box's step
  // Drains what the win and the gift box played, so that the empty list below speaks for the play
  // button alone.
  t.sounds();
  EXPECT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "New level is coming soon, come back on tomorrow");
  EXPECT_TRUE(PHome::ins->object().active_self());  // the home screen stays
  EXPECT_TRUE(t.sounds().empty());
  EXPECT_FALSE(t.g().screenWait->active_self());
}

TEST(Popups, ContinueAfterTimeUpGivesFiftyNineSeconds) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}}, {}, {0}, {1}, {0, 2}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  // The clock starts at two seconds with the first removal, so three seconds see it run out while
  // the revive popup still has most of its ten seconds left.
  t.advance(3);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
  PCtr::popReviva->get<PRevive>()->continuePlay();
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_FALSE(GCtr::lockClickBlock);
  EXPECT_EQ(t.g().txTime->text, "00:59");
  t.advance(1);
  EXPECT_EQ(t.g().txTime->text, "00:58");
  EXPECT_TRUE(PCtr::shown_popups().empty());
}

TEST(Popups, SettingsStopAndRestartTheClock) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.advance(2);
  const std::string before = t.g().txTime->text;
  // The level clock ignores the engine's time scale, so a scale of 0 would not hold it: the popup
  // has to stop the clock itself, and closing it has to start it again.
  PCtr::_PSettings(true);
  t.advance(5);
  EXPECT_EQ(t.g().txTime->text, before);
  button(PCtr::popSetting, "panel/btBack")->click();
  t.frames(20);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
  // More than one whole second, so the text must change at least once wherever in a second the
  // clock was stopped.
  t.advance(1.5);
  EXPECT_NE(t.g().txTime->text, before);
}

}  // namespace
