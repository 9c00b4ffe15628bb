// Dead boards: the automatic hint, automatic shuffles before the shuffle item unlocks, "No more move" from
// then on, the level-start check (which reshuffles on every level, a resumed board too), and the bound on
// boards no arrangement can solve.
#include <map>

#include "harness.h"

namespace {

using test::E;

// Shuffle unlocks at level 5 (1-based); hint at level 2 so that first-level hints are free.
test::Game game() {
  test::AppOptions o;
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) rows.push_back("l" + std::to_string(i) + ",4,4,0-1,0,0,0,9,0,9:00");
  rows.push_back("far,12,1,0-1,0,0,0,1,0,9:00");
  o.levels = test::level_table(rows);
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,2,3,5\nPrice,5,5,5";
  return test::Game(o);
}

std::map<int, int> shown_types() {
  std::map<int, int> m;
  for (auto* o : GCtr::totalBlock)
    if (auto* s = o->get<SQR>(); s->shown()) m[s->type()]++;
  return m;
}

// After removing the pair in row 0 the rest has no move: no two tiles of a type share a side of the
// board, touch, or see each other within two turns.
const std::vector<std::vector<int>> kDeadAfterRemoval = {{7, 7, E, E}, {1, 2, 3, 4}, {5, 1, 4, 6}, {3, 6, 5, 2}};
const std::vector<std::vector<int>> kDead = {{E, E, E, E}, {1, 2, 3, 4}, {5, 1, 4, 6}, {3, 6, 5, 2}};

void remove_top_pair(test::Game& t) {
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(6 + 6);
}

TEST(DeadBoard, FirstLevelHintsAtStartEveryLoadAndOnceInPlay) {
  auto t = game();
  t.launch();
  ASSERT_TRUE(t.app().start_level());
  t.set_board({{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 8, 9}, {6, 7, 8, 9}});
  t.frames(5);
  EXPECT_EQ(t.sqr(0, 0).display_state, 0);
  t.frame();  // 0.1 s after the build
  EXPECT_EQ(t.sqr(0, 0).display_state, 4);
  EXPECT_EQ(t.sqr(1, 0).display_state, 4);
  EXPECT_EQ(DT::ITEM_HINT, 3);  // free: the hint item is not available on level 1
  EXPECT_EQ(t.g().autoHintLv1, 0);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  EXPECT_EQ(t.g().autoHintLv1, 1);
  // The first tile in cell order that has a partner: (0, 2) with the 6 below it.
  EXPECT_EQ(GCtr::obAtemp, t.tile(0, 2));
  EXPECT_EQ(GCtr::obBtemp, t.tile(0, 3));
  EXPECT_EQ(t.sqr(0, 2).display_state, 4);
  t.tap(2, 0);
  t.tap(2, 1);
  t.frames(12);
  EXPECT_EQ(t.g().autoHintLv1, 1);
  EXPECT_EQ(t.sqr(0, 2).display_state, 0);  // no second automatic hint in play
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  t.frames(6);
  EXPECT_NE(GCtr::obAtemp, nullptr);  // but every load of the first level hints again
  EXPECT_EQ(GCtr::obAtemp->get<SQR>()->display_state, 4);
}

TEST(DeadBoard, BeforeTheShuffleUnlocksTheBoardReshufflesItself) {
  auto t = game();
  t.launch();
  DT::LEVEL = 2;
  ASSERT_TRUE(t.restore(kDeadAfterRemoval));
  t.frames(7);
  const auto before = shown_types();
  t.sounds();
  remove_top_pair(t);
  auto after = before;
  after.erase(7);
  EXPECT_EQ(shown_types(), after);
  const auto s = t.sounds();
  ASSERT_GE(std::count(s.begin(), s.end(), "_autoShuffle"), 1);
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "AUTO SHUFFLE!");
  EXPECT_TRUE(GCtr::find_pair());
  EXPECT_FALSE(GCtr::lockClickBlock);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(t.sqr(c, 0).shown());  // hidden cells stay hidden
}

TEST(DeadBoard, OnceTheShuffleUnlocksThePlayerIsTold) {
  auto t = game();
  t.launch();
  DT::LEVEL = 4;
  ASSERT_TRUE(t.restore(kDeadAfterRemoval));
  t.frames(7);
  auto before = t.rows();
  remove_top_pair(t);
  before[0] = {E, E, E, E};
  EXPECT_EQ(t.rows(), before);
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "No more move");
  const auto s = t.sounds();
  EXPECT_EQ(std::count(s.begin(), s.end(), "_autoShuffle"), 0);
}

TEST(DeadBoard, LevelStartCheckShufflesQuietlyUntilThereIsAMove) {
  auto t = game();
  t.launch();
  DT::LEVEL = 3;
  ASSERT_TRUE(t.restore(kDead));
  EXPECT_FALSE(GCtr::find_pair());
  t.sounds();
  t.frames(60);
  EXPECT_TRUE(GCtr::find_pair());
  const auto s = t.sounds();
  EXPECT_GE(std::count(s.begin(), s.end(), "_autoShuffle"), 1);
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "READY TO PLAY!");
}

std::string notice(test::Game& t) { return t.g().boxNoti->child(0)->get<eng::Text>()->text; }

long shuffle_sounds(test::Game& t) {
  const auto s = t.sounds();
  return std::count(s.begin(), s.end(), "_autoShuffle");
}

// The level-start check reshuffles whatever the level, a saved board as much as a fresh deal: quietly, for
// free, with the clock still waiting for the first removal; and the board saved is the reshuffled one.
TEST(DeadBoard, AResumedDeadBoardIsReshuffledAtLevelStartBelowAtAndPastTheShufflesLevel) {
  for (int level : {3, 4, 5}) {  // the shuffle item is level 5's, index 4
    SCOPED_TRACE(level);
    auto t = game();
    t.launch();
    DT::LEVEL = level;
    ASSERT_TRUE(t.restore(kDead));
    const auto types = shown_types();
    t.sounds();
    t.frames(60);
    EXPECT_TRUE(GCtr::find_pair());
    EXPECT_GE(shuffle_sounds(t), 1);
    EXPECT_EQ(notice(t), "READY TO PLAY!");
    EXPECT_EQ(shown_types(), types);
    EXPECT_EQ(DT::ITEM_SHUFFLE, 3);
    EXPECT_FALSE(t.g().timeGo);
    const auto shuffled = t.rows();
    t.launch();
    ASSERT_TRUE(t.app().start_level());
    t.frames(60);
    EXPECT_EQ(t.rows(), shuffled);
    EXPECT_EQ(shuffle_sounds(t), 0);
  }
}

// In play the dead board is the player's to repair from the shuffle's level on; when the level starts again
// (the app closed and opened) the level-start check repairs it.
TEST(DeadBoard, ABoardLeftDeadInPlayIsReshuffledWhenItsLevelStartsAgain) {
  auto t = game();
  t.launch();
  DT::LEVEL = 4;
  ASSERT_TRUE(t.restore(kDeadAfterRemoval));
  t.frames(7);
  remove_top_pair(t);
  ASSERT_EQ(notice(t), "No more move");
  ASSERT_FALSE(GCtr::find_pair());
  t.launch();
  t.sounds();
  ASSERT_TRUE(t.app().start_level());
  t.frames(60);
  EXPECT_TRUE(GCtr::find_pair());
  EXPECT_GE(shuffle_sounds(t), 1);
  EXPECT_EQ(notice(t), "READY TO PLAY!");
}

// A fresh deal is still reshuffled until it has a move, and what is saved is the board the player got, so
// that a relaunch resumes that one and not the dead deal.
TEST(DeadBoard, AFreshDeadDealIsReshuffledAndTheReshuffleSaved) {
  auto t = game();
  t.launch();
  DT::LEVEL = 4;
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  t.set_board(kDead);  // dealt dead: the check looks 0.1 s after the build
  t.sounds();
  t.frames(60);
  ASSERT_TRUE(GCtr::find_pair());
  EXPECT_GE(shuffle_sounds(t), 1);
  const auto dealt = t.rows();
  t.launch();
  ASSERT_TRUE(t.app().start_level());
  t.frames(7);
  EXPECT_EQ(t.rows(), dealt);
  EXPECT_TRUE(GCtr::find_pair());
}

TEST(DeadBoard, BombsStayInTheirCellsThroughAShuffle) {
  auto t = game();
  t.launch();
  DT::LEVEL = 2;
  ASSERT_TRUE(t.restore(kDeadAfterRemoval, {{2, 2, 9}}));
  t.frames(7);
  eng::Object* badge = t.g().textBomb[0]->object().parent();
  remove_top_pair(t);
  EXPECT_EQ(t.sqr(2, 2).bomb(), 8);
  EXPECT_EQ(badge->parent(), &t.sqr(2, 2).picture());
}

TEST(DeadBoard, AnUnsolvableBoardStopsShufflingAndSaysSo) {
  // Two tiles ten cells apart on a one-row board: no arrangement of their types joins them.
  auto t = game();
  t.launch();
  DT::LEVEL = 2;
  ASSERT_TRUE(t.restore({{0, E, E, E, E, E, E, E, E, E, 0, E}}));
  t.sounds();
  t.frames(6 * 33 + 6);  // the level-start check gives up after 32 shuffles, 0.1 s apart
  EXPECT_TRUE(t.logged("level start: no move after 32 shuffles"));
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "No more move");
  auto s = t.sounds();
  EXPECT_EQ(std::count(s.begin(), s.end(), "_autoShuffle"), 32);
  GCtr::CheckWin();  // the in-play check, as after a removal, gives up the same way at once
  s = t.sounds();
  EXPECT_EQ(std::count(s.begin(), s.end(), "_autoShuffle"), 32);
  EXPECT_TRUE(t.logged("auto shuffle: no move after 32 shuffles"));
}

}  // namespace
