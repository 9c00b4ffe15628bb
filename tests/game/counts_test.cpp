// The counts the game adds to (gold, items, the gift box's counter, the level index): held to their bounds
// when a save is read, and never carried past them by a gold pair, a gift or a win; and the gift box's
// grant, saved with the emptied box, so that closing the app on the claim popup loses neither.
#include <functional>
#include <limits>
#include <set>

#include "harness.h"
#include "platform/record.h"
#include "ui/phome.h"

namespace {

using test::E;
using Record = eng::record::Record;

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

test::Game game(std::uint64_t seed = 1) {
  test::AppOptions o;
  o.online = true;  // for the result popup's gift video
  o.seed = seed;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,20,30,25";
  return test::Game(o);
}

using test::read_record;

// Rewrites members of the data file and relaunches on it.
void relaunch_with(test::Game& t, const std::vector<std::pair<const char*, eng::record::Value>>& members) {
  Record r = read_record(t.data_file());
  for (const auto& [name, value] : members) r.set(name, value);
  const auto bytes = eng::record::encode(r);
  test::write_file(t.data_file(), std::string(bytes.begin(), bytes.end()));
  t.launch();
}

void press(test::Game& t, const char* name) {
  ASSERT_EQ(t.app().press_button(name), pairfall::PressResult::Pressed) << name;
}

// Clears a board of one pair (of gold tiles when asked) at level index 1: the completed popup opens.
void win(test::Game& t, bool gold = false) {
  const int k = gold ? board::kGoldTile : 1;
  ASSERT_TRUE(t.restore({{k, k, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
}

TEST(Counts, ASaveIsHeldBelowTheBoundsWhenRead) {
  struct Case {
    const char* member;
    eng::record::Value value;
    std::function<std::int64_t()> read;
    std::int64_t held;
  };
  const Case cases[] = {
      {"GOLD", kI64Max, [] { return DT::GOLD; }, kMaxGold},
      {"ITEM_HINT", kI32Max, [] { return DT::ITEM_HINT; }, kMaxCount},
      {"ITEM_MAGIC", kI32Max, [] { return DT::ITEM_MAGIC; }, kMaxCount},
      {"ITEM_SHUFFLE", kI32Max, [] { return DT::ITEM_SHUFFLE; }, kMaxCount},
      {"GIFT_VALUE", kI32Max, [] { return DT::GIFT_VALUE; }, kMaxCount},
      {"GIFT_VALUE_OLD", kI32Max, [] { return DT::GIFT_VALUE_OLD; }, kGiftBoxFull},
      {"LEVEL", kI32Max, [] { return DT::LEVEL; }, kMaxLevelIndex},
  };
  for (const auto& c : cases) {
    auto t = game();
    t.launch();
    relaunch_with(t, {{c.member, c.value}});
    EXPECT_EQ(c.read(), c.held) << c.member;
    EXPECT_TRUE(t.logged(std::string(c.member) + " is out of range")) << c.member;
  }
  // The bounds themselves load as they are.
  auto t = game();
  t.launch();
  relaunch_with(t, {{"GOLD", kMaxGold}, {"ITEM_MAGIC", kMaxCount}});
  EXPECT_EQ(DT::GOLD, kMaxGold);
  EXPECT_EQ(DT::ITEM_MAGIC, kMaxCount);
  EXPECT_FALSE(t.logged("out of range"));
}

TEST(Counts, AdditionsStopAtTheBounds) {
  struct Case {
    const char* what;
    std::function<void(test::Game&)> set_up;  // after a launch
    std::function<void(test::Game&)> add;
    std::function<void()> check;  // at once, and after a relaunch
    bool driver_set = false;      // past the bound, so the relaunch holds it there instead
  };
  const Case cases[] = {
      {"a gold pair onto gold at its bound",
       [](test::Game& t) {
         relaunch_with(t, {{"GOLD", kI64Max}});
       },
       [](test::Game& t) {
         DT::LEVEL = 1;
         win(t, true);
       },
       [] { EXPECT_EQ(DT::GOLD, kMaxGold); }},
      {"a gold pair onto gold the driver set past the bound", [](test::Game& t) { t.app().set_gold(kI64Max); },
       [](test::Game& t) {
         DT::LEVEL = 1;
         win(t, true);
       },
       [] { EXPECT_EQ(DT::GOLD, kI64Max); }, true},
      {"a win onto the gift box's counter and the level index at their bounds",
       [](test::Game& t) {
         relaunch_with(t, {{"GIFT_VALUE", kI32Max}, {"LEVEL", kI32Max}});
       },
       [](test::Game& t) { win(t); },
       [] {
         EXPECT_EQ(DT::GIFT_VALUE, kMaxCount);
         EXPECT_EQ(DT::LEVEL, kMaxLevelIndex);
       }},
      {"the result popup's gift onto every item at its bound",
       [](test::Game& t) {
         relaunch_with(t, {{"ITEM_HINT", kI32Max}, {"ITEM_MAGIC", kI32Max}, {"ITEM_SHUFFLE", kI32Max}});
       },
       [](test::Game& t) {
         DT::LEVEL = 1;
         win(t);
         press(t, "completed.gift");
         ASSERT_TRUE(t.platform().videos().finish(true));
         t.frames(3);
         ASSERT_FALSE(PCtr::popCompleted->get<PCompleted>()->btGift->interactable) << "the gift was given";
       },
       [] {
         for (std::int32_t n : {DT::ITEM_HINT, DT::ITEM_MAGIC, DT::ITEM_SHUFFLE}) EXPECT_EQ(n, kMaxCount);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = game();
    t.launch();
    c.set_up(t);
    c.add(t);
    c.check();
    if (c.driver_set) continue;
    t.launch();  // and it was saved so
    c.check();
  }
}

// Every row of the gift box's rewards onto gold and items at their bounds, over seeds until all four came.
TEST(Counts, TheGiftBoxPaysOntoCountsAtTheirBounds) {
  std::set<int> draws;
  for (std::uint64_t seed = 1; seed <= 16 && draws.size() < 4; ++seed) {
    auto t = game(seed);
    t.launch();
    relaunch_with(t, {{"GOLD", kI64Max},
                      {"ITEM_HINT", kI32Max},
                      {"ITEM_MAGIC", kI32Max},
                      {"ITEM_SHUFFLE", kI32Max},
                      {"GIFT_VALUE", std::int32_t{10}},
                      {"GIFT_VALUE_OLD", std::int32_t{9}}});
    t.advance(2.5);  // ten steps, the drain, the pay-out
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Claim"});
    draws.insert(PHome::ins->last_draw);
    EXPECT_EQ(DT::GOLD, kMaxGold);
    for (std::int32_t n : {DT::ITEM_HINT, DT::ITEM_MAGIC, DT::ITEM_SHUFFLE}) EXPECT_EQ(n, kMaxCount);
  }
  EXPECT_EQ(draws.size(), 4u);
}

// The app closed at any frame from the box's last step to the claim popup: the next launch has either the
// full box (and pays it again) or the grant, never neither.
TEST(Counts, ClosingTheAppOnTheGiftBoxsPayOutKeepsTheBoxOrTheGrant) {
  // Gold, hint, magic, shuffle added by each of the four draws.
  const std::set<std::vector<std::int64_t>> grants = {{20, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 1, 2}, {0, 2, 2, 0}};
  auto totals = [] { return std::vector<std::int64_t>{DT::GOLD, DT::ITEM_HINT, DT::ITEM_MAGIC, DT::ITEM_SHUFFLE}; };
  bool paid_seen = false, full_seen = false;
  // 0.9 s after home opens is the box's ninth step; the claim popup is on screen from about 1.8 s.
  for (int frames = 40; frames <= 120; frames += 4) {
    SCOPED_TRACE("closed after " + std::to_string(frames) + " frames");
    auto t = game();
    t.launch();
    relaunch_with(t, {{"GIFT_VALUE", std::int32_t{10}}, {"GIFT_VALUE_OLD", std::int32_t{9}}});
    const std::vector<std::int64_t> before = totals();
    t.frames(frames);
    const bool claim_shown = PCtr::shown_popups() == std::vector<std::string>{"Claim"};
    t.stop();
    t.launch();
    const std::vector<std::int64_t> now = totals();
    if (now == before) {
      EXPECT_FALSE(claim_shown) << "the claim popup showed a grant that is gone";
      EXPECT_EQ(DT::GIFT_VALUE, 10) << "neither the box nor the grant";
      full_seen = true;
    } else {
      std::vector<std::int64_t> added;
      for (std::size_t i = 0; i < 4; ++i) added.push_back(now[i] - before[i]);
      EXPECT_EQ(grants.count(added), 1u);
      EXPECT_EQ(DT::GIFT_VALUE, 0);
      EXPECT_EQ(DT::GIFT_VALUE_OLD, 0);
      paid_seen = true;
    }
  }
  EXPECT_TRUE(paid_seen && full_seen) << "the closes fell before and after the pay-out";
  // A relaunch on the full box pays it.
  auto t = game();
  t.launch();
  relaunch_with(t, {{"GIFT_VALUE", std::int32_t{10}}, {"GIFT_VALUE_OLD", std::int32_t{9}}});
  t.advance(2.5);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Claim"});
}

}  // namespace
