// What the player reads off the screen before tapping: the item buttons' badges and the refusal of a tap
// the item cannot take, the leaderboard's rows and ranks, and the result popups' rate button.
#include <algorithm>

#include "core/level_table.h"
#include "harness.h"
#include "platform/json.h"
#include "platform/ui.h"
#include "services/playfab_ctr.h"
#include "state/fscript.h"
#include "state/lm.h"
#include "ui/board_look.h"
#include "ui/phome.h"

namespace {

using pairfall::PressResult;
using test::E;

const std::vector<std::vector<int>> kFull = {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}};

// Hint from level 1, magic from level 2, shuffle from level 4; prices 10, 20, 30.
// Hint from level 1, magic from level 2, shuffle from level 4; prices 10, 20, 30.
test::Game game(bool online = false) {
  test::AppOptions o;
  o.online = online;
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) rows.push_back("l" + std::to_string(i) + ",4,4,0-1,0,0,0,9,0,9:00");
  o.levels = test::level_table(rows);
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,2,4\nPrice,10,20,30";
  return test::Game(o);
}

// The shipped settings with the review page given (an empty value for none), before the launch.
void set_rate_url(test::Game& t, const std::string& url) {
  std::string out;
  for (const std::string& line : table::split(pairfall_shipped_assets().at("SETTINGS"), '\n'))
    if (line.rfind("rate_url,", 0) != 0) out += line + "\n";
  test::write_file(t.tables().file("SETTINGS.csv"), out + "rate_url," + url + "\n");
}

void press(test::Game& t, const char* name) { ASSERT_EQ(t.app().press_button(name), PressResult::Pressed) << name; }

eng::json::Value state(test::Game& t) {
  auto v = eng::json::Value::parse(t.app().state_json());
  EXPECT_TRUE(v);
  return v ? *v : eng::json::Value();
}

const eng::json::Value& item_state(const eng::json::Value& s, std::size_t k) { return s.find("items")->items()[k]; }

std::string notice(test::Game& t) { return t.g().boxNoti->child(0)->get<eng::Text>()->text; }

pairfall::ItemButtonsLook& look(test::Game& t) { return *t.g().panelBottom->get<pairfall::ItemButtonsLook>(); }

// Level index 1 (level 2) on a full board, its clock started by one removal.
void playing(test::Game& t, int level = 1) {
  DT::LEVEL = level;
  ASSERT_TRUE(t.restore(kFull));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(20);
  ASSERT_TRUE(t.g().timeGo);
}

// ---- item badges ----

TEST(ItemBadges, EachButtonSaysWhatATapWouldDo) {
  struct Case {
    const char* what;
    bool online;
    int level;  // index
    std::int32_t hints;
    std::int64_t gold;
    const char* badge;  // of the hint button, or of the shuffle button for the locked case
    int icon;           // of that button
    const char* text;   // the text on its badge, or "" for none
    bool dim;           // the button looks switched off once the clock runs
  };
  const Case cases[] = {
      {"owned", false, 1, 2, 0, "count", 3, "2", false},
      {"affordable with gold", false, 1, 0, 10, "price", 2, "10", false},
      {"too little gold, a video loads", true, 1, 0, 9, "video", 1, "", false},
      {"too little gold, no video", false, 1, 0, 9, "dim", 1, "10", true},
      {"locked", false, 1, 0, 100, "lock", 0, "Lv 4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = game(c.online);
    t.launch();
    playing(t, c.level);
    const bool locked = std::string(c.badge) == "lock";
    DT::ITEM_HINT = c.hints;
    DT::ITEM_SHUFFLE = 0;
    DT::GOLD = c.gold;
    GCtr::SetUIBtItem(0);
    t.frames(20);  // a video is asked for and loads; the look fades to its state
    const std::size_t k = locked ? 2 : 0;
    const eng::json::Value s = state(t);
    const eng::json::Value& item = item_state(s, k);
    EXPECT_EQ(item.string_at("badge"), c.badge);
    EXPECT_EQ(item.find("icon")->as_number(), c.icon);
    const char* field = std::string(c.badge) == "count" ? "count" : locked ? "lock" : "price";
    if (*c.text) EXPECT_EQ(item.string_at(field), c.text);
    else EXPECT_TRUE(item.find("price")->is_null() && item.find("count")->is_null() && item.find("lock")->is_null());
    eng::Object* bt = locked ? t.g().btShuffle : t.g().btHint;
    EXPECT_EQ(bt->find_child("video")->active_self(), std::string(c.badge) == "video");
    EXPECT_FLOAT_EQ(look(t).dim(static_cast<int>(k)), c.dim ? 1.0f : 0.0f);
  }
}

// What pays is tested in the payment's order, so the badge never promises what a tap would not do.
TEST(ItemBadges, ABadgeFollowsThePaymentAndTheVideoAsTheyChange) {
  auto t = game(true);
  t.launch();
  playing(t);
  DT::ITEM_HINT = 1;
  DT::GOLD = 10;
  GCtr::SetUIBtItem(0);
  t.frames(3);
  EXPECT_EQ(item_state(state(t), 0).string_at("badge"), "count");
  press(t, "item.hint");  // the owned one goes first
  EXPECT_EQ(DT::ITEM_HINT, 0);
  EXPECT_EQ(DT::GOLD, 10);
  EXPECT_EQ(item_state(state(t), 0).string_at("badge"), "price");
  t.frames(30);
  press(t, "item.hint");  // then the gold
  EXPECT_EQ(DT::GOLD, 0);
  t.frames(3);
  EXPECT_EQ(item_state(state(t), 0).string_at("badge"), "video");
  // The network goes: no video can load, and the button dims without any payment redrawing it.
  t.platform().device().reachable = false;
  t.frames(20);
  EXPECT_EQ(item_state(state(t), 0).string_at("badge"), "dim");
  EXPECT_EQ(item_state(state(t), 0).string_at("price"), "10");
  EXPECT_FLOAT_EQ(look(t).dim(0), 1.0f);
}

TEST(ItemBadges, TheLockReadsInThePlayersLanguage) {
  auto t = game();
  t.launch();
  DT::LANGUAGE = 1;  // French
  LM::AddLibrary();
  playing(t);
  EXPECT_EQ(item_state(state(t), 2).string_at("lock"), "Niv. 4");
  press(t, "item.shuffle");
  EXPECT_EQ(notice(t), "Mélange s'ouvre au niveau 4");
}

// ---- a tap the item cannot take ----

TEST(ItemBadges, ATapBeforeTheClockShakesTheButtonAndSaysWhy) {
  auto t = game(true);
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(kFull));
  DT::ITEM_HINT = 0;
  DT::ITEM_MAGIC = 0;
  DT::GOLD = 0;  // neither owned nor affordable: a tap used to start a video at once
  GCtr::SetUIBtItem(0);
  t.frames(20);
  ASSERT_FALSE(t.g().timeGo);
  ASSERT_EQ(item_state(state(t), 1).string_at("badge"), "video");
  t.app().take_spoken();
  t.sounds();
  const float x = t.g().btMagic->get<eng::RectTransform>()->anchored_position.x;
  press(t, "item.magic");
  EXPECT_FALSE(t.platform().videos().showing()) << "no video whose reward the idle clock would throw away";
  EXPECT_EQ(notice(t), "Magic works once the clock runs");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_noCoin"});
  EXPECT_TRUE(look(t).shaking(1));
  t.frames(5);
  EXPECT_NE(t.g().btMagic->get<eng::RectTransform>()->anchored_position.x, x) << "the button moves";
  bool heard = false;
  for (const auto& c : t.app().take_spoken()) heard = heard || c.text.find("Magic works once the clock runs") == 0;
  EXPECT_TRUE(heard);
  t.frames(30);
  EXPECT_FALSE(look(t).shaking(1));
  EXPECT_EQ(t.g().btMagic->get<eng::RectTransform>()->anchored_position.x, x) << "back where it stands";

  // Once the clock runs the same tap is the item's: its video plays.
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(20);
  ASSERT_TRUE(t.g().timeGo);
  press(t, "item.magic");
  EXPECT_TRUE(t.platform().videos().showing());
}

TEST(ItemBadges, ATapOnALockedItemSaysWhereItOpensAndTakesNothing) {
  auto t = game();
  t.launch();
  playing(t);
  DT::GOLD = 100;
  const auto rows = t.rows();
  press(t, "item.shuffle");
  EXPECT_EQ(notice(t), "Shuffle opens at level 4");
  EXPECT_EQ(DT::GOLD, 100);
  EXPECT_EQ(t.rows(), rows);
  EXPECT_TRUE(look(t).shaking(2));
}

// ---- an item opening ----

TEST(ItemBadges, TheLevelAnItemOpensAtSaysSoAfterItsReadyNotice) {
  for (int level : {3, 2, 4}) {  // the shuffle opens at level 4 (index 3) in this item table
    SCOPED_TRACE(level);
    auto t = game();
    t.launch();
    DT::LEVEL = level;
    ASSERT_TRUE(t.restore(kFull));
    t.frames(30);
    EXPECT_EQ(notice(t), "READY TO PLAY!");
    t.advance(2);
    std::vector<std::string> happened(t.g().happened.begin(), t.g().happened.end());
    const bool told = std::find(happened.begin(), happened.end(),
                                "notice item_unlocked.shuffle New item: Shuffle mixes the tiles") != happened.end();
    EXPECT_EQ(told, level == 3);
    if (level == 3) {
      EXPECT_EQ(item_state(state(t), 2).string_at("badge"), "count");
    }
  }
}

// ---- the leaderboard ----

// Signs in as "Ada" on a board of six others; Ada's level decides where she stands.
void leaderboard(test::Game& t, int ada_level, std::vector<std::pair<std::string, int>> others) {
  t.on_platform = [others](eng::headless::HeadlessPlatform& p) {
    for (const auto& [name, level] : others) p.backend().add_player(name, {{"UserLevel", level}});
  };
  t.launch();
  DT::LEVEL = ada_level - 1;
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
  t.frames(10);
  ASSERT_TRUE(DT::USER_LOGIN);
  // The first read may come before the account's id: the next opening of the home screen reads it again.
  PHome::ins->object().set_active(false);
  PHome::ins->object().set_active(true);
  t.frames(20);
  press(t, "home.tab.1");
  t.frames(3);
}

TEST(Leaderboard, EveryRowFetchedIsShownAndTheTopPlayerReadsOne) {
  auto t = game(true);
  leaderboard(t, 40,
              {{"Bea", 30}, {"Cy", 20}, {"Dee", 10}, {"Ed", 9}, {"Flo", 8}, {"Gus with a name far too long", 7}});
  PHome& h = *PHome::ins;
  ASSERT_EQ(playFabCtr::last_board.size(), 7u);
  ASSERT_GE(h.P.size(), 7u) << "a sixth and a seventh entry have rows";
  const char* names[] = {"Ada", "Bea", "Cy", "Dee", "Ed", "Flo", "Gus with a name far too long"};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.P[i]->child(0)->get<eng::Text>()->text, std::to_string(i + 1));
    EXPECT_EQ(h.P[i]->child(1)->get<eng::Text>()->text, names[i]);
    EXPECT_EQ(h.P[i]->child(1)->get<eng::Text>()->overflow, eng::Text::Overflow::Ellipsis);
  }
  EXPECT_EQ(h.boxInfor2->child(0)->get<eng::Text>()->text, "1") << "the top player is first, as the row above says";
  const eng::json::Value s = state(t);
  EXPECT_EQ(s.find("leaderboard")->string_at("rank"), "1");
  EXPECT_EQ(s.find("leaderboard")->find("rows")->items()[6].string_at("name"), "Gus with a name far too long");
}

TEST(Leaderboard, RowsThatDoNotFitScrollByDragWheelAndKeys) {
  auto t = game(true);
  leaderboard(t, 5, {{"Bea", 30}, {"Cy", 20}, {"Dee", 10}, {"Ed", 9}, {"Flo", 8}, {"Gus", 7}});
  PHome& h = *PHome::ins;
  eng::ScrollView& view = *h.rows_view;
  EXPECT_EQ(h.boxInfor2->child(0)->get<eng::Text>()->text, "7");
  ASSERT_GT(view.max_offset(), 0.0f) << "seven rows do not fit the window";
  eng::UiLayout l;
  ASSERT_TRUE(eng::ui_layout(view.object(), l));
  const float x = l.screen_rect.centre().x;
  const float y = static_cast<float>(t.app().engine().screen_height) - l.screen_rect.centre().y;
  // The last row starts below the window: neither drawn there nor pressed there.
  eng::UiLayout last;
  ASSERT_TRUE(eng::ui_layout(*h.P[6], last));
  EXPECT_FALSE(eng::ui_unclipped(*h.P[6], last.screen_rect.centre()));
  EXPECT_TRUE(t.app().scroll(x, y, 1000));  // a drag up (or the wheel) past the end stops at the end
  EXPECT_FLOAT_EQ(view.offset(), view.max_offset());
  ASSERT_TRUE(eng::ui_layout(*h.P[6], last));
  EXPECT_TRUE(eng::ui_unclipped(*h.P[6], last.screen_rect.centre())) << "scrolled into the window";
  EXPECT_FALSE(t.app().scroll(x, y, 10)) << "nothing further down";
  EXPECT_TRUE(t.app().scroll(x, y, -1000));
  EXPECT_FLOAT_EQ(view.offset(), 0.0f);
  EXPECT_FALSE(t.app().scroll(x, 40, 100)) << "no list under the title";
  // Keys: the first one shows the focus, then down scrolls a row.
  t.app().key("down");
  t.app().key("down");
  EXPECT_FLOAT_EQ(view.offset(), std::min(PHome::kRowPitch, view.max_offset()));
}

// ---- the rate button ----

TEST(RateButton, OpensTheConfiguredReviewPageFromBothResultPopups) {
  const std::string url = "https://example.org/review?app=pairfall";
  for (const char* popup : {"completed", "gameover"}) {
    SCOPED_TRACE(popup);
    auto t = game();
    set_rate_url(t, url);
    t.launch();
    DT::LEVEL = 1;
    if (std::string(popup) == "completed") {
      ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
      t.frames(7);
      t.tap(0, 0);
      t.tap(1, 0);
      t.frames(12);
    } else {
      ASSERT_TRUE(t.restore(kFull, {}, {0}, {1}, {0, 2}));
      t.frames(7);
      t.tap(0, 0);
      t.tap(1, 0);
      t.advance(3);
      press(t, "revive.no");
      t.frames(30);
    }
    const std::string rate = std::string(popup) + ".rate";
    ASSERT_TRUE(t.app().button_takes_press(rate));
    EXPECT_TRUE(state(t).find("openedUrl")->is_null());
    press(t, rate.c_str());
    EXPECT_EQ(state(t).string_at("openedUrl"), url);
    const auto& asked = t.platform().services().requests;
    EXPECT_NE(std::find(asked.begin(), asked.end(), "url " + url), asked.end());
    EXPECT_EQ(DT::RATING, 1);
    EXPECT_FALSE(t.app().button_takes_press(rate)) << "rated: the button is off";
  }
}

TEST(RateButton, HiddenWithoutAnHttpReviewPage) {
  for (const char* url : {"", "javascript:alert(1)", "file:///etc/passwd", "https://a.example/two words"}) {
    SCOPED_TRACE(url);
    auto t = game();
    set_rate_url(t, url);
    t.launch();
    DT::LEVEL = 1;
    ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    t.frames(12);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
    EXPECT_EQ(t.app().press_button("completed.rate"), PressResult::NotOnScreen);
    EXPECT_EQ(t.app().button_pixel("completed.gift")->x, 540.0f) << "the gift takes the middle";
    EXPECT_TRUE(FScript::opened_url.empty());
  }
}

}  // namespace
