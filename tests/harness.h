// Test harness: a fresh headless app per test, with its own data folder, optional tables and stepped frames.
#pragma once
#include <gtest/gtest.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/headless/headless.h"
#include "platform/record.h"
#include "state/dt.h"
#include "ui/game_app.h"
#include "ui/pctr.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace test {

constexpr double kFrame = 1.0 / 60.0;

// Tags the temporary folders of one test process. Every wasm process has pid 42, so under node the tag is
// node's own pid: CTest runs the tests side by side.
inline long process_id() {
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT({ return process.pid; });
#else
  return static_cast<long>(::getpid());
#endif
}

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("pairfall-test-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::remove_all(path_.string() + ".keys", ec);
  }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A save file's record, read strictly (a test fails on a file that does not decode), and written back.
inline eng::record::Record read_record(const std::string& path) {
  const std::string bytes = read_file(path);
  eng::record::Record r;
  EXPECT_EQ(eng::record::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), r),
            eng::record::DecodeError::None);
  return r;
}

inline void write_record(const std::string& path, const eng::record::Record& r) {
  const auto bytes = eng::record::encode(r);
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A level table of the given rows (the header is added).
inline std::string level_table(const std::vector<std::string>& rows) {
  std::string s = "Name,W,H,Gravity,Bombs,Counters,Gold,MaxPicture,Set,Time";
  for (auto& r : rows) s += "\n" + r;
  return s;
}

struct AppOptions {
  std::uint64_t seed = 1;
  int width = 1080, height = 1920;
  std::string language = "English";
  std::vector<std::string> languages;  // the system's preferred ones
  bool language_chosen = false;        // as --language: wins over the saved choice
  bool online = false;
  std::optional<std::string> levels;  // LEVEL.csv content
  std::optional<std::string> items;   // ITEMS.csv content
};

// One app on its own data folder. Relaunching keeps the folder, as a device keeps its files.
class Game {
 public:
  explicit Game(AppOptions o = {}) : options_(std::move(o)) {
    if (options_.levels) write_file(tables_.file("LEVEL.csv"), *options_.levels);
    if (options_.items) write_file(tables_.file("ITEMS.csv"), *options_.items);
  }
  ~Game() { stop(); }

  void launch() {
    stop();
    eng::headless::Options h;
    h.data_dir = data_.str();
    h.seed = options_.seed + launches_++;
    h.language = options_.language;
    h.languages = options_.languages;
    h.language_chosen = options_.language_chosen;
    h.online = options_.online;
    h.tables_dir = tables_.str();
    h.screen_width = options_.width;
    h.screen_height = options_.height;
    platform_ = std::make_unique<eng::headless::HeadlessPlatform>(h, pairfall_shipped_assets());
    if (on_platform) on_platform(*platform_);
    app_ = std::make_unique<pairfall::GameApp>(platform_->platform(), options_.width, options_.height);
    app_->launch();
    for (int i = 0; i < 600 && !app_->settled(); ++i) frame();
    frame();
  }
  // Launches and starts the current level, as the play button does.
  void play() {
    launch();
    ASSERT_TRUE(app_->start_level());
  }
  void stop() {
    app_.reset();
    platform_.reset();
  }

  void frame() { app_->frame(kFrame); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void advance(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }

  GCtr& g() { return *GCtr::ins; }
  eng::Object* tile(int c, int r) { return GCtr::totalBlock[static_cast<std::size_t>(c * g()._H + r)]; }
  SQR& sqr(int c, int r) { return *tile(c, r)->get<SQR>(); }
  // The tile leaves the board, as a removal takes it.
  void remove(int c, int r) {
    GCtr::model.remove(GCtr::model.index(c, r));
    sqr(c, r).SetType(2);
  }
  void tap(int c, int r) { app_->engine().press_world(tile(c, r)->position().xy()); }

  // Rewrites the board: types by row strings, '.' for an empty cell; keeps every tile object.
  void set_board(const std::vector<std::vector<int>>& rows_of_types) {
    const int H = g()._H, W = g()._W;
    ASSERT_EQ(static_cast<int>(rows_of_types.size()), H);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        SQR& s = sqr(c, r);
        const int t = rows_of_types[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const int i = GCtr::model.index(c, r);
        if (t < -1) {
          GCtr::model.remove(i);
          s.SetType(2);
        } else {
          GCtr::model.set_type(i, t);
          GCtr::model.set_shown(i, true);
          s.SetType(0);
          GCtr::show_cell(i);
        }
      }
  }

  // Starts a board exactly as given, through the saved-board path: rows of types (E for an empty cell),
  // bomb counters by cell, the gravity program and the time.
  struct Bomb {
    int c, r, counter;
  };
  bool restore(const std::vector<std::vector<int>>& rows, std::vector<Bomb> bombs = {},
               std::vector<std::int32_t> dirs = {0}, std::vector<std::int32_t> turns = {1},
               std::vector<std::int32_t> time = {9, 0}) {
    const int H = static_cast<int>(rows.size()), W = static_cast<int>(rows[0].size());
    const std::size_t n = static_cast<std::size_t>(W * H);
    DT::WIDTH = W;
    DT::HEIGHT = H;
    DT::ALIGN_DIR = make_int_array(dirs);
    DT::ALIGN_TURN = make_int_array(turns);
    DT::GROUP_IMG = 0;
    DT::TIME_PLAY = make_int_array(time);
    DT::TP_BLOCK = make_int_array(std::vector<std::int32_t>(n, 0));
    DT::TURN_BOMB = make_int_array(std::vector<std::int32_t>(n, 0));
    DT::SQR_SHOW = std::make_shared<std::vector<bool>>(n, false);
    for (int c = 0; c < W; ++c)
      for (int r = 0; r < H; ++r) {
        const int t = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const auto i = static_cast<std::size_t>(c * H + r);
        (*DT::TP_BLOCK)[i] = t < -1 ? 0 : t;
        (*DT::SQR_SHOW)[i] = t >= -1;
      }
    for (auto& b : bombs) (*DT::TURN_BOMB)[static_cast<std::size_t>(b.c * H + b.r)] = b.counter;
    DT::SAVEALL = false;
    return app_->start_level();
  }
  // Types as rows, E for empty cells.
  std::vector<std::vector<int>> rows() {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(g()._H),
                                      std::vector<int>(static_cast<std::size_t>(g()._W)));
    for (int r = 0; r < g()._H; ++r)
      for (int c = 0; c < g()._W; ++c)
        out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = sqr(c, r).shown() ? sqr(c, r).type() : -9;
    return out;
  }

  std::vector<std::string> sounds() { return platform_->audio().take_effects(); }
  const std::vector<std::string>& log() { return platform_->log().lines; }
  bool logged(const std::string& part) {
    for (auto& l : log())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  pairfall::GameApp& app() { return *app_; }
  eng::headless::HeadlessPlatform& platform() { return *platform_; }
  const TempDir& data() const { return data_; }
  const TempDir& tables() const { return tables_; }
  std::string data_file() const { return data_.file("gdt.dtg"); }
  std::string setting_file() const { return data_.file("GameSeting.mlx"); }
  AppOptions& options() { return options_; }
  // Runs on each new platform before the app starts on it (to watch or fault its file layer, say).
  std::function<void(eng::headless::HeadlessPlatform&)> on_platform;

 private:
  AppOptions options_;
  TempDir data_, tables_;
  std::unique_ptr<eng::headless::HeadlessPlatform> platform_;
  std::unique_ptr<pairfall::GameApp> app_;
  int launches_ = 0;
};

constexpr int E = -9;  // an empty cell in set_board

}  // namespace test
