// pairfall_frame_bench: what the headless game costs per frame. It measures an idle frame on every screen a
// player waits on, then plays the shipped 8 x 10 level "Full house" (one pair removed so that the clock runs)
// and the 8 x 10 level "Landslide", whose removals slide the tiles down:
//   idle_home, idle_tab1, idle_tab2    the home screen on each of its tabs
//   idle_confirm0 .. idle_stage        each popup the driver can open, over the home screen
//   idle_level, idle_settings          a level's board, and its settings popup over it
//   tap       a press on a tile's collider, as the driver's tap makes it
//   press     a press at a tile's screen pixel, as a finger makes it (the interface's buttons first)
//   removal   the frames of a whole pair removal, from its first press until the board has settled
//   slide_NN  each frame of a removal with a slide on its own (a press counts with the frame after it), the
//             board's second removal
// It prints the heap allocations of each part (for the slide, the highest of its frames). Run under callgrind
// with --collect-atstart=no (scripts/bench.sh does), it collects only inside the parts and dumps each as its
// own profile named "PART COUNT", COUNT being the frames or presses it holds; outside valgrind the dumps do
// nothing.
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/headless/headless.h"
#include "tools/bench/alloc_count.h"
#include "ui/game_app.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFullBoardLevel = 49;  // "Full house", 8 x 10 without bombs or slides, in the shipped table
constexpr int kSlideLevel = 54;      // "Landslide", 8 x 10, every removal slides the tiles down
constexpr int kSettle = 120;         // frames for a screen's opening to end before its idle frames

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "pairfall_frame_bench: %s\n", what.c_str());
  std::exit(1);
}

void frames(pairfall::GameApp& app, int n) {
  for (int i = 0; i < n; ++i) app.frame(kFrame);
}

void press_cell(pairfall::GameApp& app, pairfall::Cell c) {
  const auto px = app.cell_pixel(c.c, c.r);
  if (!px) fail("a cell of the pair is not on screen");
  app.press(px->x, px->y);
}

void press(pairfall::GameApp& app, const std::string& button) {
  if (app.press_button(button) != pairfall::PressResult::Pressed) fail("the button " + button + " is not on screen");
}

// One measured part: allocations counted always, instructions collected under callgrind, both only between
// on() and off(); report() prints the part and dumps its profile.
class Part {
 public:
  explicit Part(std::string name) : name_(std::move(name)) {}
  void on() {
    allocs_ -= bench::allocations();
    start_ = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
  }
  void off() {
    CALLGRIND_TOGGLE_COLLECT;
    wall_ += std::chrono::steady_clock::now() - start_;
    allocs_ += bench::allocations();
  }
  std::uint64_t allocations() const { return allocs_; }
  void report(int count, bool quiet = false) const {
    const std::string label = name_ + " " + std::to_string(count);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    if (quiet) return;
    const double us = std::chrono::duration<double, std::micro>(wall_).count() / count;
    std::printf("%-14s %5d  allocations per unit %8.2f  wall us per unit %9.2f\n", name_.c_str(), count,
                static_cast<double>(allocs_) / count, us);
  }

 private:
  std::string name_;
  std::uint64_t allocs_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration wall_{};
};

void idle(pairfall::GameApp& app, const std::string& name, int n) {
  frames(app, kSettle);
  Part part(name);
  part.on();
  frames(app, n);
  part.off();
  part.report(n);
}

// The board's content as the model holds it, to tell a removal that slid tiles from one that did not.
std::vector<std::pair<std::int32_t, bool>> content(const pairfall::GameApp& app) {
  std::vector<std::pair<std::int32_t, bool>> out;
  for (const pairfall::CellView& c : app.state().cells) out.emplace_back(c.type, c.shown);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int idle_frames = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--idle-frames" && i + 1 < argc) {
      idle_frames = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--help") {
      std::printf("usage: pairfall_frame_bench [--idle-frames N (per screen; default 600)]\n");
      return 0;
    } else {
      fail("unknown argument " + a);
    }
  }
  const auto data = std::filesystem::temp_directory_path() / ("pairfall-frame-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  eng::headless::Options o;
  o.data_dir = data.string();
  o.seed = 3;
  {
    eng::headless::HeadlessPlatform platform(o, pairfall_shipped_assets());
    pairfall::GameApp app(platform.platform(), o.screen_width, o.screen_height);
    app.launch();
    for (int i = 0; i < 600 && !app.settled(); ++i) app.frame(kFrame);
    app.frame(kFrame);
    if (!app.game_started() || !app.settled()) fail("the home screen did not come up");

    // The home screen on each tab, then each popup the driver opens, over the first tab.
    idle(app, "idle_home", idle_frames);
    press(app, "home.tab.1");
    idle(app, "idle_tab1", idle_frames);
    press(app, "home.tab.2");
    idle(app, "idle_tab2", idle_frames);
    press(app, "home.tab.0");
    frames(app, kSettle);
    struct Popup {
      const char* part;
      const char* which;
      int mode;
      const char* close;
    };
    static constexpr Popup kPopups[] = {{"idle_confirm0", "confirm", 0, "confirm.no"},
                                        {"idle_confirm1", "confirm", 1, "confirm.no"},
                                        {"idle_confirm2", "confirm", 2, "confirm.no"},
                                        {"idle_rating", "rating", 0, "rating.no"},
                                        {"idle_stage", "stage", 0, "stage.back"}};
    for (const Popup& p : kPopups) {
      if (!app.open_popup(p.which, p.mode)) fail(std::string("the popup ") + p.which + " did not open");
      idle(app, p.part, idle_frames);
      press(app, p.close);
      frames(app, kSettle);
    }

    app.goto_level(kFullBoardLevel);
    if (!app.start_level()) fail("the level did not start");
    frames(app, 120);
    const pairfall::BoardSize size = app.board_size();
    if (size.w != 8 || size.h != 10) fail("the level is not 8 x 10");

    // One pair first, so that the clock runs during the idle frames as it does in play.
    auto remove_pair = [&app] {
      const auto pair = app.hint_pair();
      if (!pair) fail("no pair to remove");
      press_cell(app, pair->a);
      app.frame(kFrame);
      press_cell(app, pair->b);
      frames(app, 59);
    };
    remove_pair();
    frames(app, 60);
    idle(app, "idle_level", idle_frames);
    press(app, "settings");
    idle(app, "idle_settings", idle_frames);
    press(app, "settings.resume");
    frames(app, kSettle);

    // Select and unselect one tile, by its collider as the driver's tap does, then at its pixel as a finger
    // does (the interface's buttons are asked first).
    const auto pair = app.hint_pair();
    if (!pair) fail("no pair to press");
    constexpr int kTaps = 20;
    Part tap("tap");
    for (int i = 0; i < kTaps; ++i) {
      tap.on();
      app.tap_cell(pair->a.c, pair->a.r);
      tap.off();
      frames(app, 10);
    }
    tap.report(kTaps);
    const auto px = app.cell_pixel(pair->a.c, pair->a.r);
    Part press_part("press");
    for (int i = 0; i < kTaps; ++i) {
      press_part.on();
      app.press(px->x, px->y);
      press_part.off();
      frames(app, 10);
    }
    press_part.report(kTaps);
    frames(app, 30);

    Part removal("removal");
    removal.on();
    remove_pair();
    removal.off();
    removal.report(60);

    // A removal on a board that slides: every frame from the first press until the board has settled on
    // its own, so that the dearest one shows (the slide's first frame), not only the mean. One removal
    // comes first, as in play: the first press on a new board also places its colliders in the grid.
    app.goto_level(kSlideLevel);
    if (!app.start_level()) fail("the sliding level did not start");
    frames(app, 120);
    remove_pair();
    frames(app, 60);
    const auto slide_pair = app.hint_pair();
    if (!slide_pair) fail("no pair on the sliding level");
    const auto before = content(app);
    constexpr int kSlideFrames = 60;
    std::uint64_t most_allocs = 0, all_allocs = 0;
    for (int f = 0; f < kSlideFrames; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "slide_%02d", f);
      Part part(name);
      part.on();
      if (f == 0) press_cell(app, slide_pair->a);
      if (f == 1) press_cell(app, slide_pair->b);
      app.frame(kFrame);
      part.off();
      part.report(1, /*quiet=*/true);
      most_allocs = std::max(most_allocs, part.allocations());
      all_allocs += part.allocations();
    }
    const auto after = content(app);
    int changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
    if (changed <= 2) fail("the removal on the sliding level slid no tile");
    std::printf("%-14s %5d  allocations per unit %8.2f  highest in a frame %5llu  cells changed %d\n", "slide",
                kSlideFrames, static_cast<double>(all_allocs) / kSlideFrames,
                static_cast<unsigned long long>(most_allocs), changed);
  }
  std::filesystem::remove_all(data);
  std::filesystem::remove_all(data.string() + ".keys");
  return 0;
}
