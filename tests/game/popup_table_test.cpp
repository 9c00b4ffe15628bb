// The popup table against the popups its builders make: every row's object carries its component and every
// button it names, and Escape, the focus and the spoken title find what the row says.
#include <algorithm>
#include <set>

#include "harness.h"
#include "state/lm.h"
#include "ui/buttons.h"
#include "ui/popup_table.h"

namespace {

void show(const pairfall::PopupKind& k, bool sw) {
  // The confirm popup is shown with its mode, which also wires its buttons.
  if (std::string(k.name) == "Confirm") PCtr::_PConfirm(sw, 0);
  else pairfall::show_popup(k, sw);
}

TEST(PopupTable, EveryRowBuildsItsComponentAndTheButtonsItNames) {
  test::Game t;
  t.launch();
  std::set<std::string> names;
  for (const pairfall::NamedButton& b : pairfall::named_buttons()) EXPECT_TRUE(names.insert(b.name).second) << b.name;
  std::set<std::string> slots;
  for (const pairfall::PopupKind& k : pairfall::popup_table()) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(slots.insert(k.name).second);
    EXPECT_EQ(pairfall::popup_kind(k.name), &k);
    show(k, true);
    ASSERT_NE(*k.slot, nullptr);
    EXPECT_TRUE((*k.slot)->active_in_hierarchy());
    if (k.component) {
      EXPECT_NE(k.component(**k.slot), nullptr);
    }
    for (const pairfall::PopupButton& b : k.buttons) {
      eng::Object* o = (*k.slot)->find(b.path);
      ASSERT_NE(o, nullptr) << b.name;
      EXPECT_NE(o->get<eng::Button>(), nullptr) << b.name;
      pairfall::NamedButton found;
      ASSERT_TRUE(pairfall::find_button(b.name, found));
      EXPECT_EQ(found.object, o);
      EXPECT_EQ(found.screen, k.name);
    }
    // Escape and the focus land on buttons of this screen.
    for (const char* way : {k.escape, k.main}) {
      if (!way) continue;
      pairfall::NamedButton found;
      ASSERT_TRUE(pairfall::find_button(way, found)) << way;
      EXPECT_EQ(found.screen, k.name) << way;
      EXPECT_NE(found.object, nullptr) << way;
    }
    ASSERT_NE(k.title, nullptr);
    EXPECT_FALSE(LM::GV(k.title).empty()) << k.title;
    show(k, false);
    t.frames(40);
  }
  EXPECT_EQ(pairfall::popup_kind("Nothing"), nullptr);
}

// The driver opens the popups that nothing in the game opens by their rows' names; another name opens none.
TEST(PopupTable, OpenFindsARowByItsDriverName) {
  test::Game t;
  t.launch();
  t.frames(2);
  for (const pairfall::PopupKind& k : pairfall::popup_table()) {
    if (!k.open) continue;
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(t.app().open_popup(k.open, 0));
    t.frames(2);
    const auto shown = PCtr::shown_popups();
    EXPECT_NE(std::find(shown.begin(), shown.end(), k.name), shown.end());
    pairfall::show_popup(k, false);
  }
  EXPECT_FALSE(t.app().open_popup("Rating", 0));
  EXPECT_FALSE(t.app().open_popup("settings", 0));
}

}  // namespace
