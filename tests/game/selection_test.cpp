// Taps: picking, dropping, the lock and pause guards, border strips and the pool's ring order.
#include "harness.h"
#include "state/fscript.h"

namespace {

using test::E;

// A 4 x 4 board: row 0 = 1 1 2 3, row 1 = 2 3 4 4, rows 2-3 = 5 6 7 8 / 5 6 7 8 (gravity off).
test::Game fixture() {
  test::AppOptions o;
  o.levels = test::level_table({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  return test::Game(o);
}

void deal(test::Game& t) {
  t.launch();
  DT::LEVEL = 1;  // not the first level: no automatic hint marks
  ASSERT_TRUE(t.app().start_level());
  t.set_board({{1, 1, 2, 3}, {9, 3, 2, 4}, {5, 6, 7, 8}, {5, 6, 7, 8}});
  t.frames(10);  // the level-start check runs and finds a move
  t.sounds();
}

TEST(Selection, PickAndUnpick) {
  auto t = fixture();
  deal(t);
  t.tap(1, 1);
  EXPECT_EQ(GCtr::blockA, t.tile(1, 1));
  EXPECT_EQ(t.sqr(1, 1).display_state, 1);
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_seclect"});
  t.tap(1, 1);
  EXPECT_EQ(GCtr::blockA, nullptr);
  EXPECT_EQ(t.sqr(1, 1).display_state, 0);
  EXPECT_FALSE(GCtr::lockClickBlock);
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_fallSelect"});
}

TEST(Selection, MismatchOrNoPathDropsBoth) {
  auto t = fixture();
  deal(t);
  struct Case {
    int ac, ar, bc, br;
  };
  // Different types; then the same type (3 at (3,0) and (1,1)) with no path between them.
  for (const Case c : {Case{0, 2, 1, 2}, Case{3, 0, 1, 1}}) {
    t.tap(c.ac, c.ar);
    t.tap(c.bc, c.br);
    EXPECT_EQ(GCtr::blockA, nullptr);
    EXPECT_EQ(GCtr::blockB, nullptr);
    EXPECT_EQ(t.sqr(c.ac, c.ar).display_state, 3);
    EXPECT_EQ(t.sqr(c.bc, c.br).display_state, 3);
    EXPECT_FALSE(GCtr::lockClickBlock);
    EXPECT_EQ(t.sounds(), (std::vector<std::string>{"_seclect", "_fallSelect"}));
  }
}

TEST(Selection, AJoinablePairLocksInputAndShowsTheLine) {
  auto t = fixture();
  deal(t);
  t.tap(0, 0);
  t.tap(1, 0);
  EXPECT_TRUE(GCtr::lockClickBlock);
  EXPECT_TRUE(t.g().LineTemp->active_self());
  EXPECT_EQ(t.sqr(1, 0).display_state, 1);
  // Locked: further taps change nothing and sound nothing.
  t.sounds();
  t.tap(2, 2);
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0));
  EXPECT_TRUE(t.sounds().empty());
}

TEST(Selection, IgnoredTaps) {
  auto t = fixture();
  deal(t);
  t.remove(3, 3);
  t.tap(3, 3);  // empty cell
  EXPECT_EQ(GCtr::blockA, nullptr);
  PCtr::gamePause = true;
  t.tap(0, 0);
  EXPECT_EQ(GCtr::blockA, nullptr);
  PCtr::gamePause = false;
  GCtr::lockClickBlock = true;
  t.tap(0, 0);
  EXPECT_EQ(GCtr::blockA, nullptr);
  GCtr::lockClickBlock = false;
  EXPECT_TRUE(t.sounds().empty());
  // Border strips never take a pick.
  for (eng::Object* strip : t.g().border) {
    strip->get<SQR>()->on_press();
    EXPECT_EQ(GCtr::blockA, nullptr);
  }
}

TEST(Pool, RingOfSlotsHandsOutTheLeastRecentlyTaken) {
  auto t = fixture();
  deal(t);
  OB& ob = *OB::ins;
  ob.Objs[2]._SIZE = 3;
  ob.ObjsLib[2] = std::deque<eng::Object*>(3, nullptr);
  OB::ResetOb();
  eng::Object* got[4];
  for (auto& g : got) g = OB::_CREATEOB(2, {1, 2, 0}, t.g().BOX);
  EXPECT_NE(got[0], got[1]);
  EXPECT_NE(got[1], got[2]);
  EXPECT_EQ(got[3], got[0]);
  EXPECT_TRUE(got[0]->active_self());
  OB::ResetOb();
  EXPECT_FALSE(got[1]->active_self());
  EXPECT_EQ(got[1]->position(), (eng::Vec3{100, 100, 100}));
}

}  // namespace
