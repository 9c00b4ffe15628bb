// Board creation: the deal, bombs, the camera fit and the shuffles it uses.
#include <map>
#include <set>

#include "harness.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "state/fscript.h"
#include "state/lctr.h"

namespace {

// Starts games on one-row level tables and checks the dealt board through the static
// GCtr::totalBlock, the scene objects and the camera, then tries the FScript helpers on small
// vectors. Options such as the seed or screen height are set between level() and play(), and
// play() comes before any tile or scene object is read.
std::map<int, int> type_counts() {
  std::map<int, int> m;
  for (auto* o : GCtr::totalBlock) m[o->get<SQR>()->type()]++;
  return m;
}

test::Game level(const std::string& row) {
  test::AppOptions o;
  o.levels = test::level_table({row});
  return test::Game(o);
}

TEST(Board, DealListsOneTileOfEveryPairPerPass) {
  auto t = level("x,4,3,0-1,0,0,1,3,0,1:05");
  t.play();
  // The counts add up to the 12 cells of a 4x3 board. Comparing whole maps also rules out any type
  // not listed.
  EXPECT_EQ(type_counts(), (std::map<int, int>{{-1, 2}, {0, 2}, {1, 4}, {2, 2}, {3, 2}}));
  EXPECT_EQ(t.g().txTime->text, "01:05");
  EXPECT_EQ(t.g().txTime->object().get<eng::Animator>()->state(), "normal");
  EXPECT_TRUE(t.g().textBomb.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(t.sqr(0, 0).spr->sprite.rfind("tiles/", 0), 0u);
  auto u = level("x,4,4,0-1,0,0,9,3,1,1:05");
  u.play();
  // All 16 cells of the 4x4 board come out gold, so the row's 9 does not push the deal past the
  // board's size.
  EXPECT_EQ(type_counts(), (std::map<int, int>{{-1, 16}}));
  EXPECT_EQ(u.sqr(1, 1).spr->sprite, "tiles/gold");
}

TEST(Board, BombsAreNumberedInCellOrder) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    auto t = level("x,6,6,0-1,2,4-9,0,5,0,2:00");
    t.options().seed = seed;
    t.play();
    std::vector<int> bombs;
    for (std::size_t i = 0; i < GCtr::totalBlock.size(); ++i)
      if (int b = GCtr::totalBlock[i]->get<SQR>()->bomb()) bombs.push_back(b);
    // bomb() is 0 on a plain tile, so just the two numbered tiles are collected, and they must
    // read 4 then 9 for every seed.
    EXPECT_EQ(bombs, (std::vector<int>{4, 9})) << "seed " << seed;
    ASSERT_EQ(t.g().textBomb.size(), 2u);
    EXPECT_EQ(t.g().textBomb[0]->text, "4");
    // The badge hangs under the picture, below and left of its centre.
    const auto* badge = t.g().textBomb[0]->object().parent();
    EXPECT_EQ(badge->parent()->name(), "pic");
    EXPECT_NEAR(badge->position().x - badge->parent()->position().x, -0.4f, 1e-4);
    EXPECT_NEAR(badge->position().y - badge->parent()->position().y, -0.25f, 1e-4);
  }
}

TEST(Board, GeometryAndCameraFit) {
  struct Case {
    int w, h, screen_h;
    float size, y;
  };
  const Case cases[] = {{7, 8, 1920, 10.77f, 1.5f},
                        {6, 9, 1920, 12.5f, 1.68f},
                        {8, 8, 1920, 12.5f, 1.68f},
                        {7, 8, 2340, 12.93f, 1.19f},
                        {8, 10, 2340, 14.5f, 1.37f}};
  for (const auto& c : cases) {
    auto t = level("x," + std::to_string(c.w) + "," + std::to_string(c.h) + ",0-1,0,0,0,5,0,2:00");
    t.options().height = c.screen_h;
    t.play();
    EXPECT_FLOAT_EQ(t.g().VCam->orthographic_size, c.size) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(t.g().boxBlock->position().y, c.y);
    // The expected offsets follow the CM value the game itself set, so the panels are held to that
    // mode, not the mode to a screen height.
    const float top = LCtr::CM == 1 ? 106 : 18, bottom = LCtr::CM == 1 ? 338 : 382;
    EXPECT_EQ(t.g().panelTop->get<eng::RectTransform>()->anchored_position.y, top);
    EXPECT_EQ(t.g().panelBottom->get<eng::RectTransform>()->anchored_position.y, bottom);
    auto* frame = t.g().boxBlock->get<eng::SpriteRenderer>();
    EXPECT_FLOAT_EQ(frame->size.x, 1.6f * static_cast<float>(c.w) + 0.4f);
    // Cells sit 1.6 apart, column-major, with the top row 0.02 below a symmetric layout.
    const eng::Vec3 a = t.tile(0, 0)->position(), b = t.tile(1, 1)->position();
    // Cell (1,1) is one column right and one row down from (0,0), so this one pair of tiles gives
    // both spacings.
    EXPECT_NEAR(b.x - a.x, 1.6f, 1e-4);
    EXPECT_NEAR(a.y - b.y, 1.6f, 1e-4);
    // With 8 rows the symmetric top row would be 0.8 * 7 = 5.6 above the centre; the expected
    // value is 5.58.
    EXPECT_NEAR(a.y - t.g().boxBlock->position().y, 0.8f * static_cast<float>(c.h) - 0.82f, 1e-4);
  }
}

TEST(Board, TilesComeFromARingOfPooledObjects) {
  auto t = level("x,6,6,0-1,2,4-9,0,5,0,2:00");
  t.play();
  eng::Object& box = *t.app().engine().scene_root().find("boxBlock");
  // Every board takes the next 36 slots of the ring; once it has gone round, nothing new is made.
  for (int i = 0; i < 8; ++i) {
    DT::SAVEALL = true;
    ASSERT_TRUE(t.app().start_level());
    EXPECT_LE(box.child_count(), static_cast<std::size_t>(GCtr::kMaxCells));
  }
  const std::size_t made = box.child_count();
  // Nine boards of 36 tiles ask for 324 slots in all, enough to fill the ring.
  EXPECT_EQ(made, static_cast<std::size_t>(GCtr::kMaxCells));
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(box.child_count(), made);
  int active = 0;
  for (std::size_t i = 0; i < box.child_count(); ++i) active += box.child(i)->active_self();
  // Tiles left over from earlier boards must be inactive, or the sum would pass 36.
  EXPECT_EQ(active, 36);
}

TEST(Shuffles, CyclicAndUniform) {
  test::Game t;
  t.launch();
  std::vector<int> empty, one{7}, two{0, 1};
  FScript::ShuffleArray(empty);
  FScript::ShuffleArray(one);
  FScript::ShuffleArray(two);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, std::vector<int>{7});
  // A cyclic shuffle leaves no element in its place, so two elements can only swap.
  EXPECT_EQ(two, (std::vector<int>{1, 0}));
  std::map<std::vector<int>, int> cyc, uni;
  for (int i = 0; i < 3000; ++i) {
    std::vector<int> a{0, 1, 2}, b{0, 1, 2};
    FScript::ShuffleArray(a);
    FScript::Shuffle(b);
    cyc[a]++;
    uni[b]++;
  }
  // Three elements have two full cycles but six orderings, hence the expected 3000 / 2 = 1500 and
  // 3000 / 6 = 500 per result.
  ASSERT_EQ(cyc.size(), 2u);
  EXPECT_TRUE(cyc.count({1, 2, 0}) && cyc.count({2, 0, 1}));
  for (auto& [k, n] : cyc) EXPECT_NEAR(n, 1500, 150);
  ASSERT_EQ(uni.size(), 6u);
  for (auto& [k, n] : uni) EXPECT_NEAR(n, 500, 100);
}

TEST(Shuffles, RemoveDuplicatedKeepsFirstOccurrences) {
  // Both ints hold 0, so keeping both pointers shows that addresses are compared, not values.
  int a = 0, b = 0;
  std::vector<int*> arr{&a, &b, &a, nullptr, &b};
  EXPECT_EQ(FScript::removeArrDuplicated(arr), (std::vector<int*>{&a, &b}));
  // The input is also compacted in place: it keeps its length of five, with nulls filling the
  // tail.
  EXPECT_EQ(arr, (std::vector<int*>{&a, &b, nullptr, nullptr, nullptr}));
}

}  // namespace
