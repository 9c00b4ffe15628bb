// Saves survive a killed app and a full disk: a session that saves many times is stopped at every step of
// every write in turn (in a child process), and each relaunch finds every file whole and no older than the
// last write that completed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "state/config.h"

namespace {

using test::E;
using Step = eng::FileStorage::WriteStep;

test::AppOptions tables() {
  test::AppOptions o;
  o.levels = test::level_table({"x,4,2,0-1,0,0,0,9,0,9:00", "y,4,2,4-1,0,0,0,9,0,9:00", "z,4,2,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,9\nPrice,5,5,5";
  return o;
}

// First run, a resumed level with a gold pair, three removals and the win: about a dozen saves.
void session(test::Game& t) {
  t.launch();
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{-1, -1, 2, 3}, {2, 3, 4, 4}}, {}, {4}, {1}));
  t.frames(7);
  for (auto [ac, ar, bc, br] : {std::array<int, 4>{0, 0, 1, 0}, {2, 1, 3, 1}, {0, 1, 2, 1}, {1, 1, 3, 1}}) {
    t.tap(ac, ar);
    t.tap(bc, br);
    t.advance(0.6);
  }
  ASSERT_EQ(PCtr::shown_popups(), (std::vector<std::string>{"Completed"}));
}

struct Write {
  std::string name;  // the file's name in the data folder
  std::vector<std::uint8_t> bytes;
  int renamed_at;  // the step count at which its rename was asked for
};

// The session as it runs undisturbed: every step asked for, and each completed write with its bytes.
struct Reference {
  int steps = 0;
  std::vector<Write> writes;
};

Reference reference_run() {
  Reference ref;
  test::Game t(tables());
  int renamed_at = 0;
  std::string renaming;
  t.on_platform = [&](eng::headless::HeadlessPlatform& p) {
    eng::FileStorage& s = p.storage();
    s.before_step = [&](Step step, const std::string& path) {
      ++ref.steps;
      if (step == Step::Rename) {
        renamed_at = ref.steps;
        renaming = path;
      }
      return true;
    };
    s.after_write = [&] {
      auto bytes = s.read(renaming);
      ref.writes.push_back({std::filesystem::path(renaming).filename().string(),
                            bytes ? *bytes : std::vector<std::uint8_t>{}, renamed_at});
    };
  };
  session(t);
  return ref;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CrashSafety, KilledAtEveryWriteStepKeepsTheLastCompletedSave) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs fork: node runs wasm as one process";
#endif
  const Reference ref = reference_run();
  ASSERT_GE(ref.writes.size(), 10u);
  ASSERT_EQ(ref.steps, static_cast<int>(ref.writes.size()) * 6);
  for (int kill = 1; kill <= ref.steps; ++kill) {
    test::Game t(tables());
    t.on_platform = [kill](eng::headless::HeadlessPlatform& p) {
      p.storage().before_step = [kill, n = 0](Step, const std::string&) mutable {
        if (++n == kill) ::_exit(0);  // as if the process were killed: no destructor, no flush
        return true;
      };
    };
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      session(t);
      ::_exit(3);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kill at step " << kill;

    // Each file holds its last write whose rename came before the kill (the one in flight is lost or whole).
    for (const std::string& file : {t.data_file(), t.setting_file()}) {
      const Write* done = nullptr;
      const Write* in_flight = nullptr;
      for (const Write& w : ref.writes) {
        if (w.name != std::filesystem::path(file).filename().string()) continue;
        if (w.renamed_at < kill) done = &w;
        else if (!in_flight) in_flight = &w;
      }
      const bool exists = std::filesystem::exists(file);
      if (!done) {
        EXPECT_TRUE(!exists || (in_flight && kill > in_flight->renamed_at)) << file << " at step " << kill;
        continue;
      }
      ASSERT_TRUE(exists) << file << " at step " << kill;
      const std::string text = test::read_file(file);
      const std::vector<std::uint8_t> bytes(text.begin(), text.end());
      const bool whole =
          bytes == done->bytes || (in_flight && kill > in_flight->renamed_at && bytes == in_flight->bytes);
      EXPECT_TRUE(whole) << file << " at step " << kill;
    }

    // The relaunch reads them without setting anything aside, and the next save leaves no temporary file.
    t.on_platform = nullptr;
    t.launch();
    // Nor does any kill leave the installation with the shared default password.
    EXPECT_NE(DT::USER_PASS, config::get("default_user_pass", "")) << "at step " << kill;
    DT::GOLD += 1;
    saveSystem::SaveData();
    saveSystem::SaveSetting();
    for (const std::string& name : names_in(t.data().str())) {
      EXPECT_EQ(name.find(".bad"), std::string::npos) << name << " at step " << kill;
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " at step " << kill;
    }
  }
}

TEST(CrashSafety, AFailingStepKeepsTheOldFileAndTheGameGoesOn) {
  for (Step failing : {Step::Open, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
    test::Game t(tables());
    bool fail = false;
    t.on_platform = [&](eng::headless::HeadlessPlatform& p) {
      p.storage().before_step = [&, failing](Step step, const std::string&) { return !(fail && step == failing); };
    };
    t.launch();
    DT::GOLD = 40;
    saveSystem::SaveData();
    const std::string before = test::read_file(t.data_file());
    fail = true;
    DT::GOLD = 41;
    saveSystem::SaveData();
    EXPECT_EQ(test::read_file(t.data_file()), before) << static_cast<int>(failing);
    EXPECT_FALSE(std::filesystem::exists(t.data_file() + ".tmp")) << static_cast<int>(failing);
    EXPECT_TRUE(t.logged("could not write")) << static_cast<int>(failing);
    fail = false;
    saveSystem::SaveData();
    t.launch();
    EXPECT_EQ(DT::GOLD, 41) << static_cast<int>(failing);
  }
}

}  // namespace
