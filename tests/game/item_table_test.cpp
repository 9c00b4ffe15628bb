// The item table against the game: each row's key, button, count and item-file column are one item's.
#include "harness.h"
#include "rules/item_table.h"
#include "ui/buttons.h"

namespace {

const std::vector<std::vector<int>> kFull = {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}};

TEST(ItemTable, EachRowsKeyButtonCountAndColumnAreOneItem) {
  test::AppOptions o;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,0-1,0,0,0,9,0,9:00"});
  // Distinct unlock levels and prices, so that a row reading another's column shows.
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,2,1\nPrice,11,22,33";
  test::Game t(o);
  t.launch();
  EXPECT_EQ(pairfall::GameApp::item_names(), (std::vector<std::string>{"hint", "magic", "shuffle"}));
  const std::int32_t unlock[] = {1, 2, 1}, price[] = {11, 22, 33};
  for (std::size_t k = 0; k < items::kItems; ++k) {
    const items::ItemKind& item = items::item_table()[k];
    SCOPED_TRACE(item.name);
    EXPECT_EQ(items::item_named(item.name), &item);
    EXPECT_STREQ(GCtr::item_key(static_cast<int>(k)), item.name);
    // The row's column of the item file, and its button under the bottom panel.
    EXPECT_EQ(items::unlock_level(k), unlock[k]);
    EXPECT_EQ(items::price(k), price[k]);
    eng::Object* bt = t.g().*item.bt;
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt, t.g().panelBottom->find_child(item.object));
    pairfall::NamedButton named;
    ASSERT_TRUE(pairfall::find_button(item.button, named));
    EXPECT_EQ(named.object, bt);

    // Only this item owned, on a level where all are open: its key spends it and no other.
    DT::LEVEL = 1;
    DT::GOLD = 0;
    for (std::size_t j = 0; j < items::kItems; ++j) t.app().set_item(static_cast<int>(j), j == k ? 2 : 0);
    EXPECT_EQ(*item.count, 2);
    ASSERT_TRUE(t.restore(kFull));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    t.frames(30);
    ASSERT_TRUE(t.g().timeGo);
    EXPECT_TRUE(t.app().key(item.key));
    t.frames(60);
    for (std::size_t j = 0; j < items::kItems; ++j)
      EXPECT_EQ(*items::item_table()[j].count, j == k ? 1 : 0) << items::item_table()[j].name;
  }
  EXPECT_EQ(items::item_named("bomb"), nullptr);
}

}  // namespace
