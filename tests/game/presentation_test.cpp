// Notices, the iris transition and the audio controller's switches.
#include "harness.h"
#include "platform/ui.h"
#include "state/audio_ctr.h"

namespace {

// Both calls fall in one frame with no wait between them, so the second must replace the text and
// the pose of the first rather than queue behind it.
TEST(Notices, TheLastOfTwoInAFrameShowsAndItsAnimationRestarts) {
  test::Game t;
  t.play();
  t.frames(30);
  auto* banner = t.g().boxNoti;
  GCtr::ShowNoti(4);
  GCtr::ShowNoti(7);
  EXPECT_TRUE(banner->active_self());
  EXPECT_EQ(banner->child(0)->get<eng::Text>()->text, "No more move");
  EXPECT_FLOAT_EQ(banner->local_scale.x, 0.6f);  // restarted from its first pose
  EXPECT_EQ(GCtr::strNoti[0], "You receive one <color=#C6EB1C>Magic</color> item!");
  EXPECT_EQ(GCtr::strNoti[5], "Check the conection");
  t.advance(3);
  EXPECT_FALSE(banner->active_self());                     // its own animation hides it again
  // The table's size is the first index past its end, the nearest value that must be refused.
  GCtr::ShowNoti(static_cast<int>(GCtr::strNoti.size()));  // out of the table: nothing
  EXPECT_FALSE(banner->active_self());
}

// The 1.4 s are 84 frames: 30 to close, 24 covered and 30 to open. The 0.4 passed in is the
// covered time. The scale is set to 0 first, so a transition running on game time would never
// move.
TEST(Iris, ClosesAndOpensIn1400MsOfRealTime) {
  test::Game t;
  t.play();
  auto* mask = t.g().MaskTransition;
  auto radius = [&] { return mask->get<eng::Image>()->get_float("Radius"); };
  GCtr::SetMaskTransition(false, 0, 0, false);  // already open: nothing
  EXPECT_FALSE(mask->active_self());
  t.app().engine().clock().time_scale = 0;
  GCtr::SetMaskTransition(true, 0, 0.4f, false);
  EXPECT_TRUE(mask->active_self());
  t.frames(30);
  EXPECT_FLOAT_EQ(radius(), 0.0f);
  t.frames(24);
  EXPECT_NEAR(radius(), 0.0f, 1e-6);  // covered for 0.4 s
  // One frame short of the end, the mask is still active and almost fully open. The 84th frame
  // brings the radius to exactly 1 and hides the mask.
  t.frames(29);
  EXPECT_TRUE(mask->active_self());
  EXPECT_GT(radius(), 0.9f);
  t.frame();
  EXPECT_FLOAT_EQ(radius(), 1.0f);
  EXPECT_FALSE(mask->active_self());
  EXPECT_FLOAT_EQ(mask->get<eng::Image>()->get_float("Center_X"), 0.5f);
}

// Bit 0 of DT::MUSIC switches the music track and bit 1 the effects, so 1 gives the track alone, 2
// the effects alone and 3 both.
TEST(Audio, MusicAndEffectsFollowTheirBits) {
  struct Case {
    int music;
    bool effects, track;
  };
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
    test::Game t;
    t.launch();
    t.sounds();
    DT::MUSIC = c.music;
    // A marker that differs from the track asked for below: it becomes 0 if the change is carried
    // out and stays 5 if the music bit is off.
    AudioCtr::nMusic = 5;
    auto& audio = t.platform().audio();
    // Forgets sources left from the launch, so a playing track found below was started by
    // changeBgrm.
    audio.sources.clear();
    AudioCtr::ins->changeBgrm(0);
    AudioCtr::Plays(AudioCtr::NameSd::_win);
    AudioCtr::Plays(AudioCtr::NameSd::_bt);  // same frame: both sound
    EXPECT_EQ(t.sounds(), c.effects ? (std::vector<std::string>{"_win", "_bt"}) : std::vector<std::string>{})
        << c.music;
    bool playing = false;
    for (auto& [id, m] : audio.sources) playing = playing || (m.playing && m.clip == "music" && m.loop);
    EXPECT_EQ(playing, c.track) << c.music;
    EXPECT_EQ(AudioCtr::nMusic, c.track ? 0 : 5);
  }
}

TEST(Audio, OneControllerServesBothScenes) {
  test::Game t;
  t.launch();
  EXPECT_NE(AudioCtr::ins, nullptr);
  EXPECT_EQ(AudioCtr::ins->object().parent(), &t.app().engine().persistent_root());
}

}  // namespace

#include "platform/render.h"
#include "state/small_behaviours.h"

namespace {

// The layout's y runs opposite to the one a press takes, so it is mirrored in the screen height: a
// centre at 100 on a screen 1000 high becomes 900. EXPECT is used because ASSERT cannot return
// from a function that gives a value.
eng::Vec2 screen_centre(eng::Object& o) {
  eng::UiLayout l;
  EXPECT_TRUE(eng::ui_layout(o, l));
  const eng::Vec2 c = l.screen_rect.centre();
  return {c.x, static_cast<float>(o.engine().screen_height) - c.y};
}

TEST(Input, ButtonsTakePressesBeforeTheBoardAndPopupsBlockIt) {
  test::Game t;
  t.play();
  t.frames(10);
  eng::Object* settings = t.app().engine().find("UI_GAME/uiScreen/panelBottom/btSetting");
  ASSERT_NE(settings, nullptr);
  t.sounds();
  const eng::Vec2 p = screen_centre(*settings);
  t.app().press(p.x, p.y);
  EXPECT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Settings"});
  EXPECT_EQ(t.sounds(), std::vector<std::string>{"_bt"});
  // The popup's backdrop covers the board: a press on a tile's screen position does not pick it.
  const eng::Vec2 tile = eng::world_to_screen(t.app().engine(), t.tile(0, 0)->position());
  t.app().press(tile.x, tile.y);
  EXPECT_EQ(GCtr::blockA, nullptr);
}

// The counterpart of the blocked press above: with no popup open, a converted tile position does
// reach the board, so the null pick there is the popup's doing.
TEST(Input, APressOnATileOnScreenPicksIt) {
  test::Game t;
  t.play();
  t.frames(10);
  const eng::Vec2 tile = eng::world_to_screen(t.app().engine(), t.tile(1, 2)->position());
  t.app().press(tile.x, tile.y);
  EXPECT_EQ(GCtr::blockA, t.tile(1, 2));
}

TEST(SmallBehaviours, FinishedParticlesAreHiddenOrRemoved) {
  test::Game t;
  t.launch();
  eng::Engine& e = t.app().engine();
  for (bool del : {false, true}) {
    eng::Object& o = e.create(del ? "gone" : "kept");
    auto& fx = o.add<eng::Effect>();
    // 0.1 s is six frames, so the effect is still running after three and over after nine.
    fx.duration = 0.1f;
    o.add<DE>().del = del;
    t.frames(3);
    EXPECT_TRUE(o.active_self());
    t.frames(6);
    // The removed object is looked up by name, since the reference to it must not be used any
    // more. The hidden one can still be found although it is inactive.
    if (del) {
      EXPECT_EQ(e.find("gone"), nullptr);
    } else {
      EXPECT_FALSE(o.active_self());
      EXPECT_NE(e.find("kept"), nullptr);
    }
  }
}

}  // namespace
