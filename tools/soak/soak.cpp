// pairfall-soak: a bot plays the real game on the headless platform level after level, pausing, killing and
// relaunching it at random moments, and stops at the first broken promise: a negative count, a level index
// that goes back, a resumed board that is not the saved one, a screen with no way on, memory that grows.
// Run by hand (it takes minutes); the whole run replays from its seed.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/path_finder.h"
#include "platform/headless/headless.h"
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/dt.h"
#include "ui/game_app.h"
#include "ui/pctr.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr long kFps = 60;
// How long the screen may go without a popup, a board that takes taps and has a way on, or the end of the
// levels. The bot acts within a few frames, so anything near this is the game's doing.
constexpr long kWayOnFrames = 15 * kFps;
// How long one popup may stay up: the bot answers within half a second (and again each second while it
// stays), or lets the ten-second revive offer run out.
constexpr long kPopupFrames = 15 * kFps;
// A cleared board opens the completed popup within this, and a board on screen never sits empty longer.
constexpr long kWinFrames = 1 * kFps;
// A level ends by its clock at the latest; this is the slack for popups, pauses and the first removal.
constexpr long kClockSlackFrames = 120 * kFps;
constexpr long kLaunchFrameLimit = 600;
constexpr double kMaxGrowth = 0.20;
constexpr int kScreenW = 1080, kScreenH = 1920;

// How often the bot strays from the plain pair, per move.
constexpr double kWrongPairChance = 0.03;
constexpr double kItemChance = 0.02;
constexpr double kLetReviveRunChance = 0.1;

struct Options {
  long levels = 10000;
  std::uint64_t seed = 1;
  std::string data;    // holds one data folder per player; empty: a folder of its own, removed at the end
  std::string tables;  // empty: the shipped tables
};

bool parse_number(const char* s, unsigned long long& out) {
  if (!*s) return false;
  char* end = nullptr;
  out = std::strtoull(s, &end, 10);
  return *end == 0 && s[0] != '-';
}

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    unsigned long long n = 0;
    if (a == "--levels" && parse_number(v, n) && n > 0 && n <= 100000000) o.levels = static_cast<long>(n);
    else if (a == "--seed" && parse_number(v, n)) o.seed = n;
    else if (a == "--data") o.data = v;
    else if (a == "--tables") o.tables = v;
    else return false;
  }
  return true;
}

// The run's own folder: in shared memory where there is some, since the game saves after every removal and
// a disk's syncs would take half the run.
std::string own_root() {
  const std::string name = "pairfall-soak-" + std::to_string(::getpid());
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm/" + name;
  return (std::filesystem::temp_directory_path() / name).string();
}

long resident_bytes() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// splitmix64: one well-spread platform seed per launch from the run's seed.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

bool active(const eng::Object* o) { return o && o->active_in_hierarchy(); }

bool popup_up(const char* name) {
  for (const auto& p : PCtr::shown_popups())
    if (p == name) return true;
  return false;
}

// Where the game is when the bot interrupts it; the run reports how many interruptions hit each.
enum Moment { kRemoval, kGravity, kMagic, kLevelStart, kPopup, kPlay, kMoments };
const char* const kMomentNames[kMoments] = {"removal", "gravity", "magic bolts", "level start", "popup", "play"};
// The chance of an interruption before a frame, by moment: the short moments where a save could go wrong
// are hit far more often than the long stretches of plain play, which they would otherwise drown in. About
// two interruptions a level.
constexpr double kInterruptRate[kMoments] = {0.004, 0.002, 0.02, 0.02, 0.01, 0.0003};
constexpr long kLevelStartFrames = 7;  // the level-start check runs 0.1 s after the deal

enum class Interrupt { PauseResume, PauseKill, Kill };

struct Counts {
  long played = 0, won = 0, lost = 0, lost_on_time = 0;
  long kills_paused = 0, kills = 0, pauses = 0;
  long removals = 0, shuffles = 0, auto_shuffles = 0, items = 0;
  long resumed_boards = 0, dropped_boards = 0, players = 0;
  long violations = 0;
  long moments[kMoments] = {};
};

class Soak {
 public:
  explicit Soak(Options o) : options_(std::move(o)), rng_(options_.seed) {}
  ~Soak() { drop_app(); }
  int run();

 private:
  // ---- the app ----
  void launch();
  void drop_app();
  void kill();
  void relaunch(bool pause_first);
  void new_player();
  // Runs n frames; before each the app may be interrupted. False when it was (the rest of the step's plan
  // no longer fits the app).
  bool wait(long n);
  void interrupt();
  Moment moment() const;

  // ---- the bot ----
  void step();
  void answer_popup();
  void play();
  void tap_pair(pairfall::Cell a, pairfall::Cell b, bool counted);
  void wrong_pair();
  bool use_item(int k);
  std::optional<pairfall::CellPair> bomb_pair() const;
  bool shuffle_payable() const;
  bool players_done() const;

  // ---- checks ----
  void check();
  void check_resumed_board();
  bool logged(const std::string& part) const;
  [[noreturn]] void fail(const std::string& what);
  void note(const std::string& action);
  void print_counts(std::FILE* out) const;

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  long between(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }

  Options options_;
  std::mt19937_64 rng_;
  std::string root_;  // holds one data folder per player
  bool own_root_ = false;
  std::string data_dir_;
  std::unique_ptr<eng::headless::HeadlessPlatform> platform_;
  std::unique_ptr<pairfall::GameApp> app_;
  std::uint64_t launches_ = 0, platform_seed_ = 0;

  long step_ = 0, now_ = 0;         // steps and frames since the run began
  std::deque<std::string> recent_;  // the last actions, for a report
  Counts n_;

  // What the checks remember between steps.
  std::int32_t level_ = -1;  // the level index at the last check
  long level_start_ = 0;     // the frame the level in play was (re)started
  long level_clock_ = 0;     // the most clock seen on it, in seconds
  long last_way_on_ = 0;     // the last frame there was a popup, a way on, or the end of the levels
  std::vector<std::string> popups_;
  long popups_since_ = 0;
  long cleared_for_ = -1;  // frames a cleared board has waited for its popup with none other up; -1: none
  long empty_since_ = -1;
  long checked_at_ = 0;  // the frame of the last check
  bool completed_up_ = false, revive_up_ = false;

  // The bot's answer to the popup on top: which one, and the frame it presses its button (-1: never).
  std::string answering_;
  long press_at_ = -1;
};

// ---- the app ----

void Soak::launch() {
  eng::headless::Options h;
  h.data_dir = data_dir_;
  platform_seed_ = mix(options_.seed * 1000003ull + launches_++);
  h.seed = platform_seed_;
  h.tables_dir = options_.tables;
  h.screen_width = kScreenW;
  h.screen_height = kScreenH;
  platform_ = std::make_unique<eng::headless::HeadlessPlatform>(h, pairfall_shipped_assets());
  app_ = std::make_unique<pairfall::GameApp>(platform_->platform(), kScreenW, kScreenH);
  app_->launch();
  for (long i = 0; i < kLaunchFrameLimit && !app_->game_started(); ++i, ++now_) app_->frame(kFrame);
  // One more frame so that the game scene's start-up has run, as the driver does.
  app_->frame(kFrame);
  ++now_;
  if (!app_->game_started())
    fail("the game scene did not start within " + std::to_string(kLaunchFrameLimit) + " frames");
  // The timers of the checks run on the new app only: the loading screen is no part of the level.
  popups_.clear();
  popups_since_ = last_way_on_ = level_start_ = now_;
  cleared_for_ = empty_since_ = -1;
  checked_at_ = now_;
  completed_up_ = revive_up_ = false;
  answering_.clear();
}

void Soak::drop_app() {
  app_.reset();
  platform_.reset();
}

// A killed process writes nothing more: every write the teardown might start fails before it opens a file.
void Soak::kill() {
  platform_->storage().before_step = [](eng::FileStorage::WriteStep, const std::string&) { return false; };
  drop_app();
}

void Soak::relaunch(bool pause_first) {
  if (pause_first) app_->set_paused(true);
  kill();
  launch();
  note("relaunched, platform seed " + std::to_string(platform_seed_));
  check_resumed_board();
}

// A new player on a fresh data folder: the last one has played every level of the table.
void Soak::new_player() {
  drop_app();
  std::error_code ec;
  if (!data_dir_.empty()) {
    std::filesystem::remove_all(data_dir_, ec);
    std::filesystem::remove_all(data_dir_ + ".keys", ec);
  }
  data_dir_ = root_ + "/player-" + std::to_string(++n_.players);
  std::filesystem::remove_all(data_dir_, ec);
  std::filesystem::remove_all(data_dir_ + ".keys", ec);
  std::filesystem::create_directories(data_dir_);
  level_ = -1;
  launch();
  note("new player in " + data_dir_ + ", platform seed " + std::to_string(platform_seed_));
  check_resumed_board();
}

bool Soak::wait(long n) {
  for (long i = 0; i < n; ++i) {
    if (chance(kInterruptRate[moment()])) {
      interrupt();
      return false;
    }
    app_->frame(kFrame);
    ++now_;
  }
  return true;
}

Moment Soak::moment() const {
  if (!PCtr::shown_popups().empty()) return kPopup;
  const GCtr* g = GCtr::ins;
  if (g && (active(g->effMagicA) || active(g->effMagicB))) return kMagic;
  if (GCtr::lockClickBlock && GCtr::blockA && GCtr::blockB) return kRemoval;
  if (GCtr::lockClickBlock) return kGravity;
  // The level-start check runs 0.1 s after the deal.
  if (now_ - level_start_ <= kLevelStartFrames) return kLevelStart;
  return kPlay;
}

void Soak::interrupt() {
  // What the step did up to here is checked first: the relaunch starts from the saved state.
  check();
  const Moment m = moment();
  ++n_.moments[m];
  const long r = between(0, 3);
  const Interrupt kind = r < 2 ? Interrupt::PauseResume : r == 2 ? Interrupt::PauseKill : Interrupt::Kill;
  const std::string at = std::string(" during ") + kMomentNames[m];
  answering_.clear();  // the bot looks at the popups afresh afterwards
  switch (kind) {
    case Interrupt::PauseResume: {
      ++n_.pauses;
      note("pause and resume" + at);
      app_->set_paused(true);
      // A window that lost focus keeps drawing; a hidden page gets no frames.
      for (long i = between(0, 1) * between(1, 30); i > 0; --i, ++now_) app_->frame(kFrame);
      app_->set_paused(false);
      break;
    }
    case Interrupt::PauseKill:
      ++n_.pauses;
      ++n_.kills_paused;
      note("pause and kill" + at);
      relaunch(true);
      break;
    case Interrupt::Kill:
      ++n_.kills;
      note("kill" + at);
      relaunch(false);
      break;
  }
}

// ---- the bot ----

bool Soak::players_done() const {
  return GCtr::ins && !GCtr::_strLevel.empty() && DT::LEVEL >= static_cast<std::int32_t>(GCtr::_strLevel.size());
}

void Soak::step() {
  ++step_;
  for (const std::string& s : platform_->audio().take_effects())
    if (s == "_autoShuffle") ++n_.auto_shuffles;
  if (!PCtr::shown_popups().empty()) {
    answer_popup();
    return;
  }
  answering_.clear();
  if (players_done()) {
    note("every level played");
    new_player();
    return;
  }
  if (!app_->accepts_taps()) {
    wait(1);
    return;
  }
  play();
}

void Soak::answer_popup() {
  const std::vector<std::string> up = PCtr::shown_popups();
  // Settings opens over the others (the pause rule opens it); it is answered first.
  std::string top = up.front();
  for (const auto& p : up)
    if (p == "Settings") top = p;
  if (top != answering_) {
    answering_ = top;
    press_at_ = top == "Reviva" && chance(kLetReviveRunChance) ? -1 : now_ + between(2, 30);
    if (press_at_ < 0) note("lets the revive offer run out");
  }
  if (press_at_ < 0 || now_ < press_at_) {
    wait(press_at_ < 0 ? 10 : std::min(10L, press_at_ - now_));
    return;
  }
  // Its hide takes 0.2 s; one still up a second later (or up again: a pause reopens settings) is pressed
  // again, as a player would.
  press_at_ = now_ + kFps;
  note("presses the main button of " + top);
  if (top == "Completed") {
    PCtr::popCompleted->get<PCompleted>()->BTPlayNext();
    level_start_ = now_;
  } else if (top == "GameOver") {
    PCtr::popGameOver->get<PGameOvers>()->BTPlayAgain();
    level_start_ = now_;
  } else if (top == "Reviva") {
    PCtr::popReviva->get<PRevive>()->BTNo();
  } else if (top == "Settings") {
    eng::Object* resume = PCtr::popSetting->find("panel/btResume");
    if (!resume || !resume->get<eng::Button>()) fail("the settings popup has no resume button");
    resume->get<eng::Button>()->click();
  } else {
    fail("a popup the bot cannot answer: " + top);
  }
  wait(between(1, 4));
}

void Soak::play() {
  const double roll = std::uniform_real_distribution<double>(0, 1)(rng_);
  if (roll < kWrongPairChance) {
    wrong_pair();
    return;
  }
  if (roll < kWrongPairChance + kItemChance) {
    use_item(static_cast<int>(between(0, 2)));
    return;
  }
  if (auto p = bomb_pair()) {
    tap_pair(p->a, p->b, true);
    return;
  }
  if (auto p = app_->hint_pair()) {
    tap_pair(p->a, p->b, true);
    return;
  }
  if (shuffle_payable() && use_item(2)) return;
  // Nothing joins and the shuffle cannot be paid: the clock runs out.
  note("waits for the clock");
  wait(30);
}

void Soak::tap_pair(pairfall::Cell a, pairfall::Cell b, bool counted) {
  note("taps " + std::to_string(a.c) + "," + std::to_string(a.r) + " and " + std::to_string(b.c) + "," +
       std::to_string(b.r));
  app_->tap_cell(a.c, a.r);
  if (!wait(between(1, 3))) return;
  app_->tap_cell(b.c, b.r);
  // A pair that joins locks the board while it goes.
  if (counted && GCtr::lockClickBlock && GCtr::blockB) ++n_.removals;
  wait(between(1, 24));
}

void Soak::wrong_pair() {
  const board::Board& m = GCtr::model;
  std::vector<int> shown;
  for (int i = 0; i < m.size(); ++i)
    if (m.shown(i)) shown.push_back(i);
  if (shown.size() < 2) return;
  for (int tries = 0; tries < 20; ++tries) {
    const int a = shown[static_cast<std::size_t>(between(0, static_cast<long>(shown.size()) - 1))];
    const int b = shown[static_cast<std::size_t>(between(0, static_cast<long>(shown.size()) - 1))];
    if (a != b && m.type(a) != m.type(b)) {
      note("wrong pair:");
      tap_pair(m.cell(a), m.cell(b), false);
      return;
    }
  }
}

// The item buttons' handlers; true when the item was paid for (with a count or with gold).
bool Soak::use_item(int k) {
  static const char* const names[] = {"hint", "magic", "shuffle"};
  std::int32_t& count = k == 0 ? DT::ITEM_HINT : k == 1 ? DT::ITEM_MAGIC : DT::ITEM_SHUFFLE;
  const std::int32_t count_before = count;
  const std::int64_t gold_before = DT::GOLD;
  note(std::string("item ") + names[k]);
  if (k == 0) FBC::HintBlock();
  else if (k == 1) FBC::Magic();
  else FBC::ShuffleBlock();
  const bool paid = count < count_before || DT::GOLD < gold_before;
  if (paid) {
    ++n_.items;
    if (k == 2) ++n_.shuffles;
  }
  // The magic item's bolts fly for 0.7 s: the wait may land among them.
  wait(k == 1 ? between(1, 50) : between(1, 4));
  return paid;
}

// A shown bomb with a partner that joins it: the bot defuses bombs first, so that it wins levels and reaches
// the later ones.
std::optional<pairfall::CellPair> Soak::bomb_pair() const {
  const board::Board& m = GCtr::model;
  int best = -1, best_partner = -1;
  for (const board::Bomb& b : m.bombs()) {
    if (!b.alive || !m.shown(b.cell)) continue;
    const int p = board::partner(m, b.cell, m.type(b.cell));
    if (p >= 0 && (best < 0 || b.counter < m.bomb(best))) {
      best = b.cell;
      best_partner = p;
    }
  }
  if (best < 0) return std::nullopt;
  return pairfall::CellPair{m.cell(best), m.cell(best_partner)};
}

bool Soak::shuffle_payable() const {
  const GCtr& g = *GCtr::ins;
  return DT::LEVEL + 1 >= g._LvUnlockItem[2] && g.timeGo &&
         (DT::ITEM_SHUFFLE > 0 || DT::GOLD >= static_cast<std::int64_t>(g._PriceItem[2]));
}

// ---- checks ----

bool Soak::logged(const std::string& part) const {
  for (const auto& l : platform_->log().lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// After a launch: the saved board, as the store loaded it, is the board the play button brings up.
void Soak::check_resumed_board() {
  const bool resumes = !DT::SAVEALL;
  std::vector<std::int32_t> types, bombs;
  std::vector<bool> shown;
  if (resumes) {
    if (!DT::TP_BLOCK || !DT::SQR_SHOW || !DT::TURN_BOMB) fail("the store resumes a board but holds no arrays");
    types = *DT::TP_BLOCK;
    shown = *DT::SQR_SHOW;
    bombs = *DT::TURN_BOMB;
  }
  const std::int32_t level = DT::LEVEL;
  if (level_ >= 0 && level < level_)
    fail("the level index went back from " + std::to_string(level_) + " to " + std::to_string(level) + " on relaunch");
  if (players_done()) {
    level_ = level;
    return;  // the next step starts a new player
  }
  if (!app_->start_level()) fail("level " + std::to_string(level + 1) + " cannot be started");
  note(resumes ? "play: resumes the saved board" : "play: a fresh deal");
  level_start_ = now_;
  level_clock_ = 0;
  last_way_on_ = now_;
  if (logged("saved board dropped") || logged("saved board cannot be resumed")) {
    ++n_.dropped_boards;
    return;
  }
  if (!resumes) return;
  ++n_.resumed_boards;
  const pairfall::GameState s = app_->state();
  if (s.cells.size() != types.size() || shown.size() != types.size() || bombs.size() != types.size())
    fail("the resumed board has " + std::to_string(s.cells.size()) + " cells, the saved one " +
         std::to_string(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) {
    const pairfall::CellView& c = s.cells[i];
    const std::int32_t saved_bomb = shown[i] && bombs[i] >= 1 ? bombs[i] : 0;
    if (c.shown != shown[i] || (shown[i] && (c.type != types[i] || c.bomb != saved_bomb)))
      fail("cell " + std::to_string(i) + " of the resumed board is {type " + std::to_string(c.type) + ", shown " +
           std::to_string(c.shown) + ", bomb " + std::to_string(c.bomb) + "}, the saved one {type " +
           std::to_string(types[i]) + ", shown " + std::to_string(shown[i]) + ", bomb " + std::to_string(bombs[i]) +
           "}");
  }
}

void Soak::check() {
  if (DT::GOLD < 0) fail("gold is negative: " + std::to_string(DT::GOLD));
  if (DT::ITEM_HINT < 0 || DT::ITEM_MAGIC < 0 || DT::ITEM_SHUFFLE < 0)
    fail("an item count is negative: hint " + std::to_string(DT::ITEM_HINT) + ", magic " +
         std::to_string(DT::ITEM_MAGIC) + ", shuffle " + std::to_string(DT::ITEM_SHUFFLE));

  // The level index only grows, one level at a time, as the completed popup opens.
  const bool completed = popup_up("Completed"), revive = popup_up("Reviva");
  if (level_ >= 0 && DT::LEVEL < level_)
    fail("the level index went back from " + std::to_string(level_) + " to " + std::to_string(DT::LEVEL));
  if (level_ >= 0 && DT::LEVEL > level_ && (DT::LEVEL != level_ + 1 || !completed))
    fail("the level index went from " + std::to_string(level_) + " to " + std::to_string(DT::LEVEL) +
         (completed ? "" : " without the completed popup"));
  level_ = DT::LEVEL;
  if (completed && !completed_up_) ++n_.won, ++n_.played;
  if (revive && !revive_up_) {
    ++n_.lost, ++n_.played;
    if (GCtr::typeDead == 1) ++n_.lost_on_time;
  }
  completed_up_ = completed;
  revive_up_ = revive;

  const std::vector<std::string> up = PCtr::shown_popups();
  if (up != popups_) {
    popups_ = up;
    popups_since_ = now_;
  } else if (!up.empty() && now_ - popups_since_ > kPopupFrames) {
    fail("the popups stayed up " + std::to_string((now_ - popups_since_) / kFps) + " s with the bot answering them");
  }

  // A way on: a popup to answer, a board that takes taps with a pair that joins or a clock that runs (the
  // level then ends when it runs out), or the end of the levels.
  const GCtr* g = GCtr::ins;
  const bool board_up = g && app_->board_size().w > 0 && active(g->boxBlock);
  const bool way_on =
      !up.empty() || players_done() || (app_->accepts_taps() && (g->timeGo || board::any_move(GCtr::model)));
  if (way_on) last_way_on_ = now_;
  else if (now_ - last_way_on_ > kWayOnFrames)
    fail(std::string("no way on for ") + std::to_string((now_ - last_way_on_) / kFps) + " s: no popup, and the board " +
         (app_->accepts_taps() ? "has no pair that joins and its clock stopped" : "takes no taps"));

  // A cleared board opens the completed popup; a board on screen never sits empty without a popup. Time
  // under another popup does not count: settings stops game time, and the magic item's bolts with it. The
  // count starts at the first check that sees the board cleared, at most one step (half a second) late.
  if (board_up && GCtr::model.cleared() && !completed) {
    if (cleared_for_ < 0) cleared_for_ = 0;
    else if (up.empty()) cleared_for_ += now_ - checked_at_;
    if (cleared_for_ > kWinFrames) fail("a cleared board without the completed popup for 1 s");
  } else {
    cleared_for_ = -1;
  }
  bool any_drawn = false;
  for (eng::Object* o : GCtr::totalBlock)
    if (const SQR* q = GCtr::sqr(o); q && q->shown()) any_drawn = true;
  if (board_up && !any_drawn && up.empty()) {
    if (empty_since_ < 0) empty_since_ = now_;
    else if (now_ - empty_since_ > kWinFrames) fail("a board on screen with no tile drawn and no popup for 1 s");
  } else {
    empty_since_ = -1;
  }

  // Each level ends by its clock at the latest.
  if (board_up && g->_TimePlay && g->_TimePlay->size() >= 2) {
    const long left = static_cast<long>((*g->_TimePlay)[0]) * 60 + (*g->_TimePlay)[1];
    level_clock_ = std::max(level_clock_, left);
  }
  if (completed || revive || popup_up("GameOver")) level_start_ = now_;
  else if (now_ - level_start_ > level_clock_ * kFps + kClockSlackFrames)
    fail("level " + std::to_string(DT::LEVEL + 1) + " has run " + std::to_string((now_ - level_start_) / kFps) +
         " s on a clock of " + std::to_string(level_clock_) + " s without ending");
  checked_at_ = now_;
}

void Soak::note(const std::string& action) {
  recent_.push_back("step " + std::to_string(step_) + ", frame " + std::to_string(now_) + ", level " +
                    std::to_string(DT::LEVEL + 1) + ": " + action);
  if (recent_.size() > 40) recent_.pop_front();
}

void Soak::fail(const std::string& what) {
  n_.violations += 1;
  std::printf("violation: %s\n", what.c_str());
  std::printf(
      "  run seed %llu, launch %llu (platform seed %llu), player %ld, level %d (index %d), step %ld, "
      "frame %ld, moment: %s\n",
      static_cast<unsigned long long>(options_.seed), static_cast<unsigned long long>(launches_ - 1),
      static_cast<unsigned long long>(platform_seed_), n_.players, DT::LEVEL + 1, DT::LEVEL, step_, now_,
      kMomentNames[moment()]);
  std::printf("  last actions:\n");
  for (const auto& a : recent_) std::printf("    %s\n", a.c_str());
  if (platform_) {
    const auto& lines = platform_->log().lines;
    std::printf("  game log since the launch (last lines):\n");
    for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
      std::printf("    %s\n", lines[i].c_str());
  }
  if (app_) std::printf("  state: %s\n", app_->state_json().c_str());
  std::printf("  the data folder is kept: %s\n", data_dir_.c_str());
  print_counts(stdout);
  std::fflush(stdout);
  // As a killed process: the app's teardown is no part of what was found.
  std::_Exit(1);
}

void Soak::print_counts(std::FILE* out) const {
  std::fprintf(out,
               "levels played %ld, won %ld, lost %ld, relaunches %ld (killed after a pause %ld, without %ld), "
               "pauses %ld, removals %ld, shuffles %ld, items used %ld, violations %ld\n",
               n_.played, n_.won, n_.lost, n_.kills_paused + n_.kills, n_.kills_paused, n_.kills, n_.pauses,
               n_.removals, n_.shuffles, n_.items, n_.violations);
}

int Soak::run() {
  if (options_.data.empty()) {
    root_ = own_root();
    own_root_ = true;
  } else {
    root_ = options_.data;
  }
  std::filesystem::create_directories(root_);
  const auto started = std::chrono::steady_clock::now();
  const long warm_up = std::min(300L, options_.levels / 4);
  long rss_start = -1;
  new_player();
  while (n_.played < options_.levels) {
    step();
    check();
    if (rss_start < 0 && n_.played >= warm_up) rss_start = resident_bytes();
  }
  const long rss_end = resident_bytes();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  drop_app();
  if (own_root_) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::printf(
      "seed %llu: %ld steps, %ld frames (%.0f s of game), %.1f s wall, %ld players, %ld levels lost on time "
      "(the others to a bomb), %ld resumed boards (%ld dropped as unplayable), %ld auto shuffles\n",
      static_cast<unsigned long long>(options_.seed), step_, now_, static_cast<double>(now_) / kFps, seconds,
      n_.players, n_.lost_on_time, n_.resumed_boards, n_.dropped_boards, n_.auto_shuffles);
  std::printf("interruptions by moment:");
  for (int m = 0; m < kMoments; ++m)
    std::printf(" %s %ld%s", kMomentNames[m], n_.moments[m], m + 1 < kMoments ? "," : "\n");
  const double growth = static_cast<double>(rss_end - rss_start) / static_cast<double>(rss_start);
  std::printf("resident memory: %.1f MB after %ld levels, %.1f MB at the end (%+.1f%%)\n",
              static_cast<double>(rss_start) / 1048576.0, warm_up, static_cast<double>(rss_end) / 1048576.0,
              growth * 100);
  if (growth > kMaxGrowth) {
    std::printf("violation: resident memory grew by more than %.0f%%\n", kMaxGrowth * 100);
    n_.violations += 1;
  }
  print_counts(stdout);
  return n_.violations == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: pairfall-soak [--levels N] [--seed S] [--data DIR] [--tables DIR] [--help]\n";
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  Options o;
  if (!parse_options(argc, argv, o)) {
    std::fputs(usage, stderr);
    return 2;
  }
  return Soak(std::move(o)).run();
}
