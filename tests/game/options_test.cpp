// The settings popup's three options for players who need them: what each changes on screen, that each is
// kept, and that files from before they existed still load.
#include <algorithm>
#include <cmath>
#include <set>

#include "harness.h"
#include "platform/record.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "ui/board_look.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/options_look.h"

namespace {

using pairfall::BoardFit;
using pairfall::ShuffleLook;

// A game with three tables: the first two are 4 x 4, and the third is the 8 x 10 board that
// ABoardThatFillsTheScreenAlreadyIsLeftAsItIs reaches as level index 2.
test::Game game(int w = 1080, int h = 1920) {
  test::AppOptions o;
  o.width = w;
  o.height = h;
  o.levels = test::level_table({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00", "z,8,10,0-1,0,0,0,35,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,5,5,5";
  return test::Game(o);
}

// Each row is two side-by-side pairs, so tapping (0,0) and (1,0) removes a pair straight away.
// Tests use that as the quickest first move.
const std::vector<std::vector<int>> kPairs = {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}};

// restore gets one 1 for each entry of dirs, so both lists have the same length whatever the
// caller passes. A failed ASSERT in here leaves only this helper, and the calling test goes on.
void start(test::Game& t, const std::vector<std::vector<int>>& rows = kPairs, std::vector<std::int32_t> dirs = {0}) {
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, {}, dirs, std::vector<std::int32_t>(dirs.size(), 1)));
  t.frames(7);
}

// Replaces the file at path with the encoded record. The game picks it up only at its next launch,
// so call this between two launches.
void settings_record(const std::string& path, const eng::record::Record& r) {
  const auto bytes = eng::record::encode(r);
  test::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Distance in the board's plane. Depth is left out, so a ghost or effect drawn in front of its
// tile still counts as being on it.
float apart(eng::Vec3 a, eng::Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Options, EachSwitchTurnsItsOptionOverAndItIsKeptAcrossARelaunch) {
  struct Case {
    const char* button;
    // Points at the static setting itself, so the same pointer reads the live value after the
    // button press and again after the relaunch.
    bool* field;
  };
  const Case cases[] = {{"settings.marks", &DT::COLOR_MARKS},
                        {"settings.motion", &DT::REDUCED_MOTION},
                        {"settings.zoom", &DT::LARGE_TILES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto t = game();
    t.launch();
    start(t);
    // The order matters: the press turns the option over from what the last round left. The first
    // round needs it off and leaves it on, and the second takes it from on to off.
    for (bool want : {true, false}) {
      t.app().press_button("settings");
      t.frames(30);
      ASSERT_EQ(t.app().press_button(c.button), pairfall::PressResult::Pressed);
      EXPECT_EQ(*c.field, want);
      pairfall::NamedButton b;
      ASSERT_TRUE(pairfall::find_button(c.button, b));
      EXPECT_EQ(b.object->find("state")->get<eng::Text>()->text, want ? "ON" : "OFF") << "the switch says so";
      t.launch();
      EXPECT_EQ(*c.field, want) << "after a relaunch";
      // The relaunch leaves the board, so the level is started again to bring back the settings
      // button that the next round presses.
      start(t);
    }
  }
}

// A settings file written before the options existed: its own values load, the options take their
// defaults, and the device's wish for less motion does not override what a player has already had.
TEST(Options, ASettingsFileFromBeforeTheOptionsLoadsWithTheirDefaults) {
  // The first launch runs before the old-style file is written and before the platform hook is
  // set. Only the second launch meets both the file without the three options and the device's
  // wish.
  auto t = game();
  t.launch();
  eng::record::Record r;
  r.kind = "SETTINGClass";
  r.members = {
      {"MUSIC", std::int32_t{2}}, {"VIBRATE", false}, {"RATING", std::int32_t{1}}, {"LANGUAGE", std::int32_t{1}}};
  settings_record(t.setting_file(), r);
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.device().prefers_reduced_motion = true; };
  t.launch();
  EXPECT_FALSE(std::filesystem::exists(t.setting_file() + ".bad"));
  EXPECT_EQ(DT::MUSIC, 2);
  EXPECT_EQ(DT::RATING, 1);
  EXPECT_EQ(DT::LANGUAGE, 1);
  EXPECT_FALSE(DT::COLOR_MARKS);
  EXPECT_FALSE(DT::REDUCED_MOTION);
  EXPECT_FALSE(DT::LARGE_TILES);
}

TEST(Options, AFirstRunTakesTheDevicesWishForLessMotionAndKeepsIt) {
  auto t = game();
  // Set before the first launch, when no settings file has been kept yet. That is what sets this
  // apart from the test above, where a file already exists and the wish is ignored.
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.device().prefers_reduced_motion = true; };
  t.launch();
  EXPECT_TRUE(DT::REDUCED_MOTION);
  t.on_platform = nullptr;  // the wish gone: the file keeps the setting
  t.launch();
  EXPECT_TRUE(DT::REDUCED_MOTION);
}

// ---- the colour-blind aid ----

TEST(ColourMarks, EveryShownTileCarriesItsKindsMarkWhileTheAidIsOn) {
  // 36 kinds and the gold tile, each its own mark.
  std::set<std::pair<std::string, std::string>> marks;
  // The set drops repeats, so 36 kinds plus the gold tile give 37 entries only if no two share
  // both shape and number. Sharing one of the two is allowed.
  for (int k = 0; k < 36; ++k) marks.insert({pairfall::picture_mark(k).sprite, pairfall::picture_mark(k).number});
  marks.insert({pairfall::picture_mark(board::kGoldTile).sprite, pairfall::picture_mark(board::kGoldTile).number});
  EXPECT_EQ(marks.size(), 37u);

  auto t = game();
  t.launch();
  start(t, {{0, 0, 7, 7}, {12, 12, 35, 35}, {5, 5, 6, 6}, {30, 30, 8, 8}});
  // Takes out the pair of kind 6, so the loops below meet empty cells as well as shown ones and
  // check that an empty cell has no mark.
  t.remove(2, 2);
  t.remove(3, 2);
  auto mark_of = [&](int c, int r) { return t.tile(c, r)->find_child("mark"); };
  t.frame();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(mark_of(c, r)->active_self()) << "off: no marks";
  DT::GAMESETTING("COLOR_MARKS", 0, true);
  t.frame();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
      eng::Object* m = mark_of(c, r);
      const bool shown = GCtr::model.shown(GCtr::model.index(c, r));
      ASSERT_EQ(m->active_self(), shown);
      if (!shown) continue;
      const auto want = pairfall::picture_mark(GCtr::model.type(GCtr::model.index(c, r)));
      EXPECT_EQ(m->get<eng::SpriteRenderer>()->sprite, want.sprite);
      EXPECT_EQ(m->find_child("n")->get<eng::Text>()->text, want.number);
    }
  EXPECT_EQ(mark_of(0, 0)->get<eng::SpriteRenderer>()->sprite, "ui/mark_0");
  EXPECT_EQ(mark_of(0, 1)->find_child("n")->get<eng::Text>()->text, "3") << "kind 12: the disc, third dozen... 12/6+1";
  // The number is the kind divided by 6 in whole numbers, plus 1: 35 / 6 is 5, which gives 6.
  EXPECT_EQ(mark_of(2, 1)->find_child("n")->get<eng::Text>()->text, "6") << "kind 35";
  // In a corner of the face, small: the picture's middle stays clear.
  const eng::Object* m = mark_of(0, 0);
  const auto* sr = m->get<eng::SpriteRenderer>();
  // Measured from the tile's centre with y up, so two negative parts mean the lower left corner.
  // Adding half the mark's width to the distance gives its outer edge, and subtracting it gives
  // its inner edge.
  const eng::Vec3 off = m->position() - t.tile(0, 0)->position();
  EXPECT_LT(off.x, 0);
  EXPECT_LT(off.y, 0);
  EXPECT_LT(std::fabs(off.x) + sr->size.x / 2, 0.76f) << "inside the face";
  EXPECT_GT(std::fabs(off.x) - sr->size.x / 2, 0.2f) << "clear of the middle";
  // World text is drawn font_size times its scale high: the number fits on its shape.
  const eng::Object* n = m->find_child("n");
  const float digits = n->get<eng::Text>()->font_size * n->lossy_scale().y;
  EXPECT_GT(digits, sr->size.y * 0.4f);
  EXPECT_LT(digits, sr->size.y * 0.8f);
  // A picked pair removed takes its marks along; off again, every mark goes.
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(30);
  EXPECT_FALSE(mark_of(0, 0)->active_self());
  // A shuffle moves the pictures under the marks: once the flights land, each mark names its new picture.
  FBC::ShuffleBlock();
  t.frames(60);
  for (int i = 0; i < GCtr::model.size(); ++i) {
    if (!GCtr::model.shown(i)) continue;
    const eng::Object* moved = GCtr::tile_at(i)->find_child("mark");
    ASSERT_TRUE(moved->active_self()) << "cell " << i;
    const auto want = pairfall::picture_mark(GCtr::model.type(i));
    EXPECT_EQ(moved->get<eng::SpriteRenderer>()->sprite, want.sprite) << "cell " << i;
    EXPECT_EQ(moved->find_child("n")->get<eng::Text>()->text, want.number) << "cell " << i;
  }
  DT::GAMESETTING("COLOR_MARKS", 0, false);
  t.frame();
  EXPECT_FALSE(mark_of(3, 3)->active_self());
}

// ---- larger tiles ----

// The board's frame in screen pixels, y up.
eng::Rect frame_on_screen(test::Game& t) {
  // World y runs up and world_to_screen's y runs down, so the lower corner has the larger screen
  // y. On a screen 1920 high with lo.y 1400 and hi.y 600, the rectangle starts at 520, is 800 high
  // and ends at 1320.
  auto& e = t.app().engine();
  const eng::Vec3 c = t.g().boxBlock->position();
  const eng::Vec2 half = t.g().boxBlock->get<eng::SpriteRenderer>()->size * 0.5f;
  const eng::Vec2 lo = eng::world_to_screen(e, {c.x - half.x, c.y - half.y, 0});
  const eng::Vec2 hi = eng::world_to_screen(e, {c.x + half.x, c.y + half.y, 0});
  const auto h = static_cast<float>(e.screen_height);
  return {lo.x, h - lo.y, hi.x - lo.x, lo.y - hi.y};
}

float tile_pitch_px(test::Game& t) { return t.app().cell_pixel(1, 0)->x - t.app().cell_pixel(0, 0)->x; }

TEST(LargerTiles, ASmallBoardGrowsIntoTheBandBetweenThePanelsOnTallAndShortPhones) {
  struct Screen {
    int w, h;
  };
  for (const Screen s : {Screen{1080, 2340}, Screen{1080, 1920}, Screen{720, 1280}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    auto t = game(s.w, s.h);
    t.launch();
    start(t);
    // Both are taken while the option is off. They are the yardstick for the enlarged board and
    // the values that must come back at the end.
    const float base = t.g().VCam->orthographic_size, pitch = tile_pitch_px(t);
    DT::GAMESETTING("LARGE_TILES", 0, true);
    t.frames(2);
    auto* fit = t.app().engine().find("BoardFit")->get<BoardFit>();
    ASSERT_GT(fit->fitted(), 0);
    // A smaller orthographic size draws everything larger, by base / fitted. The lower bound
    // therefore caps the enlargement at kMaxZoom, with a little room for rounding.
    EXPECT_LT(fit->fitted(), base);
    EXPECT_GE(fit->fitted(), base / BoardFit::kMaxZoom - 1e-4f);
    EXPECT_GT(tile_pitch_px(t), pitch * 1.2f) << "the tiles are drawn larger";
    // The frame stays on the screen and between the top panel and the notice strip.
    const eng::Rect f = frame_on_screen(t);
    const auto top = pairfall::drawn_rect(*t.g().panelTop->find_child("bg"));
    const auto noti = pairfall::drawn_rect(*t.g().boxNoti);
    ASSERT_TRUE(top && noti);
    EXPECT_GE(f.x, 0);
    EXPECT_LE(f.x + f.w, static_cast<float>(s.w));
    // Both rectangles have y up: top->y is the panel's lower edge, and noti->y + noti->h is the
    // strip's upper edge. Half a pixel is allowed for rounding.
    EXPECT_LE(f.y + f.h, top->y + 0.5f);
    EXPECT_GE(f.y, noti->y + noti->h - 0.5f);
    // Taps still find their tile through the closer camera.
    const auto at = t.app().cell_pixel(3, 3);
    t.app().press(at->x, at->y);
    EXPECT_EQ(GCtr::blockA, t.tile(3, 3));
    // Off again: the level's own fit.
    DT::GAMESETTING("LARGE_TILES", 0, false);
    t.frames(2);
    // Zero means that BoardFit has no size of its own in force, so the camera has to be back at
    // the level's size.
    EXPECT_EQ(fit->fitted(), 0);
    EXPECT_FLOAT_EQ(t.g().VCam->orthographic_size, base);
    EXPECT_NEAR(tile_pitch_px(t), pitch, 0.01f);
  }
}

TEST(LargerTiles, ABoardThatFillsTheScreenAlreadyIsLeftAsItIs) {
  auto t = game();
  t.launch();
  DT::GAMESETTING("LARGE_TILES", 0, true);
  t.app().goto_level(2);  // 8 x 10
  ASSERT_TRUE(t.app().start_level());
  t.frames(60);
  // Makes sure the large level is really in play. On a small board, the zero expected below would
  // say nothing about a full screen.
  ASSERT_EQ(t.g()._W, 8);
  EXPECT_EQ(t.app().engine().find("BoardFit")->get<BoardFit>()->fitted(), 0);
  EXPECT_FLOAT_EQ(eng::main_camera(t.app().engine())->orthographic_size, 12.5f);
}

// ---- reduced motion ----

TEST(ReducedMotion, TilesThatSlideFadeInOnTheirNewCellInTheSameTime) {
  for (bool calm : {false, true}) {
    SCOPED_TRACE(calm ? "reduced motion" : "full motion");
    auto t = game();
    t.launch();
    DT::GAMESETTING("REDUCED_MOTION", 0, calm);
    start(t, kPairs, {1});  // every removal slides the board left
    t.tap(0, 0);
    t.tap(1, 0);
    int waited = 0;
    while (t.g().obT.empty() && waited++ < 60) t.frame();
    ASSERT_FALSE(t.g().obT.empty()) << "the slide began";
    for (std::size_t i = 0; i < t.g().obT.size(); ++i) {
      // obT and obT2 run in parallel: entry i of the first is the moving tile, and entry i of the
      // second marks the place it is going to.
      const float gap = apart(t.g().obT[i]->position(), t.g().obT2[i]->position());
      if (calm) {
        EXPECT_LT(gap, 1e-4f) << "already on its cell";
        EXPECT_LT(t.g().obT[i]->get<eng::SpriteRenderer>()->color.a, 0.5f) << "and fading in";
      } else {
        EXPECT_GT(gap, 1.0f) << "still to slide";
        EXPECT_EQ(t.g().obT[i]->get<eng::SpriteRenderer>()->color.a, 1.0f);
      }
    }
    t.frames(30);
    // The top row was 1, 1, 2, 2. With the 1s gone, the 2s move two columns left and leave two
    // empty cells on the right.
    EXPECT_EQ(t.rows()[0], (std::vector<int>{2, 2, test::E, test::E})) << "the same slide either way";
  }
}

TEST(ReducedMotion, AShufflesPicturesFadeInWhereTheyLandAndNothingFlies) {
  auto t = game();
  t.launch();
  DT::GAMESETTING("REDUCED_MOTION", 0, true);
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 4, 5}, {6, 7, 8, 8}});
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(30);
  ASSERT_TRUE(t.g().timeGo);
  FBC::ShuffleBlock();
  auto& look = *t.app().engine().find("ShuffleLook")->get<ShuffleLook>();
  ASSERT_FALSE(look.flights().empty());
  // Called at two moments of the fade: each ghost must sit on its target cell the whole time, and
  // only its opacity may change, within lo and hi.
  auto check = [&](float lo, float hi) {
    for (const ShuffleLook::Flight& f : look.flights()) {
      EXPECT_LT(apart(f.ghost->position(), GCtr::tile_at(f.to)->position()), 1e-4f);
      const float a = f.ghost->get<eng::SpriteRenderer>()->color.a;
      EXPECT_GE(a, lo);
      EXPECT_LE(a, hi);
    }
  };
  check(0, 0.01f);
  // At 60 frames a second, 8 frames are 0.13 s, about half of the quarter second, hence the wide
  // middle range. Ten more make 0.3 s, past the end.
  t.frames(8);
  check(0.3f, 0.8f);
  t.frames(10);
  EXPECT_TRUE(look.flights().empty()) << "done in a quarter second";
}

TEST(ReducedMotion, PopupsTheIrisAndTheMagicBoltStayInPlace) {
  for (bool calm : {false, true}) {
    SCOPED_TRACE(calm ? "reduced motion" : "full motion");
    auto t = game();
    t.launch();
    DT::GAMESETTING("REDUCED_MOTION", 0, calm);
    start(t);
    t.app().press_button("settings");
    // Three frames in, a zooming card is still visibly small. Later it would have reached full
    // size, and the two modes would look alike.
    t.frames(3);
    const float scale = PCtr::popSetting->find_child("panel")->local_scale.x;
    if (calm) EXPECT_FLOAT_EQ(scale, 1.0f) << "the card does not zoom in";
    else EXPECT_LT(scale, 0.95f);
    t.app().press_button("settings.resume");
    t.frames(30);

    GCtr::SetMaskTransition(true, 0, 0.4f, false);
    // 12 frames are 0.2 s, half of the 0.4 s transition. The radius is then well away from both
    // ends, where a cover and a circle could not be told apart.
    t.frames(12);
    const auto* iris = t.g().MaskTransition->get<eng::Image>();
    const float radius = iris->get_float(eng::kRevealRadius);
    ASSERT_GT(radius, 0.05f);
    ASSERT_LT(radius, 0.95f);
    if (calm) {
      EXPECT_TRUE(iris->shader.empty()) << "a plain cover";
      // The radius keeps running in both modes, and here it sets the opacity instead: at radius
      // 0.5 the cover is half clear.
      EXPECT_NEAR(iris->color.a, 1 - radius, 0.05f) << "as clear as the circle would be open";
    } else {
      EXPECT_EQ(iris->shader, eng::kCircularReveal);
      EXPECT_EQ(iris->color.a, 1.0f);
    }
    // Lets the transition run out before the board is tapped.
    t.frames(90);

    t.tap(0, 0);
    t.tap(1, 0);
    t.frames(30);
    ASSERT_TRUE(t.g().timeGo);
    GCtr::_btMagic();
    // Read with no frame in between, so this is where the bolt starts. obAtemp is read after
    // _btMagic, which picks the tile.
    const eng::Vec3 bolt = t.g().effMagicA->position(), target = GCtr::obAtemp->position();
    if (calm) EXPECT_LT(apart(bolt, target), 1e-4f) << "the bolt glows on its tile";
    else EXPECT_GT(apart(bolt, target), 1.0f) << "the bolt flies in";
  }
}

}  // namespace
