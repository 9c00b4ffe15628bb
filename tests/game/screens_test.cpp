// The home screen, the gift box and its claim, themes, level breaks, rewarded videos, the confirm popup and
// the language table, driven through named buttons as a player's presses.
#include <set>

#include "harness.h"
#include "state/fscript.h"
#include "state/lm.h"
#include "ui/phome.h"

namespace {

using pairfall::PressResult;
using test::E;

test::Game game(bool online = false, std::uint64_t seed = 1) {
  test::AppOptions o;
  o.online = online;
  o.seed = seed;
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) rows.push_back("l" + std::to_string(i) + ",4,4,0-1,0,0,0,9,0,9:00");
  o.levels = test::level_table(rows);
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,20,30,25";
  return test::Game(o);
}

void press(test::Game& t, const char* name) { ASSERT_EQ(t.app().press_button(name), PressResult::Pressed) << name; }

const std::vector<std::vector<int>> kOnePair = {{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}};
const std::vector<std::vector<int>> kFull = {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}};

// Clears the one pair of the board: the completed popup opens.
void win(test::Game& t) {
  ASSERT_TRUE(t.restore(kOnePair));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
}

// A full board with its clock running: the first pair is removed.
void playing(test::Game& t, std::vector<std::int32_t> time = {9, 0}) {
  ASSERT_TRUE(t.restore(kFull, {}, {0}, {1}, std::move(time)));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(20);
  ASSERT_TRUE(t.g().timeGo);
}

std::vector<std::string> events_since(std::size_t& seen) {
  std::vector<std::string> out(FScript::events_logged.begin() + static_cast<long>(seen), FScript::events_logged.end());
  seen = FScript::events_logged.size();
  return out;
}

TEST(Home, FirstStartShowsLevelOneAnEmptyBoxAndOnlyTheFirstTheme) {
  auto t = game();
  t.launch();
  PHome& h = *PHome::ins;
  EXPECT_TRUE(h.object().active_self());
  EXPECT_FALSE(t.g().boxBlock->active_self());
  EXPECT_FALSE(t.g().uiScreen->active_self());
  EXPECT_EQ(h.txLvl->text, "Lvl.1");
  EXPECT_EQ(h.txValue->text, "0%");
  EXPECT_EQ(h.nTab, 0);
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});  // the first opening switches to tab 0
  for (int theme = 1; theme < 5; ++theme)
    EXPECT_TRUE(h.btSelect[static_cast<std::size_t>(theme)]->child(0)->active_self());
  press(t, "home.tab.0");  // already open
  EXPECT_TRUE(t.sounds().empty());
  press(t, "home.tab.2");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  press(t, "home.theme.1");  // locked
  press(t, "home.theme.0");  // current
  EXPECT_TRUE(t.sounds().empty());
  EXPECT_EQ(DT::ID_THEME, 0);
}

TEST(Home, ThemesOpenWithProgressAndTheChoiceIsSaved) {
  auto t = game();
  for (const auto& [level, open] :
       std::vector<std::pair<int, std::vector<bool>>>{{14, {true, false, false, false, false}},
                                                      {15, {true, true, false, false, false}},
                                                      {75, {true, true, true, true, false}},
                                                      {120, {true, true, true, true, true}}}) {
    DT::LEVEL = level;
    for (int theme = 0; theme < 5; ++theme) EXPECT_EQ(PHome::theme_open(theme), open[static_cast<std::size_t>(theme)]);
  }
  t.launch();
  DT::LEVEL = 40;
  PHome& h = *PHome::ins;
  PCtr::_PHome(false);  // an empty slot: nothing
  EXPECT_TRUE(h.object().active_self());
  PCtr::_PHome(true);  // the manager's home is the scene's own screen
  EXPECT_EQ(PCtr::popHome, &h.object());
  PCtr::_PHome(false);
  EXPECT_FALSE(h.object().active_self());
  PCtr::_PHome(true);
  t.frames(10);
  EXPECT_FALSE(h.btSelect[2]->child(0)->active_self());
  EXPECT_TRUE(h.btSelect[3]->child(0)->active_self());
  press(t, "home.tab.2");
  t.sounds();
  press(t, "home.theme.2");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  EXPECT_EQ(t.g().BGR->sprite, "bg/bg_2");
  EXPECT_EQ(h.imgCheckBox->parent(), h.btSelect[2]);
  t.launch();
  EXPECT_EQ(DT::ID_THEME, 2);
  EXPECT_EQ(t.g().BGR->sprite, "bg/bg_2");
}

// The tenth level fills the box, which drains and pays one of its four rewards through the claim popup;
// over several seeds the claim shows exactly what the store gained, gold or items.
TEST(Home, TheTenthLevelPaysTheGiftBoxAndTheClaimShowsWhatWasAdded) {
  std::set<int> draws;
  for (std::uint64_t seed = 1; seed <= 12 && draws.size() < 4; ++seed) {
    auto t = game(false, seed);
    t.launch();
    DT::GIFT_VALUE = DT::GIFT_VALUE_OLD = 9;
    DT::LEVEL = 1;
    win(t);
    EXPECT_EQ(DT::GIFT_VALUE, 10);
    press(t, "completed.next");
    PHome& h = *PHome::ins;
    EXPECT_TRUE(h.lockButton);
    EXPECT_EQ(h.txValue->text, "90%");
    t.advance(0.52);
    EXPECT_EQ(h.txValue->text, "95%");
    press(t, "home.play");  // the box is busy
    EXPECT_TRUE(h.object().active_self());
    const std::int64_t gold = DT::GOLD;
    const std::int32_t hint = DT::ITEM_HINT, magic = DT::ITEM_MAGIC, shuffle = DT::ITEM_SHUFFLE;
    t.advance(0.5);
    EXPECT_EQ(DT::GIFT_VALUE, 0);
    EXPECT_EQ(DT::GIFT_VALUE_OLD, 0);
    EXPECT_TRUE(PCtr::shown_popups().empty());  // draining
    t.advance(0.85);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Claim"});
    EXPECT_EQ(h.txValue->text, "0%");
    EXPECT_FALSE(h.lockButton);
    draws.insert(h.last_draw);
    const std::vector<int>& v = PCtr::ins->txValueItem;
    EXPECT_EQ(DT::GOLD - gold, v[0]);
    EXPECT_EQ(DT::ITEM_HINT - hint, v[1]);
    EXPECT_EQ(DT::ITEM_MAGIC - magic, v[2]);
    EXPECT_EQ(DT::ITEM_SHUFFLE - shuffle, v[3]);
    auto* c = PCtr::popClaim->get<PClaim>();
    EXPECT_EQ(c->boxs[1]->active_self(), v[0] != 0);
    EXPECT_EQ(c->boxs[0]->active_self(), v[0] == 0);
    if (v[0] != 0) {
      EXPECT_EQ(c->txGold->text, "20");
    } else {
      EXPECT_EQ(c->item[0]->child(0)->get<eng::Text>()->text, std::to_string(v[1]));
      EXPECT_EQ(c->item[1]->child(0)->get<eng::Text>()->text, std::to_string(v[2]));
      EXPECT_EQ(c->item[2]->active_self(), v[3] != 0);
    }
    t.sounds();
    press(t, "claim.claim");
    EXPECT_TRUE(PCtr::shown_popups().empty());  // at once: no animation
    EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  }
  EXPECT_EQ(draws.size(), 4u);
}

// Levels 0-3, 5, 6, 8, 9 start at once; 4, 7 and 10 on go through the level break and start a frame later.
TEST(Home, TheLevelsNameShowsUnderTheTopPanel) {
  auto t = game();
  t.launch();
  DT::LEVEL = 2;
  press(t, "home.play");
  t.frames(2);
  EXPECT_EQ(t.app().engine().find("UI_GAME/uiScreen/panelTop/txLevelName")->get<eng::Text>()->text, "l2");
}

TEST(Home, PlayStartsSomeLevelsThroughTheLevelBreak) {
  for (const auto& [level, deferred] : std::vector<std::pair<int, bool>>{{3, false}, {4, true}, {5, false}}) {
    auto t = game();
    t.launch();
    DT::LEVEL = level;
    DT::SAVEALL = true;
    press(t, "home.play");
    EXPECT_EQ(t.g().txLevel->text == std::to_string(level + 1), !deferred) << level;
    EXPECT_EQ(GCtr::typeAdsFull, deferred ? 2 : 0);
    t.frames(2);
    EXPECT_EQ(t.g().txLevel->text, std::to_string(level + 1));
    EXPECT_FALSE(DT::SAVEALL);
    EXPECT_FALSE(t.g().screenWait->active_self());
    EXPECT_TRUE(t.app().accepts_taps() || GCtr::lockClickBlock);
  }
}

TEST(Videos, ReviveWithAWatchedVideoGivesFiftyNineSecondsAndWithoutItTheGameIsOver) {
  for (bool watched : {true, false}) {
    auto t = game(true);
    t.launch();
    DT::LEVEL = 1;
    playing(t, {0, 3});
    t.advance(3);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
    auto* r = PCtr::popReviva->get<PRevive>();
    t.advance(2.05);
    EXPECT_EQ(r->txNumCount->text, "07");
    std::size_t seen = FScript::events_logged.size();
    press(t, "revive.ad");
    EXPECT_EQ(GCtr::typeVideo, 3);
    EXPECT_TRUE(t.platform().videos().showing());
    t.advance(5);
    EXPECT_EQ(r->txNumCount->text, "07");  // the countdown stopped for the video
    ASSERT_TRUE(t.platform().videos().finish(watched));
    t.frames(30);
    if (watched) {
      EXPECT_TRUE(PCtr::shown_popups().empty());
      EXPECT_EQ(t.g().txTime->text, "00:59");
      EXPECT_FALSE(GCtr::lockClickBlock);
      EXPECT_EQ(events_since(seen), std::vector<std::string>{"ViewAd_Video_Count"});
    } else {
      EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
      EXPECT_TRUE(events_since(seen).empty());
    }
    EXPECT_TRUE(t.platform().videos().is_loaded());  // the next one was asked for
  }
}

TEST(Videos, ReviveWithoutAVideoShowsTheNoticeAndTheCountdownGoesOn) {
  auto t = game(true);
  t.launch();
  DT::LEVEL = 1;
  playing(t, {0, 3});
  t.platform().device().reachable = false;  // the network went away
  t.advance(3);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
  press(t, "revive.ad");
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "Check the conection");
  EXPECT_FALSE(t.platform().videos().showing());
  t.advance(11);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
}

TEST(Videos, ResultGiftAddsItsItemOnceWhenWatchedAndDisablesTheButtonWhenNot) {
  for (bool watched : {true, false}) {
    auto t = game(true);
    t.launch();
    DT::LEVEL = 1;
    win(t);
    auto* p = PCtr::popCompleted->get<PCompleted>();
    ASSERT_TRUE(p->btGift->interactable);
    std::int32_t* items[3] = {&DT::ITEM_MAGIC, &DT::ITEM_SHUFFLE, &DT::ITEM_HINT};
    const std::int32_t before = *items[p->nGift];
    std::size_t seen = FScript::events_logged.size();
    press(t, "completed.gift");
    EXPECT_EQ(GCtr::typeVideo, 5);
    ASSERT_TRUE(t.platform().videos().finish(watched));
    t.frames(3);
    EXPECT_FALSE(p->btGift->interactable);
    EXPECT_EQ(*items[p->nGift], before + (watched ? 1 : 0));
    const std::vector<std::string> events =
        watched ? std::vector<std::string>{"Click_Btn_Video_Win", "ViewAd_Video_Count"} : std::vector<std::string>{};
    EXPECT_EQ(events_since(seen), events);
    EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});  // the popup stays
    press(t, "completed.gift");                                              // disabled: nothing
    EXPECT_FALSE(t.platform().videos().showing());
  }
}

TEST(Videos, HintVideoMarksThePairFoundAtThePressAndTakesNothing) {
  auto t = game(true);
  t.launch();
  DT::LEVEL = 1;
  playing(t);
  DT::ITEM_HINT = 0;
  DT::GOLD = 5;  // below the price of 20
  GCtr::SetUIBtItem(0);
  press(t, "item.hint");
  ASSERT_TRUE(t.platform().videos().showing());
  eng::Object* a = GCtr::obAtemp;
  eng::Object* b = GCtr::obBtemp;
  ASSERT_NE(b, nullptr);
  t.platform().videos().finish(true);
  t.frames(3);
  EXPECT_EQ(a->get<SQR>()->display_state, 4);
  EXPECT_EQ(b->get<SQR>()->display_state, 4);
  EXPECT_EQ(DT::ITEM_HINT, 0);
  EXPECT_EQ(DT::GOLD, 5);
}

TEST(Videos, NoVideoWhenTheAppStartedOffline) {
  auto t = game(false);
  t.launch();
  t.platform().device().reachable = true;  // online now, but not at launch
  t.sounds();
  EXPECT_FALSE(FScript::IsLoadAdVideo(false));
  EXPECT_FALSE(t.g().boxNoti->active_self());
  EXPECT_FALSE(FScript::IsLoadAdVideo(true));
  EXPECT_EQ(t.g().boxNoti->child(0)->get<eng::Text>()->text, "Check the conection");
}

// Closing the settings popup while the magic bolts fly used to start a second clock.
TEST(Clock, OneClockTicksAfterSettingsCloseDuringMagic) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  playing(t, {5, 0});
  DT::ITEM_MAGIC = 1;
  press(t, "item.magic");
  press(t, "settings");
  t.advance(1);
  press(t, "settings.resume");
  t.advance(1);  // the bolts land and the clock starts again
  ASSERT_TRUE(PCtr::shown_popups().empty());
  const std::string before = t.g().txTime->text;
  t.advance(10);
  const auto seconds = [](const std::string& s) { return std::stoi(s.substr(0, 2)) * 60 + std::stoi(s.substr(3)); };
  EXPECT_EQ(seconds(before) - seconds(t.g().txTime->text), 10);
}

// Pausing on the home screen after a relaunch used to save the controller's defaults over the saved time.
TEST(Pause, OnTheHomeScreenKeepsTheSavedBoard) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  playing(t, {0, 35});
  t.app().set_paused(true);
  t.launch();
  t.app().set_paused(true);
  t.app().set_paused(false);
  t.launch();
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(t.g().txTime->text, "00:35");
}

// On the first level the automatic hint comes 0.1 s after the deal; a tile already picked stays picked.
TEST(Hint, AutomaticHintLeavesAPickedTilePicked) {
  auto t = game();
  t.launch();
  DT::LEVEL = 0;
  ASSERT_TRUE(t.restore(kFull));
  t.tap(0, 0);
  t.advance(0.3);
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0));
  EXPECT_EQ(t.sqr(0, 0).display_state, 1);
  EXPECT_EQ(t.sqr(1, 0).display_state, 4);  // the hint's other tile
}

TEST(Confirm, NoInModeZeroClosesSettingsTooAndGameTimeGoesOn) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  playing(t);
  press(t, "settings");
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Settings"});
  EXPECT_FALSE(t.g().tPlay.running());
  t.advance(0.5);
  PCtr::_PConfirm(true, 0);
  auto* c = PCtr::popConfirm->get<PConfirm>();
  EXPECT_TRUE(PCtr::gamePause);
  EXPECT_EQ(c->txContent->text, "Restart this level? The board starts over.");
  EXPECT_EQ(c->txYes->text, "Yes");
  EXPECT_EQ(c->txNo->text, "No");
  EXPECT_FALSE(PCtr::popConfirm->child(0)->active_self());  // the panel waits for the backdrop
  t.advance(0.35);
  EXPECT_NEAR(PCtr::popConfirm->get<eng::Image>()->color.a, 0.9f, 1e-3);
  EXPECT_TRUE(PCtr::popConfirm->child(0)->active_self());
  t.advance(0.3);
  press(t, "confirm.no");
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Confirm"});  // fading out
  EXPECT_TRUE(PCtr::gamePause);
  t.advance(0.55);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_FALSE(PCtr::gamePause);
  EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
  EXPECT_TRUE(t.g().timeGo);
  EXPECT_TRUE(t.g().tPlay.running());
}

TEST(Confirm, YesInModeZeroRestartsTheLevelFresh) {
  auto t = game();
  t.launch();
  DT::LEVEL = 1;
  playing(t);
  PCtr::_PConfirm(true, 0);
  t.advance(0.6);
  press(t, "confirm.yes");
  t.advance(0.6);
  EXPECT_EQ(GCtr::typeAdsFull, 1);
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_FALSE(t.g().timeGo);  // a fresh deal: the clock waits for the first removal
  EXPECT_EQ(t.g().txTime->text, "09:00");
}

TEST(Language, TableRowsBecomeTextsOfTheCurrentLanguage) {
  auto t = game();
  t.launch();
  struct Case {
    std::vector<std::string> rows;
    int language;
    std::string key, want;
    bool parses;
  };
  const Case cases[] = {
      {{"pp_6,No,Non"}, 0, "pp_6", "No", true},
      {{"pp_6,No,Non"}, 1, "pp_6", "Non", true},
      {{"pp_6,No,Non"}, 0, "pp_7", "", true},
      {{"pp_6,No,Non,Nein"}, 1, "pp_6", "Non", true},                // fields past the languages are ignored
      {{"pp_6,No,Non\r"}, 1, "pp_6", "Non\r", true},                 // a carriage return stays in the last text
      {{"pp_8,Rate us, please,Notez"}, 1, "pp_8", " please", true},  // a comma cuts the text
      {{"a,1,2", "a,3,4", "b,5,6"}, 0, "b", "", true},               // a repeated key stops the rebuild
      {{"a,1,2", ""}, 0, "a", "", false},                            // a short row fails the whole table
  };
  for (const Case& c : cases) {
    LM::localizedText.clear();
    LM::strId.clear();
    LM::strL.clear();
    DT::LANGUAGE = c.language;
    EXPECT_EQ(LM::parse(c.rows), c.parses) << c.rows[0];
    LM::AddLibrary();
    EXPECT_EQ(LM::GV(c.key), c.want) << c.rows[0];
  }
}

}  // namespace
