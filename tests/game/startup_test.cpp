// The loading screen: engine settings, the screen-shape flag, the progress count and plugin starts.
#include <algorithm>
#include <functional>

#include "harness.h"
#include "platform/content.h"
#include "platform/ui.h"
#include "state/fscript.h"
#include "state/lctr.h"

namespace {

TEST(Startup, ScreenShapeFlag) {
  struct Case {
    int w, h, cm;
  };
  // 16.9 : 9 sits exactly on the threshold and counts as the short shape.
  for (const Case c : {Case{1080, 1920, 1}, Case{1080, 2340, 0}, Case{900, 1690, 1}, Case{900, 1691, 0}}) {
    test::AppOptions o;
    o.width = c.w;
    o.height = c.h;
    test::Game t(o);
    t.launch();
    EXPECT_EQ(LCtr::CM, c.cm) << c.w << "x" << c.h;
    EXPECT_EQ(t.g().UI_GAME->get<eng::CanvasScaler>()->match_width_or_height, static_cast<float>(c.cm));
  }
}

// Labels the loading screen shows, frame by frame, until the game scene opens (at most 500 frames).
std::vector<std::string> loading_labels(pairfall::GameApp& app, const std::function<void(int)>& each_frame = {}) {
  auto* label = app.engine().find("UI/tx")->get<eng::Text>();
  std::vector<std::string> seen;
  for (int frames = 0; app.engine().scene_name() == "Loading" && frames < 500; ++frames) {
    app.frame(test::kFrame);
    if (each_frame) each_frame(frames + 1);
    if (app.engine().scene_name() == "Loading") seen.push_back(label->text);
  }
  return seen;
}

TEST(Startup, WithEverythingAtHandTheCountRunsFromOneToAHundredOneAFrame) {
  test::TempDir dir;
  eng::headless::Options h;
  h.data_dir = dir.str();
  h.seed = 1;
  eng::headless::HeadlessPlatform p(h, pairfall_shipped_assets());
  pairfall::GameApp app(p.platform(), 1080, 1920);
  app.launch();
  EXPECT_EQ(app.engine().target_frame_rate, 60);
  EXPECT_FALSE(app.engine().multi_touch);
  // Each plugin starts on the frame its mark is counted, in their order.
  const std::vector<std::pair<int, std::vector<std::string>>> marks = {
      {9, {}},
      {10, {"ads"}},
      {14, {"ads"}},
      {15, {"ads", "leaderboarder"}},
      {20, {"ads", "leaderboarder", "facebook"}},
      {34, {"ads", "leaderboarder", "facebook"}},
      {35, {"ads", "leaderboarder", "facebook", "firebase"}}};
  const std::vector<std::string> seen = loading_labels(app, [&marks](int frame) {
    for (const auto& [at, started] : marks)
      if (frame == at) {
        EXPECT_EQ(FScript::plugins_started, started) << "frame " << at;
      }
  });
  // The frame of 100% switches the scene.
  std::vector<std::string> counted;
  for (int k = 1; k < 100; ++k) counted.push_back(std::to_string(k) + "%");
  EXPECT_EQ(seen, counted);
  EXPECT_EQ(FScript::plugins_started, (std::vector<std::string>{"ads", "leaderboarder", "facebook", "firebase"}));
  EXPECT_EQ(app.engine().scene_name(), "Game");
}

// A platform whose pictures arrive when the test says: it reports the share it is given.
class ScriptedContent : public eng::ContentFiles {
 public:
  float share = 0;
  std::vector<std::vector<std::string>> asked, soon_asked;
  float want(const std::vector<std::string>& sprites) override {
    asked.push_back(sprites);
    return share;
  }
  void soon(const std::vector<std::string>& sprites) override { soon_asked.push_back(sprites); }
};

TEST(Startup, TheCountWaitsForThePicturesOfTheFirstScreen) {
  test::AppOptions o;
  o.levels = test::level_table({"first,4,4,0-1,0,0,0,5,1,3:00"});  // five pictures of the food set
  test::Game t(o);
  ScriptedContent content;
  t.on_platform = [&](eng::headless::HeadlessPlatform& p) { p.platform().content = &content; };
  t.launch();  // gives up waiting after 600 frames, on the loading screen
  ASSERT_EQ(t.app().engine().scene_name(), "Loading");
  auto* label = t.app().engine().find("UI/tx")->get<eng::Text>();
  EXPECT_EQ(label->text, "1%") << "the first frame counts one, whatever has come";
  ASSERT_FALSE(content.asked.empty());
  const std::vector<std::string> wanted = content.asked.front();
  auto asked_for = [&](const std::string& s) { return std::find(wanted.begin(), wanted.end(), s) != wanted.end(); };
  // The home screen opens over the world: its background, the interface and its own pictures; not the
  // board's pictures, which come after it.
  for (const char* s : {"bg/bg_0", "ui/tile_face", "tiles/gift_box"}) EXPECT_TRUE(asked_for(s)) << s;
  for (const char* s : {"tiles/gold", "tiles/food_00"}) EXPECT_FALSE(asked_for(s)) << s;

  content.share = 0.42f;
  for (int k = 2; k <= 5; ++k) {
    t.frame();
    EXPECT_EQ(label->text, std::to_string(k) + "%") << "climbing by one a frame";
  }
  t.frames(40);
  EXPECT_EQ(label->text, "42%");  // and no further than the pictures have come
  EXPECT_EQ(t.app().engine().scene_name(), "Loading");
  content.share = 0.999f;
  t.frame();
  EXPECT_EQ(label->text, "43%");
  t.frames(80);
  EXPECT_EQ(label->text, "99%") << "100 waits for every picture";
  EXPECT_TRUE(content.soon_asked.empty()) << "the board's pictures are not asked for before the home screen";
  content.share = 1;
  t.frame();
  EXPECT_EQ(t.app().engine().scene_name(), "Game");
  // As the game scene opens, the first board's pictures are first in line after it, once.
  EXPECT_EQ(content.soon_asked,
            (std::vector<std::vector<std::string>>{
                {"tiles/gold", "tiles/food_00", "tiles/food_01", "tiles/food_02", "tiles/food_03", "tiles/food_04"}}));
  // The home screen opens first: every picture it draws was waited for, so none shows as a flat square.
  t.frames(5);
  std::vector<std::string> drawn;
  t.app().engine().visit([&](eng::Object& o) {
    if (!o.active_in_hierarchy()) return;
    if (auto* i = o.get<eng::Image>(); i && !i->sprite.empty()) drawn.push_back(i->sprite);
    if (auto* r = o.get<eng::RawImage>(); r && !r->texture.empty()) drawn.push_back(r->texture);
  });
  ASSERT_FALSE(drawn.empty());
  for (const std::string& s : drawn) EXPECT_TRUE(asked_for(s)) << s << " is drawn but was not waited for";
}

TEST(Startup, TheFirstBoardsPicturesAreTheResumedBoardsElseTheLevels) {
  test::AppOptions o;
  o.levels = test::level_table({"first,4,2,0-1,0,0,0,5,1,3:00", "second,4,2,0-1,0,0,0,9,0,3:00"});
  test::Game t(o);
  t.launch();
  EXPECT_EQ(LCtr::first_board().set, 1);
  EXPECT_EQ(LCtr::first_board().count, 5);
  DT::LEVEL = 1;
  EXPECT_EQ(LCtr::first_board().set, 0);
  EXPECT_EQ(LCtr::first_board().count, 9);
  DT::LEVEL = 2;
  EXPECT_EQ(LCtr::first_board().set, -1) << "no row for the level";

  // A board the next launch resumes: its set and its highest picture, whatever the level's row says.
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{7, 7, 2, 2}, {0, 0, 4, 4}}));
  t.app().set_paused(true);  // saves the board
  t.launch();
  ASSERT_FALSE(DT::SAVEALL);
  EXPECT_EQ(LCtr::first_board().set, 0);
  EXPECT_EQ(LCtr::first_board().count, 8);
}

TEST(Startup, OnlineFlagIsTakenOnceAtLaunch) {
  test::AppOptions o;
  o.online = true;
  test::Game t(o);
  t.launch();
  EXPECT_TRUE(LCtr::CONNECT);
  EXPECT_EQ(LCtr::TODAY.size(), 10u);
  t.platform().device().reachable = false;
  EXPECT_TRUE(LCtr::CONNECT);
  EXPECT_FALSE(FScript::checkConect());
}

}  // namespace
