// The loading screen: engine settings, the screen-shape flag, the progress count and plugin starts.
#include "harness.h"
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

TEST(Startup, ProgressCountsToTheGameScene) {
  test::Game t;
  t.launch();  // runs to the game scene; start again by hand to watch the loading scene
  t.stop();
  eng::headless::Options h;
  test::TempDir dir;
  h.data_dir = dir.str();
  h.seed = 1;
  eng::headless::HeadlessPlatform p(h, pairfall_shipped_assets());
  pairfall::GameApp app(p.platform(), 1080, 1920);
  app.launch();
  EXPECT_EQ(app.engine().target_frame_rate, 60);
  EXPECT_FALSE(app.engine().multi_touch);
  auto* label = app.engine().find("UI/tx")->get<eng::Text>();
  std::vector<std::string> seen;
  int frames = 0;
  while (app.engine().scene_name() == "Loading" && frames < 500) {
    app.frame(test::kFrame);
    ++frames;
    if (app.engine().scene_name() == "Loading") seen.push_back(label->text);
    if (frames == 10) {
      EXPECT_EQ(FScript::plugins_started, (std::vector<std::string>{"ads"}));
    }
  }
  EXPECT_EQ(seen.front(), "1%");
  EXPECT_EQ(seen.size(), 99u);  // the frame of 100% switches the scene
  EXPECT_EQ(frames, 100);
  EXPECT_EQ(FScript::plugins_started, (std::vector<std::string>{"ads", "leaderboarder", "facebook", "firebase"}));
  EXPECT_EQ(app.engine().scene_name(), "Game");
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
