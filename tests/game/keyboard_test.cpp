// Keyboard and gamepad play through GameApp::key, the one input layer of every front end, and the spoken
// cues that say what a sighted player sees.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "harness.h"
#include "platform/ui.h"
#include "state/lm.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/phome.h"
#include "ui/stand_ins.h"

namespace {

using pairfall::Cell;
using pairfall::NamedButton;

// Everything the game said, gathered as a front end takes it.
struct Heard {
  std::vector<pairfall::SpokenCue> cues;
  void take(test::Game& t) {
    for (auto& c : t.app().take_spoken()) cues.push_back(c);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& c : cues) out.push_back(c.text);
    return out;
  }
  bool any(const std::string& part, bool assertive = false) const {
    return std::any_of(cues.begin(), cues.end(), [&](const pairfall::SpokenCue& c) {
      return c.text.find(part) != std::string::npos && (!assertive || c.assertive);
    });
  }
};

// Steps frames until the condition holds (at most ten seconds).
template <class F>
bool run_until(test::Game& t, F done, Heard* heard = nullptr) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    t.frame();
    if (heard) heard->take(t);
  }
  return done();
}

void keys(test::Game& t, std::initializer_list<const char*> names) {
  for (const char* k : names) EXPECT_TRUE(t.app().key(k)) << k;
}

// Walks the cursor to a cell by arrow keys.
void walk_to(test::Game& t, Cell target, Heard& heard) {
  for (int i = 0; i < 64; ++i) {
    const auto at = t.app().key_cursor();
    ASSERT_TRUE(at) << "the cursor is not shown";
    if (*at == target) return;
    t.app().key(at->c < target.c ? "right" : at->c > target.c ? "left" : at->r < target.r ? "down" : "up");
    heard.take(t);
  }
  FAIL() << "the cursor never reached " << target.c << "," << target.r;
}

// Plays the board in play with keys alone until a popup comes: the cursor goes to each tile of the pair
// the hint search finds and Enter picks it.
void play_by_keys(test::Game& t, Heard& heard) {
  for (int pairs = 0; pairs < 100 && PCtr::shown_popups().empty(); ++pairs) {
    const auto pair = t.app().hint_pair();
    ASSERT_TRUE(pair) << "no pair left on the board";
    for (Cell c : {pair->a, pair->b}) {
      walk_to(t, c, heard);
      EXPECT_TRUE(t.app().key("enter"));
    }
    ASSERT_TRUE(run_until(
        t, [] { return !GCtr::lockClickBlock || !PCtr::shown_popups().empty(); }, &heard));
    t.frames(2);
  }
}

bool in_order(const std::vector<std::string>& said, const std::vector<std::string>& wanted) {
  std::size_t k = 0;
  for (const std::string& s : said)
    if (k < wanted.size() && s.find(wanted[k]) != std::string::npos) ++k;
  return k == wanted.size();
}

test::Game small_game() {
  test::AppOptions o;
  o.levels = test::level_table({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,5,5,5";
  return test::Game(o);
}

// Starts level index 1 (no automatic first-level hint) on the given board and lets the level start.
void start(test::Game& t, const std::vector<std::vector<int>>& rows, std::vector<test::Game::Bomb> bombs = {},
           std::vector<std::int32_t> time = {9, 0}) {
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, bombs, {0}, {1}, time));
  t.frames(7);
}

// The shipped first level, from the home screen to the completed popup and home again, by keys only. The
// commentary is printed: it is what a screen reader would have read out.
TEST(Keyboard, ALevelFromHomeToCompletedAndBackWithKeysAlone) {
  test::Game t;
  t.launch();
  Heard heard;
  heard.take(t);
  ASSERT_TRUE(PHome::ins->object().active_in_hierarchy());
  EXPECT_FALSE(t.app().key_focus()) << "nothing is shown before the first key";
  keys(t, {"enter"});  // shows the focus, on the play button
  EXPECT_EQ(t.app().key_focus(), "home.play");
  EXPECT_TRUE(PHome::ins->object().active_in_hierarchy());
  keys(t, {"enter"});
  ASSERT_TRUE(run_until(
      t, [&] { return t.app().accepts_taps() && t.app().key_cursor(); }, &heard));
  EXPECT_FALSE(t.app().key_focus()) << "on the board the cursor shows, not the ring";

  play_by_keys(t, heard);
  ASSERT_TRUE(run_until(
      t, [] { return PCtr::shown_popups() == std::vector<std::string>{"Completed"}; }, &heard));
  ASSERT_TRUE(run_until(
      t, [&] { return t.app().key_focus() == std::optional<std::string>("completed.next"); }, &heard));
  EXPECT_EQ(DT::LEVEL, 1);
  keys(t, {"enter"});
  ASSERT_TRUE(run_until(
      t, [&] { return PCtr::shown_popups().empty() && t.app().settled(); }, &heard));
  EXPECT_TRUE(PHome::ins->object().active_in_hierarchy());
  EXPECT_EQ(PHome::ins->txLvl->text, "Lvl.2");
  t.frames(5);
  heard.take(t);

  const auto said = heard.texts();
  std::cout << "-- what the game said, " << said.size() << " cues:\n";
  for (const auto& c : heard.cues) std::cout << (c.assertive ? "  [!] " : "      ") << c.text << "\n";
  EXPECT_TRUE(in_order(said, {"Home screen. Level 1.", "Play button", "Level 1.", " picked", " pair removed",
                              "Board clear!", "Level 1 clear!", "Next level button", "Home screen. Level 2."}));
  const auto sounds = t.sounds();
  for (const char* s : {"_seclect", "_breakBlock", "_win"})
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), s), sounds.end()) << s;
}

TEST(Keyboard, TheFirstKeyOnlyShowsTheCursorAndAPressHidesIt) {
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  EXPECT_FALSE(t.app().key_cursor());
  keys(t, {"right"});
  EXPECT_EQ(t.app().key_cursor(), (Cell{0, 0})) << "shown where it starts, not moved";
  keys(t, {"right", "d", "down", "s"});  // d moves right; s is the shuffle item, not down
  EXPECT_EQ(t.app().key_cursor(), (Cell{2, 1}));
  t.app().tap_cell(0, 0);
  EXPECT_FALSE(t.app().key_cursor()) << "a press hides the cursor";
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0));
  keys(t, {"enter"});
  EXPECT_EQ(t.app().key_cursor(), (Cell{2, 1})) << "back where it was";
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0)) << "the key that shows it picks nothing";
  keys(t, {"up", "left", "a", "left"});  // the edge stops it
  EXPECT_EQ(t.app().key_cursor(), (Cell{0, 0}));
}

TEST(Keyboard, EnterPicksThroughTheTilesOwnPressAndTheOutcomeIsSaid) {
  auto t = small_game();
  t.launch();
  // Kind 1 sits inside a full board: the two cannot be joined. The pairs of the top and bottom rows can.
  start(t, {{2, 2, 3, 3}, {4, 1, 5, 6}, {6, 5, 1, 4}, {7, 7, 8, 8}});
  Heard heard;
  t.sounds();
  keys(t, {"enter", "enter"});  // show, then pick (0,0)
  heard.take(t);
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0));
  EXPECT_EQ(t.sqr(0, 0).display_state, 1);
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_seclect"}) << "the same sound as a tap";
  EXPECT_TRUE(heard.any("Pig picked"));
  keys(t, {"enter"});
  heard.take(t);
  EXPECT_EQ(GCtr::blockA, nullptr);
  EXPECT_TRUE(heard.any("Pig put back"));
  keys(t, {"right", "enter", "right", "enter"});
  heard.take(t);
  EXPECT_EQ(GCtr::blockA, nullptr);
  EXPECT_TRUE(heard.any("Not a pair: Pig and Panda"));
  keys(t, {"down", "left", "enter", "right", "down", "enter"});  // (1,1) and (2,2), both kind 1
  heard.take(t);
  EXPECT_EQ(GCtr::blockA, nullptr);
  EXPECT_TRUE(GCtr::model.shown(GCtr::model.index(1, 1)));
  EXPECT_TRUE(heard.any("Chick: no path"));
  // The cursor's own cue names what is under it, and the edge stops it.
  keys(t, {"left", "left"});
  heard.take(t);
  EXPECT_EQ(heard.cues.back().text, "Ladybug, column 1, row 3");
  keys(t, {"left"});
  heard.take(t);
  EXPECT_EQ(heard.cues.back().text, "Edge of the board");
  // An empty cell has nothing to pick; the cue says so.
  t.remove(0, 1);
  keys(t, {"up", "enter"});
  heard.take(t);
  EXPECT_EQ(GCtr::blockA, nullptr);
  EXPECT_EQ(heard.cues.back().text, "Empty, column 1, row 2");
}

TEST(Keyboard, EscapeLeavesEachScreenByItsOwnWayOut) {
  struct Case {
    const char* name;
    std::function<void(test::Game&)> open;
    std::function<void(test::Game&)> check;
  };
  auto popups = [] { return PCtr::shown_popups(); };
  const Case cases[] = {
      {"the board opens the settings", [](test::Game&) {},
       [&](test::Game&) { EXPECT_EQ(popups(), std::vector<std::string>{"Settings"}); }},
      {"settings resumes", [](test::Game& t) { t.app().press_button("settings"); },
       [&](test::Game&) {
         EXPECT_TRUE(popups().empty());
         EXPECT_FALSE(PCtr::gamePause);
       }},
      {"confirm says no", [](test::Game& t) { t.app().open_popup("confirm", 1); },
       [&](test::Game&) { EXPECT_TRUE(popups().empty()); }},
      {"rating says later", [](test::Game& t) { t.app().open_popup("rating"); },
       [&](test::Game&) { EXPECT_TRUE(popups().empty()); }},
      {"revive says no thanks", [](test::Game&) { GCtr::defeat(0); },
       [&](test::Game&) { EXPECT_EQ(popups(), std::vector<std::string>{"GameOver"}); }},
      {"completed goes on, home", [](test::Game&) { PCtr::_PCompleted(true); },
       [&](test::Game&) {
         EXPECT_TRUE(popups().empty());
         EXPECT_TRUE(PHome::ins->object().active_in_hierarchy());
       }},
      {"claim claims", [](test::Game&) { PCtr::_PClaim(true); }, [&](test::Game&) { EXPECT_TRUE(popups().empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = small_game();
    t.launch();
    start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
    c.open(t);
    t.frames(40);
    keys(t, {"escape"});
    t.frames(40);
    c.check(t);
  }
  // Game over: Escape plays the level again, the popup's one way on.
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  PCtr::_PGameOver(true);
  t.frames(40);
  keys(t, {"escape"});
  ASSERT_TRUE(run_until(t, [&] { return t.app().accepts_taps(); }));
  EXPECT_EQ(GCtr::model.shown_count(), 16);
  // Home: back to the first tab; there it does nothing.
  t.app().press_button("settings");
  t.frames(30);
  PCtr::popSetting->get<PSettings>()->BTGohome();
  ASSERT_TRUE(run_until(t, [&] { return PCtr::shown_popups().empty() && t.app().settled(); }));
  PHome::ins->ChangeTab(2);
  keys(t, {"escape"});
  EXPECT_EQ(PHome::ins->nTab, 0);
  keys(t, {"escape"});
  EXPECT_EQ(PHome::ins->nTab, 0);
  EXPECT_TRUE(PHome::ins->object().active_in_hierarchy());
}

TEST(Keyboard, TabAndArrowsWalkTheButtonsOfTheScreenOnTopInReadingOrder) {
  auto t = small_game();
  t.launch();
  ASSERT_TRUE(run_until(t, [&] { return t.app().settled(); }));
  pairfall::Commentary quiet;
  pairfall::KeyInput probe(t.app(), quiet);
  EXPECT_EQ(probe.focus_order("Home"), (std::vector<std::string>{"home.gift", "home.play", "home.daily", "home.tab.0",
                                                                 "home.tab.1", "home.tab.2"}));
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  EXPECT_EQ(probe.focus_order("Game"),
            (std::vector<std::string>{"item.hint", "item.magic", "item.shuffle", "settings"}));
  keys(t, {"escape"});
  t.frames(30);
  const std::vector<std::string> settings{"settings.music",  "settings.sound",  "settings.language",
                                          "settings.marks",  "settings.motion", "settings.zoom",
                                          "settings.resume", "settings.again",  "settings.home"};
  EXPECT_EQ(probe.focus_order("Settings"), settings);
  EXPECT_EQ(t.app().key_focus(), "settings.resume") << "a popup's focus starts on its main button";
  // Tab runs through them all and comes round; Shift+Tab goes back.
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    keys(t, {"tab"});
    seen.push_back(*t.app().key_focus());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"settings.again", "settings.home", "settings.music", "settings.sound",
                                            "settings.language", "settings.marks", "settings.motion", "settings.zoom",
                                            "settings.resume"}));
  keys(t, {"shift+tab"});
  EXPECT_EQ(t.app().key_focus(), "settings.zoom");
  // The arrows go to the nearest button that way.
  const std::pair<const char*, const char*> steps[] = {{"left", "settings.motion"},    {"up", "settings.sound"},
                                                       {"right", "settings.language"}, {"down", "settings.zoom"},
                                                       {"down", "settings.resume"},    {"down", "settings.again"},
                                                       {"right", "settings.again"}};
  for (auto [key, want] : steps) {
    keys(t, {key});
    EXPECT_EQ(t.app().key_focus(), want) << key;
  }
  // Enter presses the focused button through its click.
  keys(t, {"up", "up"});
  ASSERT_EQ(t.app().key_focus(), "settings.motion");
  Heard heard;
  heard.take(t);
  keys(t, {"enter"});
  EXPECT_TRUE(DT::REDUCED_MOTION);
  heard.take(t);
  ASSERT_FALSE(heard.cues.empty());
  EXPECT_EQ(heard.cues.back().text, "Less motion on") << "the switch's new state is said";
  // A button that takes no presses is left out: the completed popup's gift without a video.
  keys(t, {"escape"});
  t.frames(30);
  PCtr::_PCompleted(true);
  t.frames(30);
  EXPECT_EQ(probe.focus_order("Completed"), (std::vector<std::string>{"completed.rate", "completed.next"}));
  EXPECT_EQ(t.app().key_focus(), "completed.next");
}

// The focus follows a button that stops taking presses at the next frame, whichever way it stops, and the
// button is in the order again once it takes presses again: the order kept between frames goes stale with
// none of these.
TEST(Keyboard, TheFocusLeavesAButtonThatStopsTakingPressesAndFindsItAgain) {
  auto t = small_game();
  t.launch();
  ASSERT_TRUE(run_until(t, [&] { return t.app().settled(); }));
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  PCtr::_PCompleted(true);
  t.frames(30);
  auto* popup = PCtr::popCompleted->get<PCompleted>();
  ASSERT_TRUE(popup && popup->btRate);
  eng::Button& rate = *popup->btRate;
  struct Change {
    const char* what;
    void (*stop)(eng::Button&);
    void (*undo)(eng::Button&);
  };
  const Change changes[] = {
      {"not interactable", [](eng::Button& b) { b.interactable = false; },
       [](eng::Button& b) { b.interactable = true; }},
      {"disabled", [](eng::Button& b) { b.set_enabled(false); }, [](eng::Button& b) { b.set_enabled(true); }},
      {"hidden", [](eng::Button& b) { b.object().set_active(false); },
       [](eng::Button& b) { b.object().set_active(true); }},
      {"covered",
       [](eng::Button& b) {
         // A raycast image laid over the button, drawn after it, takes the press first.
         auto& cover = b.object().add_child("cover");
         cover.add<eng::RectTransform>().stretch();
         cover.add<eng::Image>().raycast_target = true;
       },
       [](eng::Button& b) { b.engine().destroy(*b.object().find_child("cover")); }},
  };
  for (const Change& c : changes) {
    for (int i = 0; i < 3 && t.app().key_focus() != std::optional<std::string>("completed.rate"); ++i) keys(t, {"tab"});
    ASSERT_EQ(t.app().key_focus(), "completed.rate") << c.what;
    c.stop(rate);
    t.frame();
    EXPECT_EQ(t.app().key_focus(), "completed.next") << c.what;
    keys(t, {"tab"});
    EXPECT_EQ(t.app().key_focus(), "completed.next") << c.what << ": the only button left";
    c.undo(rate);
    t.frame();
    keys(t, {"tab"});
    EXPECT_EQ(t.app().key_focus(), "completed.rate") << c.what << ": back in the order";
  }
}

// The game's own sign-in dialog takes every key while it is open, typing included; the ring steps aside and
// comes back when the dialog goes.
TEST(Keyboard, TheSignInDialogKeepsTheKeysWhileItIsOpen) {
  test::AppOptions o;
  o.online = true;
  test::Game t(o);
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.platform().social = nullptr; };
  t.launch();
  Heard heard;
  keys(t, {"enter", "tab", "tab", "tab"});  // from the play button: the daily button, the home tab, the top tab
  ASSERT_EQ(t.app().key_focus(), "home.tab.1");
  keys(t, {"enter"});
  t.frames(3);
  ASSERT_EQ(PHome::ins->nTab, 1);
  keys(t, {"up"});
  ASSERT_EQ(t.app().key_focus(), "home.login");
  keys(t, {"enter"});
  t.frames(3);
  heard.take(t);
  pairfall::SignInDialog* d = t.app().sign_in();
  ASSERT_TRUE(d && d->open());
  EXPECT_FALSE(t.app().key_focus()) << "no ring over the dialog";
  EXPECT_FALSE(t.app().engine().find("KeyFocus/ring")->active_self());
  EXPECT_TRUE(heard.any("Sign in: type a display name"));
  EXPECT_TRUE(t.app().key("h"));  // the dialog's: the character itself arrives as text
  EXPECT_TRUE(t.app().text_input("h"));
  keys(t, {"escape"});
  t.frames(3);
  EXPECT_FALSE(d->open());
  EXPECT_TRUE(t.app().key_focus()) << "the ring is back on the home screen";
  EXPECT_FALSE(DT::USER_LOGIN);
}

TEST(Keyboard, HMAndSUseTheItemsOnceTheClockRuns) {
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  Heard heard;
  const std::int32_t hints = DT::ITEM_HINT, magic = DT::ITEM_MAGIC, shuffles = DT::ITEM_SHUFFLE;
  keys(t, {"h"});
  t.frame();  // the refusal's notice is said as it shows
  heard.take(t);
  EXPECT_EQ(DT::ITEM_HINT, hints) << "the items wait for the clock";
  EXPECT_TRUE(heard.any("Hint works once the clock runs"));
  keys(t, {"enter", "right", "enter"});  // the cursor was shown by h: this pair starts the clock
  ASSERT_TRUE(run_until(
      t, [] { return !GCtr::lockClickBlock; }, &heard));
  ASSERT_TRUE(t.g().timeGo);
  keys(t, {"h"});
  heard.take(t);
  EXPECT_EQ(DT::ITEM_HINT, hints - 1);
  EXPECT_EQ(GCtr::sqr(GCtr::obAtemp)->display_state, 4);
  t.frame();
  heard.take(t);
  EXPECT_TRUE(heard.any("Hint: "));
  const int shown = GCtr::model.shown_count();
  keys(t, {"m"});
  EXPECT_EQ(DT::ITEM_MAGIC, magic - 1);
  EXPECT_EQ(GCtr::model.shown_count(), shown - 2);
  ASSERT_TRUE(run_until(
      t, [] { return !GCtr::lockClickBlock; }, &heard));
  keys(t, {"s"});
  EXPECT_EQ(DT::ITEM_SHUFFLE, shuffles - 1);
  t.frame();
  heard.take(t);
  EXPECT_TRUE(heard.any("Board shuffled"));
  EXPECT_TRUE(heard.any(" pair removed"));
}

TEST(Keyboard, AGamepadPressIsOneKeyAndAHeldDirectionRepeats) {
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  pairfall::PadState pad;
  auto hold = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      t.app().gamepad(pad);
      t.frame();
    }
  };
  pad.a = true;
  hold(20);  // shows the cursor; held, it does nothing more
  EXPECT_EQ(t.app().key_cursor(), (Cell{0, 0}));
  EXPECT_EQ(GCtr::blockA, nullptr);
  pad.a = false;
  hold(1);
  pad.a = true;
  hold(3);
  EXPECT_EQ(GCtr::blockA, t.tile(0, 0)) << "a second press picks";
  pad = {};
  pad.right = true;
  hold(1);
  EXPECT_EQ(t.app().key_cursor(), (Cell{1, 0}));
  // Held: one repeat after 0.4 s, then one every 0.12 s, to the edge.
  hold(static_cast<int>(pairfall::KeyInput::kRepeatDelay * 60) + 1);
  EXPECT_EQ(t.app().key_cursor(), (Cell{2, 0}));
  hold(static_cast<int>(pairfall::KeyInput::kRepeatEvery * 60) + 1);
  EXPECT_EQ(t.app().key_cursor(), (Cell{3, 0}));
  pad = {};
  pad.start = true;
  hold(2);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Settings"}) << "Start opens the settings";
  pad = {};
  hold(30);
  pad.b = true;
  hold(30);
  EXPECT_TRUE(PCtr::shown_popups().empty()) << "B resumes";
}

TEST(Keyboard, TheCursorAndTheRingAreDrawnAroundWhatTheyMark) {
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  eng::Object* cursor = t.app().engine().find("KeyCursor");
  eng::Object* ring = t.app().engine().find("KeyFocus/ring");
  ASSERT_TRUE(cursor && ring);
  EXPECT_FALSE(cursor->active_self());
  keys(t, {"enter", "right", "down"});
  t.frame();
  ASSERT_TRUE(cursor->active_in_hierarchy());
  const eng::Vec3 at = cursor->position(), tile = t.tile(1, 1)->position();
  EXPECT_NEAR(at.x, tile.x, 1e-4f);
  EXPECT_NEAR(at.y, tile.y, 1e-4f);
  EXPECT_EQ(cursor->get<eng::SpriteRenderer>()->sprite, "ui/key_cursor");
  EXPECT_FALSE(ring->active_self());
  // Tab to a game button: the ring goes round it, the cursor away.
  keys(t, {"tab"});
  t.frame();
  EXPECT_FALSE(cursor->active_self());
  ASSERT_TRUE(ring->active_in_hierarchy());
  NamedButton b;
  ASSERT_TRUE(pairfall::find_button("item.hint", b));
  const auto button = pairfall::drawn_rect(*b.object), drawn = pairfall::drawn_rect(*ring);
  ASSERT_TRUE(button && drawn);
  EXPECT_LT(drawn->x, button->x);
  EXPECT_LT(drawn->y, button->y);
  EXPECT_GT(drawn->x + drawn->w, button->x + button->w);
  EXPECT_GT(drawn->y + drawn->h, button->y + button->h);
  EXPECT_LT(drawn->w, button->w * 1.5f) << "close round the button";
  EXPECT_EQ(ring->get<eng::Image>()->sprite, "ui/focus_ring");
  EXPECT_FALSE(ring->get<eng::Image>()->raycast_target) << "presses go through the ring";
  // A press hides both.
  t.app().press(1, 1);
  t.frame();
  EXPECT_FALSE(ring->active_self());
  EXPECT_FALSE(cursor->active_self());
}

TEST(Spoken, BombsNearGoingOffAndTheClocksWarningAreSaidAtOnce) {
  auto t = small_game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 8, 7, 8}}, {{0, 3, 5}}, {0, 31});
  Heard heard;
  keys(t, {"enter", "enter", "right", "enter"});
  ASSERT_TRUE(run_until(
      t, [] { return !GCtr::lockClickBlock; }, &heard));
  EXPECT_FALSE(heard.any("Bomb on"));
  t.tap(2, 0);
  t.tap(3, 0);
  ASSERT_TRUE(run_until(
      t, [] { return !GCtr::lockClickBlock; }, &heard));
  EXPECT_TRUE(heard.any("Bomb on Elephant at column 1, row 4: counter at 3", true));
  EXPECT_FALSE(heard.any("seconds left"));
  ASSERT_TRUE(run_until(
      t, [&] { return t.g().txTime->text == "00:29"; }, &heard));
  t.frame();
  heard.take(t);
  EXPECT_TRUE(heard.any("29 seconds left", true));
  EXPECT_FALSE(heard.any("pair removed", true)) << "news of the board is polite";
}

TEST(Spoken, CuesAreInTheGamesLanguage) {
  auto t = small_game();
  t.launch();
  DT::GAMESETTING("LANGUAGE", 1, false);
  t.launch();
  EXPECT_EQ(t.app().language_tag(), "fr");
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  Heard heard;
  keys(t, {"enter", "right", "enter", "escape"});
  t.frames(30);
  heard.take(t);
  EXPECT_TRUE(heard.any("Poussin, colonne 1, ligne 1"));
  EXPECT_TRUE(heard.any("Poussin, colonne 2, ligne 1"));
  EXPECT_TRUE(heard.any("Sélection : Poussin"));
  EXPECT_TRUE(heard.any("Pause"));
  EXPECT_TRUE(heard.any("bouton Reprendre"));
}

// Every sentence the cues use is in the language table in both languages, and every picture of the content
// tool's list has a name there: its English name is the list's label, its French one written by hand.
TEST(Spoken, TheLanguageTableHoldsEverySentenceAndEveryPictureName) {
  const std::string root = PAIRFALL_SOURCE_DIR;
  std::map<std::string, std::pair<std::string, std::string>> table;
  {
    std::istringstream in(test::read_file(root + "/assets/tables/LANGUAGE.csv"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
      ASSERT_EQ(f.size(), 3u) << line;
      EXPECT_FALSE(f[1].empty() || f[2].empty()) << line;
      EXPECT_TRUE(table.emplace(f[0], std::pair{f[1], f[2]}).second) << "repeated key " << f[0];
    }
  }
  std::set<std::string> used;
  const std::regex literal("(?:sentence|GV)\\(\"([A-Za-z0-9_.]+)\"\\s*[,)]");
  for (const char* file : {"/ui/spoken.cpp", "/ui/input.cpp"}) {
    const std::string src = test::read_file(root + file);
    for (auto it = std::sregex_iterator(src.begin(), src.end(), literal); it != std::sregex_iterator(); ++it)
      used.insert((*it)[1]);
  }
  EXPECT_GT(used.size(), 30u);
  for (const std::string& key : used) EXPECT_TRUE(table.count(key)) << key;
  // Keys made from names: each button, slide, popup title and notice.
  for (const NamedButton& b : pairfall::named_buttons()) {
    const bool numbered =
        std::isdigit(static_cast<unsigned char>(b.name.back())) &&
        (b.name.rfind("stage.", 0) == 0 || b.name.rfind("rating.", 0) == 0 || b.name.rfind("home.theme.", 0) == 0);
    if (!numbered && b.name != "login" && b.name != "confirm.yes" && b.name != "confirm.no") {
      EXPECT_TRUE(table.count("btn_" + b.name)) << b.name;
    }
  }
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(table.count("cue_slide_" + std::to_string(i)));
    EXPECT_TRUE(table.count("cue_next_slide_" + std::to_string(i)));
  }
  for (const char* popup : {"Completed", "GameOver", "Reviva", "Claim", "Confirm", "Settings", "Rating", "ChoiceStage",
                            "Sponsor", "SignIn"})
    EXPECT_TRUE(table.count(std::string("title_") + popup)) << popup;
  for (std::size_t i = 0; i < GCtr::strNoti.size(); ++i) EXPECT_TRUE(table.count("noti_" + std::to_string(i)));

  std::istringstream pictures(test::read_file(root + "/assets/art/pictures.txt"));
  std::string set;
  int index = 0, named = 0;
  for (std::string line; std::getline(pictures, line);) {
    std::istringstream words(line);
    std::string a, b;
    if (!(words >> a) || a[0] == '#') continue;
    words >> b;
    if (a == "set" || a == "single") {
      set = a == "set" ? b : (b == "gold" ? "gold" : "");
      index = 0;
      continue;
    }
    if (set.empty()) continue;  // pictures of the interface, not of tiles
    char key[32];
    std::snprintf(key, sizeof key, set == "gold" ? "pic_gold" : "pic_%s_%02d", set.c_str(), index++);
    std::string english = b;
    std::replace(english.begin(), english.end(), '_', ' ');
    english[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(english[0])));
    ASSERT_TRUE(table.count(key)) << key << " (" << b << ")";
    EXPECT_EQ(table[key].first, english) << key;
    EXPECT_NE(table[key].second, "") << key;
    ++named;
  }
  EXPECT_EQ(named, 81);
}

}  // namespace
