// The settings popup, the stage selection, the social login and the backend profile, the reminders, the
// screenshot component, and the game's own sponsor break and sign-in dialog, through the headless game.
#include "harness.h"
#include "platform/headless/headless.h"
#include "services/reminders.h"
#include "services/playfab_ctr.h"
#include "services/screenshot.h"
#include "state/fscript.h"
#include "state/lm.h"
#include "ui/phome.h"
#include "ui/stand_ins.h"

namespace {

using pairfall::PressResult;
using test::E;

// Two rows, because playing() sets DT::LEVEL to 1 and levels count from 0: the tests run on row
// "b", whose 9:00 is the time a fresh deal shows.
test::Game game(bool online = false) {
  test::AppOptions o;
  o.online = online;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,20,30,25";
  return test::Game(o);
}

// Pressed says only that the press was made, not that the button did something: the stage test
// presses a blocked button through this helper and still passes. Effects have to be checked
// through sounds or state. A failed ASSERT here leaves only the helper, so the calling test
// records the failure and runs on.
void press(test::Game& t, const char* name) { ASSERT_EQ(t.app().press_button(name), PressResult::Pressed) << name; }

const std::vector<std::vector<int>> kFull = {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}};

// Restores a saved board rather than dealing one, so tiles and time are known. The time is minutes
// then seconds: {1, 30} is a minute and a half. The two taps take the pair of 1s at the left of
// the top row, which starts the clock and leaves 14 tiles. Changes DT::LEVEL, so a test that needs
// another level must set it afterwards.
void playing(test::Game& t, std::vector<std::int32_t> time = {9, 0}) {
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(kFull, {}, {0}, {1}, std::move(time)));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(20);
  ASSERT_TRUE(t.g().timeGo);
}

std::string raw_texture(eng::Button* b) { return b->object().get<eng::RawImage>()->texture; }

// The two switches walk DT.MUSIC through its four values; the click of a switch plays before the change.
TEST(Settings, SwitchesWalkTheAudioValueAndKeepIt) {
  struct Case {
    int from;
    const char* button;
    int to;
    bool click_heard;
  };
  // The value is two bits: 1 for music, 2 for sound. Each switch flips its own bit, so music takes
  // 3 to 2 and sound takes 3 to 1. A value outside 0 to 3, here 7, becomes 3 whichever switch is
  // pressed. The click is heard when the old value was 2 or 3, that is with sound on, which is why
  // turning sound off still clicks and turning it on does not. The last row must end at 3, since
  // the picture checks after the loop read that state.
  const Case cases[] = {
      {3, "settings.music", 2, true},  {2, "settings.music", 3, true}, {0, "settings.music", 1, false},
      {7, "settings.music", 3, false}, {3, "settings.sound", 1, true}, {1, "settings.sound", 3, false},
      {0, "settings.sound", 2, false}, {2, "settings.sound", 0, true}, {7, "settings.sound", 3, false}};
  auto t = game();
  t.launch();
  playing(t);
  press(t, "settings");
  t.advance(0.4);
  auto* s = PCtr::popSetting->get<PSettings>();
  EXPECT_EQ(s->txVer->text, "Ver: " + t.platform().device().version);
  for (const Case& c : cases) {
    DT::MUSIC = c.from;
    // Reading the sounds also empties the list, so the check after the press sees that press
    // alone.
    t.sounds();
    press(t, c.button);
    EXPECT_EQ(DT::MUSIC, c.to) << c.button << " from " << c.from;
    EXPECT_EQ(!t.sounds().empty(), c.click_heard) << c.button << " from " << c.from;
  }
  EXPECT_EQ(raw_texture(s->btSound), "tiles/sound_on");  // 3: both on
  EXPECT_EQ(s->btMusic->object().find_child("caption")->get<eng::Text>()->text, "MUSIC");
  EXPECT_EQ(raw_texture(s->btMusic), "ui/music_on");
  // Takes 3 to 2: the music bit goes, the sound bit stays, and 2 is the value expected after the
  // relaunch.
  press(t, "settings.music");
  EXPECT_EQ(raw_texture(s->btMusic), "ui/music_off");
  t.launch();
  EXPECT_EQ(DT::MUSIC, 2);  // the settings file keeps it
}

TEST(Settings, SwitchCaptionsFollowTheLanguage) {
  auto t = game();
  t.launch();
  DT::LANGUAGE = 1;
  // The texts are built for the language set at that moment, so this has to follow the assignment,
  // and both come before the popup is opened.
  LM::AddLibrary();
  playing(t);
  press(t, "settings");
  auto* s = PCtr::popSetting->get<PSettings>();
  EXPECT_EQ(s->btMusic->object().find_child("caption")->get<eng::Text>()->text, "MUSIQUE");
  EXPECT_EQ(s->btSound->object().find_child("caption")->get<eng::Text>()->text, "SONS");
}

TEST(Settings, GoHomeKeepsTheBoardAndPlayResumesItWithTheTimeLeft) {
  auto t = game();
  t.launch();
  playing(t, {1, 30});
  t.advance(5);
  // Kept as text instead of a fixed value, because the frames run inside playing() may have used
  // some of the clock as well. It lies well below 09:00, so a fresh deal could not pass the
  // comparison at the end.
  const std::string time = t.g().txTime->text;
  // The first pair is already gone here, which tells this board from a newly dealt one.
  const auto board = t.rows();
  press(t, "settings");
  t.advance(0.4);
  press(t, "settings.home");
  t.advance(0.5);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  EXPECT_EQ(t.app().engine().clock().time_scale, 1.0f);
  EXPECT_TRUE(PHome::ins->object().active_self());
  EXPECT_FALSE(t.g().boxBlock->active_self());
  t.launch();  // even across a relaunch
  press(t, "home.play");
  t.frames(3);
  EXPECT_EQ(t.rows(), board);
  EXPECT_EQ(t.g().txTime->text, time);
}

TEST(Settings, PlayAgainDealsTheLevelAnew) {
  auto t = game();
  t.launch();
  playing(t);
  press(t, "settings");
  t.advance(0.4);
  press(t, "settings.again");
  t.advance(0.5);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  // The same value as a restart through the confirm popup; the home screen's level break sets 2
  // instead.
  EXPECT_EQ(GCtr::typeAdsFull, 1);
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_FALSE(t.g().timeGo);
  EXPECT_EQ(t.g().txTime->text, "09:00");
  EXPECT_FALSE(t.g().screenWait->active_self());
}

TEST(Stage, BackReturnsHomeBehindTheMaskAndIgnoresASecondTap) {
  auto t = game();
  t.launch();
  // Launch leaves the home screen showing, so it is hidden first; otherwise finding it active at
  // the end would prove nothing about the back button.
  PHome::ins->object().set_active(false);
  ASSERT_TRUE(t.app().open_popup("stage"));
  t.frames(2);
  t.sounds();
  press(t, "stage.3");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  press(t, "stage.back");
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  press(t, "stage.back");  // the blocker is up: nothing reaches the button
  // Calling the handler directly goes round the blocker, so this exercises the handler's own
  // refusal while the first return is still under way.
  t.app().engine().find("UI_POPUP/PCtr/popChoiceStage")->get<PChoiceStage>()->BTBack();  // and it is refused
  EXPECT_TRUE(t.sounds().empty());
  // The two waits bracket the switch: at 0.55 s the stage popup is still up, and by 0.65 s home
  // has taken its place.
  t.advance(0.55);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"ChoiceStage"});
  t.advance(0.1);
  EXPECT_TRUE(PHome::ins->object().active_self());
  EXPECT_FALSE(PCtr::popChoiceStage->active_self());
  EXPECT_FALSE(PCtr::gamePause);
}

// Signing in fills the profile, uploads the stats and reads the board, where the player's row is marked.
TEST(Profile, SignInUploadsAndTheLeaderboardShowsThePlayersRank) {
  auto t = game(true);
  // Set before launch() so that both players are already on the backend when the login reads the
  // board. Their levels, 9 and 1, put one above the new player and one level with her.
  t.on_platform = [](eng::headless::HeadlessPlatform& p) {
    p.backend().add_player("Rival", {{"UserLevel", 9}});
    p.backend().add_player("Slow", {{"UserLevel", 1}});
  };
  t.launch();
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  EXPECT_EQ(t.platform().login().permissions_asked, (std::vector<std::string>{"public_profile", "email"}));
  ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
  // The login's answer sets off further backend requests, and these frames let them finish before
  // the profile and the board are checked.
  t.frames(10);
  EXPECT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_NAME, "Ada");
  EXPECT_EQ(DT::USER_MAIL, "ada@example.org");
  PHome& h = *PHome::ins;
  EXPECT_TRUE(h.boxLeaderboard->active_self());
  EXPECT_FALSE(h.btfacebook2->active_self());
  ASSERT_EQ(playFabCtr::last_board.size(), 3u);
  EXPECT_EQ(h.P[0]->child(1)->get<eng::Text>()->text, "Rival");
  EXPECT_EQ(h.P[0]->child(2)->get<eng::Text>()->text, "9");
  // The player reached level 1 after "Slow" did: equal values keep the order they were reached in.
  EXPECT_EQ(h.P[2]->child(1)->get<eng::Text>()->text, "Ada");
  // Counted from 1 by the server, ties sharing a rank: the player and "Slow" are both second.
  EXPECT_EQ(h.boxInfor2->child(0)->get<eng::Text>()->text, "2");
  EXPECT_EQ(h.P[3]->child(1)->get<eng::Text>()->text, "-");  // rows past the answer keep their texts
  const auto& r = t.platform().backend().requests;
  // Only the presence of the two requests is checked, not their order or number.
  EXPECT_NE(std::find(r.begin(), r.end(), "add_username_password"), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), "update_display_name"), r.end());
  // Pressing login again once logged in sends no second login.
  press(t, "home.tab.0");
  // Tab 1 is opened a second time, now with the player logged in; waiting() would be true if that
  // had started another login.
  press(t, "home.tab.1");
  EXPECT_FALSE(t.platform().login().waiting());
}

TEST(Profile, ACancelledLoginChangesNothing) {
  auto t = game(true);
  t.launch();
  const std::string name = DT::USER_NAME;
  FScript::fbLogin();
  t.frames(3);
  // The assertion holds for a cancelled login too: it checks that there was a login to answer, not
  // that it succeeded.
  ASSERT_TRUE(t.platform().login().finish(false));
  t.frames(5);
  EXPECT_FALSE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_NAME, name);
  EXPECT_TRUE(t.logged("User cancelled login"));
}

TEST(Profile, OfflineTheBackendFailsQuietlyAndTheStoreIsUntouched) {
  auto t = game(false);
  t.launch();
  // Forced by hand, since no login can complete offline; the two calls below then run as they
  // would for a signed-in player.
  DT::USER_LOGIN = true;
  const std::int32_t level = DT::LEVEL;
  playFabCtr::Login();
  playFabCtr::GetStats();
  t.frames(5);
  EXPECT_TRUE(playFabCtr::last_board.empty());
  EXPECT_EQ(DT::LEVEL, level);
  EXPECT_TRUE(t.logged("error: 0 unreachable"));
}

TEST(Profile, GetStatsTakesTheLevelBack) {
  auto t = game(true);
  t.launch();
  // The backend counts levels from 1 and the store from 0, so UserLevel 1 becomes DT::LEVEL 0. The
  // key spelled UserAavatar is the one that sets the avatar. "Other" stands for a statistic the
  // game does not know, which must do no harm.
  playFabCtr::OnGetStats({{"UserCountry", 7}, {"UserAavatar", 2}, {"UserLevel", 1}, {"Other", 5}});
  EXPECT_EQ(DT::LEVEL, 0);
  EXPECT_EQ(DT::USER_COUNTRY, 7);
  EXPECT_EQ(DT::USER_AVATAR, 2);
}

TEST(Reminders, EachStartSchedulesFiveFromNowAndReplacesOneShown) {
  auto t = game();
  std::time_t now = 1000000;
  // The device clock reads the test's variable by reference, so adding to it later moves the clock
  // without setting up the platform again.
  t.on_platform = [&now](eng::headless::HeadlessPlatform& p) { p.device().now = [&now] { return now; }; };
  t.launch();
  t.advance(1.1);
  auto& n = t.platform().notifications();
  ASSERT_EQ(n.pending.size(), 5u);
  // Ids run downwards from 10000 as the delays grow: six hours, then one to four days. With the
  // clock at 1000000 the first is due at 1021600.
  const std::pair<int, long> want[] = {
      {10000, 6 * 3600}, {9999, 86400}, {9998, 2 * 86400}, {9997, 3 * 86400}, {9996, 4 * 86400}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(n.pending[i].first.id, want[i].first);
    EXPECT_EQ(n.pending[i].first.fire_time - now, want[i].second);
    EXPECT_EQ(n.pending[i].second, "channel_id");
    EXPECT_EQ(n.pending[i].first.title, LM::GV("pp_22"));
    EXPECT_TRUE(n.pending[i].first.auto_cancel);
  }
  ASSERT_EQ(n.channels.size(), 1u);
  EXPECT_EQ(n.channels[0].importance, 4);
  // Two hours later, a second start: one reminder per id, counted from the second start.
  now += 7200;
  t.launch();
  t.advance(1.1);
  auto& m = t.platform().notifications();
  // Due a second ago, so it counts as already delivered. Id 10000 is now in the list twice, and
  // the call below must remove both entries before adding its own for the count to be 1.
  m.pending.push_back({eng::Notification{10000, "", "", "", "", true, true, now - 1}, "channel_id"});  // shown
  MobileNotificationManager::CreateNewNoti("T", "B", 0, 30, 10000);
  EXPECT_EQ(std::count_if(m.pending.begin(), m.pending.end(), [](auto& p) { return p.first.id == 10000; }), 1);
  EXPECT_EQ(m.pending.back().first.fire_time - now, 30 * 60);
  m.available = false;
  // Emptied by hand, because the earlier reminders would otherwise remain and the list could not
  // show whether the call added one.
  m.pending.clear();
  MobileNotificationManager::CreateNewNoti("T", "B", 1, 6, 10000);
  EXPECT_TRUE(m.pending.empty());
}

TEST(Screenshot, TwoCapturesAreNumberedAndAFailedOneKeepsTheNumber) {
  auto t = game();
  t.launch();
  auto* h = t.app().engine().find("ScreenshotHandler")->get<ScreenshotHandler>();
  EXPECT_EQ(h->_screenshotTextureW, 1080);
  // The name comes back at once, while the capture itself needs the frames that follow.
  EXPECT_EQ(t.app().screenshot(), "CameraScreenshot_0.png");
  t.frames(3);
  // The failed capture would have been number 1. The counter moves on only after a success, so the
  // next capture gets number 1 again and n ends at 2 after three tries.
  t.platform().capture().fail_next = true;
  t.app().screenshot();
  t.frames(3);
  EXPECT_TRUE(t.logged("Exception: the screen cannot be read"));
  EXPECT_EQ(t.app().screenshot(), "CameraScreenshot_1.png");
  t.frames(3);
  for (const char* f : {"CameraScreenshot_0.png", "CameraScreenshot_1.png"}) {
    const auto bytes = t.platform().storage().read(t.data().file(f));
    ASSERT_TRUE(bytes) << f;
    // A PNG file starts with one non-text byte followed by these three letters, so the check skips
    // the first byte.
    EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
  }
  EXPECT_EQ(h->n, 2);
}

// Front ends without an ad network get the sponsor break: closing it early grants nothing, waiting the
// countdown out grants the reward.
TEST(StandIns, SponsorBreakRewardsOnlyAfterItsCountdown) {
  for (bool wait : {false, true}) {
    auto t = game(true);
    // With no video service on the platform the app supplies its own sponsor break, which
    // sponsor_break() returns.
    t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.platform().videos = nullptr; };
    t.launch();
    pairfall::SponsorBreak* v = t.app().sponsor_break();
    ASSERT_NE(v, nullptr);
    t.advance(pairfall::SponsorBreak::kLoadSeconds + 0.1);
    ASSERT_TRUE(v->is_loaded());
    playing(t, {0, 3});
    t.advance(3);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Reviva"});
    press(t, "revive.ad");
    ASSERT_TRUE(v->showing());
    // Both runs close the break in the same way and differ only in how long it was open, so the
    // one-second case depends on kCountdown being longer than that.
    t.advance(wait ? pairfall::SponsorBreak::kCountdown + 0.2 : 1);
    v->close();
    t.advance(0.5);
    if (wait) {
      EXPECT_EQ(t.g().txTime->text, "00:59");
      EXPECT_TRUE(PCtr::shown_popups().empty());
    } else {
      EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"GameOver"});
    }
  }
}

TEST(StandIns, SponsorBreakLoadFailsOffline) {
  auto t = game(true);
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.platform().videos = nullptr; };
  t.launch();
  pairfall::SponsorBreak* v = t.app().sponsor_break();
  t.advance(pairfall::SponsorBreak::kLoadSeconds + 0.1);
  ASSERT_TRUE(v->is_loaded());
  // Showing and closing uses up the loaded video. The network then goes away after the next one
  // was requested but before kLoadSeconds have passed, so that load has to fail. The app must have
  // started online, or no video would be offered at all.
  v->show();
  v->close();  // the hub asks for the next video as this one closes
  t.platform().device().reachable = false;
  t.advance(pairfall::SponsorBreak::kLoadSeconds + 0.1);
  EXPECT_FALSE(v->is_loaded());
}

TEST(StandIns, SignInDialogTakesTypingAndChecksTheFields) {
  auto t = game(true);
  // Without a social service the login button opens the game's own dialog, whose fields are name,
  // e-mail and password in that order.
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.platform().social = nullptr; };
  t.launch();
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  pairfall::SignInDialog* d = t.app().sign_in();
  ASSERT_TRUE(d && d->open());
  EXPECT_EQ(d->mode(), pairfall::SignInDialog::Mode::create);
  // The literal is split because a hex escape takes in every hex digit after it: joined up, \x01a
  // would be one character and the final letter would be lost. The name comes out as "Ada".
  EXPECT_TRUE(
      t.app().text_input("Ad\x01"
                         "a"));  // control bytes never enter a field
  EXPECT_TRUE(t.app().key("tab"));
  t.app().text_input("not-an-email");
  EXPECT_TRUE(t.app().key("tab"));
  t.app().text_input("s3cret pass");
  d->submit();
  EXPECT_TRUE(d->open());  // refused: no @
  EXPECT_EQ(d->error(), "Type an e-mail like name@example.org");
  EXPECT_TRUE(t.app().key("shift+tab"));
  // Twelve is the length of the refused text, so the e-mail field is empty before the new address
  // is typed. The password typed earlier stays in place.
  for (int i = 0; i < 12; ++i) t.app().key("backspace");
  t.app().text_input("ada@example.org");
  EXPECT_TRUE(t.app().key("enter"));  // on to the password
  EXPECT_TRUE(d->open());
  // The password is drawn as dots, and neither the state nor the texts on screen hold it.
  ASSERT_EQ(d->fields().size(), 3u);
  EXPECT_EQ(d->fields()[2].kind, pairfall::SignInDialog::Kind::password);
  // Eleven dots for eleven typed characters, the space included, then the cursor bar, which shows
  // that Enter moved the focus to this field.
  EXPECT_EQ(t.app().engine().find("SignIn/card/field2/label")->get<eng::Text>()->text,
            "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022|");
  EXPECT_EQ(t.app().state_json().find("s3cret"), std::string::npos);
  // On the last field Enter submits instead of moving on.
  EXPECT_TRUE(t.app().key("enter"));
  EXPECT_FALSE(d->open());
  t.frames(10);
  EXPECT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_NAME, "Ada");
  EXPECT_EQ(DT::USER_MAIL, "ada@example.org");
  EXPECT_EQ(t.app().state_json().find("s3cret"), std::string::npos);
  EXPECT_FALSE(t.logged("s3cret")) << "the password is never logged";
  const auto& r = t.platform().backend().requests;
  // The dialog's own account is registered and then linked to the device, unlike the social login,
  // which adds a user name and password.
  EXPECT_NE(std::find(r.begin(), r.end(), "register"), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), "link_device"), r.end());
  // Once it is gone keys go to keyboard play: the first one shows where the focus is.
  EXPECT_FALSE(t.app().key_focus());
  EXPECT_TRUE(t.app().key("enter"));
  EXPECT_TRUE(t.app().key_focus());
  EXPECT_FALSE(DT::USER_NAME.empty());
}

}  // namespace
