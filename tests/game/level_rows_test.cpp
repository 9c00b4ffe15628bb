// A level row the game refuses: the play button says so and the home screen stays usable, with nothing saved.
#include "harness.h"
#include "ui/phome.h"

namespace {

constexpr const char* kGood = ",4,4,0-1,0,0,0,9,0,9:00";
constexpr const char* kCannotPlay = "This level cannot be played";

std::string notice(test::Game& t) { return t.g().boxNoti->child(0)->get<eng::Text>()->text; }

::testing::AssertionResult home_back(test::Game& t) {
  GCtr& g = t.g();
  if (!PHome::ins->object().active_in_hierarchy()) return ::testing::AssertionFailure() << "no home screen";
  if (g.boxBlock->active_in_hierarchy()) return ::testing::AssertionFailure() << "the board is up";
  if (g.uiScreen->active_in_hierarchy()) return ::testing::AssertionFailure() << "the game screen is up";
  if (!t.app().takes_keys()) return ::testing::AssertionFailure() << "the screen on top takes no input";
  return ::testing::AssertionSuccess();
}

// Levels 1-6 good unless a case spoils one; `tail` is appended after the last row as is.
struct Case {
  const char* what;
  int level;  // 0-based index of the row played
  std::string row;
  std::string tail;
};

std::string table_of(const Case& c) {
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) rows.push_back("l" + std::to_string(i) + kGood);
  if (c.level < 6) rows[static_cast<std::size_t>(c.level)] = c.row;
  return test::level_table(rows) + c.tail;
}

TEST(LevelRows, PlayOnARefusedRowSaysSoAndTheHomeScreenStays) {
  const Case cases[] = {
      {"a missing column, started at once", 0, "short,4,4,0-1,0,0,0,9,0", ""},
      {"not a number, through the level break", 4, "nan,4,4,0-1,0,0,zero,9,0,9:00", ""},
      // An editor's final line feed makes an empty row after level 6.
      {"the empty line after the last row", 6, "", "\n"},
      {"an empty line in CRLF, through the level break", 4, "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::AppOptions o;
    o.levels = table_of(c);
    test::Game t(o);
    t.launch();
    DT::LEVEL = c.level;
    DT::SAVEALL = true;
    saveSystem::SaveData();
    const std::string saved = test::read_file(t.data_file());
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
    t.frames(3);  // the level break's deferred start
    EXPECT_EQ(notice(t), kCannotPlay);
    EXPECT_TRUE(home_back(t));
    EXPECT_EQ(DT::LEVEL, c.level);
    EXPECT_TRUE(DT::SAVEALL);
    EXPECT_TRUE(test::read_file(t.data_file()) == saved) << "the data file was written";
    EXPECT_TRUE(t.logged("this level cannot be started"));

    // The play button takes the next press: again the notice, then a good level once progress moves on.
    t.g().boxNoti->set_active(false);
    ASSERT_TRUE(t.app().button_takes_press("home.play"));
    ASSERT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
    t.frames(3);
    EXPECT_TRUE(t.g().boxNoti->active_in_hierarchy());
    EXPECT_EQ(notice(t), kCannotPlay);
    EXPECT_TRUE(home_back(t));
    DT::LEVEL = 1;
    ASSERT_EQ(t.app().press_button("home.play"), pairfall::PressResult::Pressed);
    t.frames(3);
    EXPECT_FALSE(PHome::ins->object().active_in_hierarchy());
    EXPECT_EQ(t.g().txLevel->text, "2");
    EXPECT_FALSE(GCtr::totalBlock.empty());
  }
}

// The driver's start goes through the same loader: refused, the notice, the home screen back.
TEST(LevelRows, StartingARefusedRowFromTheDriverReturnsHome) {
  test::AppOptions o;
  o.levels = table_of({"", 2, "bad,3,3,0-1,0,0,0,9,0,9:00", ""});
  test::Game t(o);
  t.launch();
  DT::LEVEL = 2;
  DT::SAVEALL = true;
  EXPECT_FALSE(t.app().start_level());
  t.frames(2);
  EXPECT_EQ(notice(t), kCannotPlay);
  EXPECT_TRUE(home_back(t));
  EXPECT_TRUE(DT::SAVEALL);
}

}  // namespace

namespace {

// A board resumed from a save whose row the table no longer has right (a new version of the table): it plays,
// and a restart from the game-over popup says the level cannot be played and goes home.
TEST(LevelRows, ARestartFromAPopupOfARefusedRowGoesHome) {
  test::AppOptions o;
  o.levels = test::level_table({"short,4,2,0-1,0,0,0,9,0", std::string("l1") + kGood});
  test::Game t(o);
  t.launch();
  DT::LEVEL = 0;
  ASSERT_TRUE(t.restore({{1, 1, 2, 2}, {3, 3, 4, 4}}));
  t.frames(7);
  GCtr::defeat(1);
  t.frames(2);
  ASSERT_EQ(t.app().press_button("revive.no"), pairfall::PressResult::Pressed);
  t.advance(1.0);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
  ASSERT_EQ(t.app().press_button("gameover.again"), pairfall::PressResult::Pressed);
  t.advance(1.0);
  EXPECT_EQ(notice(t), kCannotPlay);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_TRUE(home_back(t));
  EXPECT_TRUE(DT::SAVEALL);  // the lost board is not what a later play resumes
  EXPECT_EQ(DT::LEVEL, 0);
}

}  // namespace
