// pairfall_frame_bench: what the headless game costs per frame on a full 8 x 10 board. It plays the shipped
// level "Full house" on the headless platform, removes one pair so that the clock runs, lets the board settle
// and then measures:
//   idle      frames with nothing pressed (the clock ticking, every tile's clip long finished)
//   tap       a press on a tile's collider, as the driver's tap makes it
//   press     a press at a tile's screen pixel, as a finger makes it (the interface's buttons first)
//   removal   the frames of a whole pair removal, from its first press until the board has settled
// It prints the heap allocations of each part. Run under callgrind with --collect-atstart=no (scripts/bench.sh
// does), it collects only inside the parts and dumps each as its own profile named "PART COUNT", COUNT being
// the frames or presses it holds; outside valgrind the dumps do nothing.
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

// One measured part: allocations counted always, instructions collected under callgrind, both only between
// on() and off(); report() prints the part and dumps its profile.
class Part {
 public:
  explicit Part(const char* name) : name_(name) {}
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
  void report(int count) const {
    const std::string label = name_ + " " + std::to_string(count);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    const double us = std::chrono::duration<double, std::micro>(wall_).count() / count;
    std::printf("%-8s %5d  allocations per unit %8.2f  wall us per unit %9.2f\n", name_.c_str(), count,
                static_cast<double>(allocs_) / count, us);
  }

 private:
  std::string name_;
  std::uint64_t allocs_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration wall_{};
};

}  // namespace

int main(int argc, char** argv) {
  int idle_frames = 600;
  int level = kFullBoardLevel;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--idle-frames" && i + 1 < argc) idle_frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--level" && i + 1 < argc) level = std::atoi(argv[++i]);
    else if (a == "--help") {
      std::printf("usage: pairfall_frame_bench [--idle-frames N] [--level INDEX (an 8 x 10 level; default %d)]\n",
                  kFullBoardLevel);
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
    for (int i = 0; i < 600 && !app.game_started(); ++i) app.frame(kFrame);
    app.frame(kFrame);
    if (!app.game_started()) fail("the game scene did not start");
    app.goto_level(level);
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

    Part idle("idle");
    idle.on();
    frames(app, idle_frames);
    idle.off();
    idle.report(idle_frames);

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
    Part press("press");
    for (int i = 0; i < kTaps; ++i) {
      press.on();
      app.press(px->x, px->y);
      press.off();
      frames(app, 10);
    }
    press.report(kTaps);
    frames(app, 30);

    Part removal("removal");
    removal.on();
    remove_pair();
    removal.off();
    removal.report(60);
  }
  std::filesystem::remove_all(data);
  std::filesystem::remove_all(data.string() + ".keys");
  return 0;
}
