// pairfall_save_bench: what saving the board costs after a removal (DT::SAVEBOARD: the board copied into the
// store, the data record built, the password sealed, the record encoded and written), on the headless
// platform with the shipped 8 x 10 level "Full house" in play.
//   save/game_share        the file goes to memory: everything the game does but the write and sync calls
//                          (the key store stays on disk, as it is)
//   save/game_share_new_password   the same with the password changed before every save, so it is sealed anew
//   save/disk              the real file: a temporary file written, synced, renamed, the folder synced
// Each reports its allocations per save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/headless/headless.h"
#include "platform/storage.h"
#include "state/dt.h"
#include "tools/bench/alloc_count.h"
#include "ui/game_app.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

constexpr int kFullBoardLevel = 49;  // "Full house", 8 x 10

// Files kept in memory: a write costs a copy of its bytes.
class MemoryStorage : public eng::Storage {
 public:
  explicit MemoryStorage(std::string folder) : folder_(std::move(folder)) {}
  std::string data_path() const override { return folder_; }
  bool exists(const std::string& path) const override { return files_.count(path) > 0; }
  std::optional<std::vector<std::uint8_t>> read(const std::string& path) const override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  bool write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) override {
    files_[path] = bytes;
    return true;
  }
  bool rename(const std::string& from, const std::string& to) override {
    auto it = files_.find(from);
    if (it == files_.end()) return false;
    files_[to] = std::move(it->second);
    files_.erase(it);
    return true;
  }

 private:
  std::string folder_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

// A launched app with the level in play, on its own data folder.
class Session {
 public:
  explicit Session(bool in_memory) {
    static int count = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("pairfall-save-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(dir_);
    eng::headless::Options o;
    o.data_dir = dir_.string();
    o.seed = 3;
    platform_ = std::make_unique<eng::headless::HeadlessPlatform>(o, pairfall_shipped_assets());
    if (in_memory) {
      memory_ = std::make_unique<MemoryStorage>(o.data_dir);
      platform_->platform().storage = memory_.get();
    }
    app_ = std::make_unique<pairfall::GameApp>(platform_->platform(), o.screen_width, o.screen_height);
    app_->launch();
    for (int i = 0; i < 600 && !app_->game_started(); ++i) app_->frame(1.0 / 60);
    app_->frame(1.0 / 60);
    app_->goto_level(kFullBoardLevel);
    if (!app_->start_level()) {
      std::fputs("pairfall_save_bench: the level did not start\n", stderr);
      std::exit(1);
    }
    for (int i = 0; i < 60; ++i) app_->frame(1.0 / 60);
  }
  ~Session() {
    app_.reset();
    platform_.reset();
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(dir_.string() + ".keys");
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<eng::headless::HeadlessPlatform> platform_;
  std::unique_ptr<MemoryStorage> memory_;
  std::unique_ptr<pairfall::GameApp> app_;
};

void run(benchmark::State& state, bool in_memory, bool new_password) {
  Session session(in_memory);
  const std::string pass = DT::USER_PASS;
  std::uint64_t n = 0;
  const std::uint64_t before = bench::allocations();
  for (auto _ : state) {
    if (new_password) DT::USER_PASS = pass + std::to_string(n % 2);
    DT::SAVEBOARD();
    ++n;
  }
  state.counters["allocs/save"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(n);
}

void game_share(benchmark::State& state) { run(state, true, false); }
void game_share_new_password(benchmark::State& state) { run(state, true, true); }
void disk(benchmark::State& state) { run(state, false, false); }

BENCHMARK(game_share)->Name("save/game_share")->Unit(benchmark::kMicrosecond);
BENCHMARK(game_share_new_password)->Name("save/game_share_new_password")->Unit(benchmark::kMicrosecond);
BENCHMARK(disk)->Name("save/disk")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
