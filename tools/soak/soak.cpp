// pairfall-soak: a bot plays the real game on the headless platform as a player does, level after level:
// from the home screen's play button through each level to its result popup and back, leaving levels through
// the settings popup's home button now and then, pausing, killing and relaunching the game at random moments.
// It stops at the first broken promise: a negative count, a level index that goes back, a resumed board that
// is not the saved one, a screen with no way on, a level's popup or clock left running behind the home screen,
// memory that grows. Run by hand (it takes minutes); the whole run replays from its seed.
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
#include "platform/animator.h"
#include "platform/headless/headless.h"
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/dt.h"
#include "ui/game_app.h"
#include "ui/pctr.h"
#include "ui/phome.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr long kFps = 60;
// How long the screen may go without a popup, a board that takes taps and has a way on, a home screen whose
// play button takes presses, or the end of the levels. The bot acts within a few frames, so anything near
// this is the game's doing.
constexpr long kWayOnFrames = 15 * kFps;
// How long one popup may stay up: the bot answers within half a second (and again each second while it
// stays), or lets the ten-second revive offer run out.
constexpr long kPopupFrames = 15 * kFps;
// A cleared board opens the completed popup within this, and a board on screen never sits empty longer.
constexpr long kWinFrames = 1 * kFps;
// A level ends by its clock at the latest; this is the slack for popups, pauses and the first removal.
constexpr long kClockSlackFrames = 120 * kFps;
// Play and again deal the level at once or after a level break of no length: a frame or two.
constexpr long kDealFrames = 5 * kFps;
// The home screen's opening sequence hides the board after 0.1 s; a level's popup hides in 0.2 s.
constexpr long kHomeSettleFrames = 2 * kFps;
constexpr long kLaunchFrameLimit = 600;
constexpr double kMaxGrowth = 0.20;
constexpr int kScreenW = 1080, kScreenH = 1920;
constexpr long kProgressEvery = 1000;  // levels between progress lines
// --keep-going stops at this many violations, or at this many in a row with no level played between them
// (the relaunch does not get the game past the fault).
constexpr long kMaxViolations = 1000;
constexpr long kMaxViolationsInARow = 10;

// How often the bot strays from the plain pair, per move.
constexpr double kWrongPairChance = 0.03;
constexpr double kItemChance = 0.02;
constexpr double kSettingsChance = 0.01;
constexpr double kLetReviveRunChance = 0.1;
// The device is online, so rewarded videos load: a revive offer is taken with a video this often, and a video
// on screen is watched to its reward this often (else closed early), after a few frames to a few seconds.
constexpr double kWatchReviveChance = 0.5;
constexpr double kVideoRewardChance = 0.8;
// What the bot answers on the settings popup (else it goes back to the level).
constexpr double kGoHomeChance = 0.25;
constexpr double kPlayAgainChance = 0.05;

struct Options {
  long levels = 10000;
  std::uint64_t seed = 1;
  std::string data;         // holds one data folder per player; empty: a folder of its own, removed at the end
  std::string tables;       // empty: the shipped tables
  bool keep_going = false;  // after a violation: report it, relaunch the game and play on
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
    if (a == "--keep-going") {
      o.keep_going = true;
      continue;
    }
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

eng::Object* popup_object(const std::string& name) {
  for (const auto& [n, o] : PCtr::slots())
    if (name == n) return o;
  return nullptr;
}

bool popup_up(const char* name) { return active(popup_object(name)); }

// A popup on its way out: its hide animation runs and its end takes the popup off the screen.
bool hiding(const std::string& name) {
  const eng::Object* o = popup_object(name);
  const eng::Animator* a = o ? o->get<eng::Animator>() : nullptr;
  return a && a->state() == GCtr::popHiden;
}

// The popups that belong to a level in play; none of them may stay over the home screen.
bool level_popup(const std::string& name) {
  return name == "Completed" || name == "GameOver" || name == "Reviva" || name == "Settings";
}

bool on_home() { return PHome::ins && active(&PHome::ins->object()); }

// A board as the player would find it again: its size, the picture and bomb counter of every shown tile, and
// the clock.
struct Snapshot {
  int w = 0, h = 0;
  std::vector<std::int32_t> types, bombs;  // 0 for a cell with no tile
  std::vector<bool> shown;
  std::int32_t minutes = 0, seconds = 0;
  std::string what;  // where it was taken, for a report

  void add(bool is_shown, std::int32_t type, std::int32_t bomb) {
    shown.push_back(is_shown);
    types.push_back(is_shown ? type : 0);
    bombs.push_back(is_shown && bomb >= 1 ? bomb : 0);
  }
};

// The board the store holds for the next deal; empty when it holds none (the next deal is a fresh one) or one
// it cannot use (the deal says so in the log).
std::optional<Snapshot> stored_board(const std::string& what) {
  if (DT::SAVEALL || !DT::TP_BLOCK || !DT::SQR_SHOW || !DT::TURN_BOMB || !DT::TIME_PLAY || DT::TIME_PLAY->size() < 2 ||
      DT::WIDTH < 1 || DT::HEIGHT < 1)
    return std::nullopt;
  Snapshot s;
  s.w = DT::WIDTH;
  s.h = DT::HEIGHT;
  const auto n = static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h);
  if (DT::TP_BLOCK->size() < n || DT::SQR_SHOW->size() < n || DT::TURN_BOMB->size() < n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) s.add((*DT::SQR_SHOW)[i], (*DT::TP_BLOCK)[i], (*DT::TURN_BOMB)[i]);
  s.minutes = (*DT::TIME_PLAY)[0];
  s.seconds = (*DT::TIME_PLAY)[1];
  s.what = what;
  return s;
}

// The board on screen, as its tiles show it.
Snapshot shown_board(const pairfall::GameApp& app, const std::string& what) {
  const pairfall::GameState st = app.state();
  Snapshot s;
  s.w = st.board.w;
  s.h = st.board.h;
  for (const pairfall::CellView& c : st.cells) s.add(c.shown, c.type, c.bomb);
  if (GCtr::ins && GCtr::ins->_TimePlay && GCtr::ins->_TimePlay->size() >= 2) {
    s.minutes = (*GCtr::ins->_TimePlay)[0];
    s.seconds = (*GCtr::ins->_TimePlay)[1];
  }
  s.what = what;
  return s;
}

// The board in play as the game holds it. Mid-animation the tiles still show what a removal has already
// taken off it, and the store records this one.
Snapshot model_board(const std::string& what) {
  const board::Board& m = GCtr::model;
  Snapshot s;
  s.w = m.W();
  s.h = m.H();
  for (int i = 0; i < m.size(); ++i) s.add(m.shown(i), m.type(i), m.bomb(i));
  if (GCtr::ins && GCtr::ins->_TimePlay && GCtr::ins->_TimePlay->size() >= 2) {
    s.minutes = (*GCtr::ins->_TimePlay)[0];
    s.seconds = (*GCtr::ins->_TimePlay)[1];
  }
  s.what = what;
  return s;
}

std::string clock_text(std::int32_t m, std::int32_t s) { return std::to_string(m) + ":" + std::to_string(s); }

// The first difference between two boards, or empty when they are the same.
std::string difference(const Snapshot& got, const Snapshot& want) {
  if (got.w != want.w || got.h != want.h || got.shown.size() != want.shown.size())
    return "the board is " + std::to_string(got.w) + " x " + std::to_string(got.h) + " with " +
           std::to_string(got.shown.size()) + " cells, " + want.what + " " + std::to_string(want.w) + " x " +
           std::to_string(want.h) + " with " + std::to_string(want.shown.size());
  for (std::size_t i = 0; i < got.shown.size(); ++i)
    if (got.shown[i] != want.shown[i] || got.types[i] != want.types[i] || got.bombs[i] != want.bombs[i])
      return "cell " + std::to_string(i) + " is {type " + std::to_string(got.types[i]) + ", shown " +
             std::to_string(got.shown[i]) + ", bomb " + std::to_string(got.bombs[i]) + "}, in " + want.what +
             " {type " + std::to_string(want.types[i]) + ", shown " + std::to_string(want.shown[i]) + ", bomb " +
             std::to_string(want.bombs[i]) + "}";
  if (got.minutes != want.minutes || got.seconds != want.seconds)
    return "the clock holds " + clock_text(got.minutes, got.seconds) + ", " + want.what + " " +
           clock_text(want.minutes, want.seconds);
  return "";
}

// Where the game is when the bot interrupts it; the run reports how many interruptions hit each.
enum Moment { kRemoval, kGravity, kMagic, kLevelStart, kPopup, kPlay, kHome, kMoments };
const char* const kMomentNames[kMoments] = {"removal", "gravity", "magic bolts", "level start",
                                            "popup",   "play",    "home screen"};
// The chance of an interruption before a frame, by moment: the short moments where a save could go wrong
// are hit far more often than the long stretches of plain play, which they would otherwise drown in. About
// two interruptions a level.
constexpr double kInterruptRate[kMoments] = {0.004, 0.002, 0.02, 0.02, 0.01, 0.0003, 0.01};
constexpr long kLevelStartFrames = 7;  // the level-start check runs 0.1 s after the deal

enum class Interrupt { PauseResume, PauseKill, Kill };

struct Counts {
  long played = 0, won = 0, lost = 0, lost_on_time = 0;
  long kills_paused = 0, kills = 0, pauses = 0;
  long removals = 0, shuffles = 0, auto_shuffles = 0, items = 0, videos = 0, revives = 0;
  long plays = 0, home_leaves = 0, home_resumes = 0;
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
  void home();
  void await_deal();
  void answer_popup();
  void watch_video();
  bool press(const std::string& button);
  void play();
  void tap_pair(pairfall::Cell a, pairfall::Cell b, bool counted);
  void wrong_pair();
  bool use_item(int k);
  std::optional<pairfall::CellPair> bomb_pair() const;
  bool shuffle_payable() const;
  bool players_done() const;

  // ---- checks ----
  void check();
  void check_home();
  bool dealt() const;
  void check_deal();
  bool new_log_line(const std::string& part);
  // Reports a violation. Without --keep-going the run ends here; with it the step goes on to its end (waits
  // run no more frames) and the run relaunches the game.
  void fail(const std::string& what);
  void recover();
  void note(const std::string& action);
  void print_counts(std::FILE* out) const;
  double minutes() const;  // of wall time since the run began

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
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::size_t log_seen_ = 0;  // log lines of this launch already looked at
  bool broken_ = false;       // a violation was reported and the game is not relaunched yet
  long in_a_row_ = 0, played_at_violation_ = -1;
  std::vector<std::string> violations_;  // one line each, for the summary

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
  // The home screen: since when it is up (-1: not up), and the clock behind it as it was then.
  long home_since_ = -1;
  std::int32_t home_minutes_ = 0, home_seconds_ = 0;
  Snapshot home_board_;  // the board in play behind it, as it was then
  // Play (or again) has started a level that is not dealt yet; since when.
  bool deal_pending_ = false;
  long deal_pressed_at_ = 0;
  // What the next deal must show: the board the store held at launch, the board left through the settings
  // popup's home button. Both are dropped at the deal.
  std::optional<Snapshot> stored_, left_;

  // The bot's answer to the popup on top: which one, the button it presses, and the frame it presses it
  // (-1: never).
  std::string answering_, answer_;
  long press_at_ = -1;
};

// ---- the app ----

void Soak::launch() {
  eng::headless::Options h;
  h.data_dir = data_dir_;
  platform_seed_ = mix(options_.seed * 1000003ull + launches_++);
  h.seed = platform_seed_;
  h.tables_dir = options_.tables;
  h.online = true;
  h.screen_width = kScreenW;
  h.screen_height = kScreenH;
  platform_ = std::make_unique<eng::headless::HeadlessPlatform>(h, pairfall_shipped_assets());
  log_seen_ = 0;
  app_ = std::make_unique<pairfall::GameApp>(platform_->platform(), kScreenW, kScreenH);
  app_->launch();
  // Until the home screen waits for the player, then one more frame so that the scene's start-up has run,
  // as the driver does.
  for (long i = 0; i < kLaunchFrameLimit && !app_->settled(); ++i, ++now_) app_->frame(kFrame);
  app_->frame(kFrame);
  ++now_;
  if (!app_->settled())
    fail("the game scene did not wait for the player within " + std::to_string(kLaunchFrameLimit) + " frames");
  if (!on_home()) fail("the game did not open on the home screen");
  // The timers of the checks run on the new app only: the loading screen is no part of the level.
  popups_.clear();
  popups_since_ = last_way_on_ = level_start_ = now_;
  cleared_for_ = empty_since_ = home_since_ = -1;
  checked_at_ = now_;
  completed_up_ = revive_up_ = deal_pending_ = false;
  answering_.clear();

  if (level_ >= 0 && DT::LEVEL < level_)
    fail("the level index went back from " + std::to_string(level_) + " to " + std::to_string(DT::LEVEL) +
         " on relaunch");
  if (new_log_line("saved board dropped")) {
    ++n_.dropped_boards;
    if (left_) fail("the board left through the home button was dropped on relaunch");
  }
  stored_ = stored_board("the saved board");
  if (left_) {
    if (!stored_) fail("the board left through the home button is not in the store on relaunch");
    else if (const std::string d = difference(*stored_, *left_); !d.empty()) fail("on relaunch, in the store " + d);
  }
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
  note("relaunched, platform seed " + std::to_string(platform_seed_) +
       (stored_ ? ", the store holds a board" : ", the store holds no board"));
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
  left_.reset();
  launch();
  note("new player in " + data_dir_ + ", platform seed " + std::to_string(platform_seed_));
}

bool Soak::wait(long n) {
  for (long i = 0; i < n; ++i) {
    if (broken_) return false;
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
  if (on_home()) return kHome;
  const GCtr* g = GCtr::ins;
  if (g && (active(g->effMagicA) || active(g->effMagicB))) return kMagic;
  if (GCtr::lockClickBlock && GCtr::blockA && GCtr::blockB) return kRemoval;
  if (GCtr::lockClickBlock) return kGravity;
  // The level-start check runs 0.1 s after the deal.
  if (deal_pending_ || now_ - level_start_ <= kLevelStartFrames) return kLevelStart;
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
      // A window that lost focus keeps drawing; a hidden page gets no frames. A deal among them is checked
      // at its frame, before the level's start-up changes the board.
      for (long i = between(0, 1) * between(1, 30); i > 0; --i, ++now_) {
        app_->frame(kFrame);
        check_deal();
      }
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
  if (platform_->videos().showing()) {
    watch_video();
    return;
  }
  if (!PCtr::shown_popups().empty()) {
    answer_popup();
    return;
  }
  answering_.clear();
  if (on_home()) {
    home();
    return;
  }
  if (deal_pending_) {
    await_deal();
    return;
  }
  if (!app_->accepts_taps()) {
    wait(1);
    return;
  }
  play();
}

// The home screen: play, as a player does, a moment after it has come up.
void Soak::home() {
  if (players_done()) {
    note("every level played");
    new_player();
    return;
  }
  if (!app_->button_takes_press("home.play")) {
    wait(1);
    return;
  }
  if (!wait(between(1, 30))) return;
  if (!on_home() || !PCtr::shown_popups().empty() || !app_->button_takes_press("home.play")) return;
  note(stored_ || left_ ? "presses play: resumes the level" : "presses play");
  if (!press("home.play")) return;
  ++n_.plays;
  if (on_home()) {
    // The gift box is still filling: the button does nothing yet, and the bot presses it again.
    wait(between(1, 10));
    return;
  }
  deal_pending_ = true;
  deal_pressed_at_ = now_;
  check_deal();  // most levels are dealt within the press
  if (deal_pending_) await_deal();
}

// A level break defers the deal to a later frame; the bot waits for it frame by frame, so that the deal is
// checked before the level's own start-up changes the board.
void Soak::await_deal() {
  while (deal_pending_) {
    if (now_ - deal_pressed_at_ > kDealFrames) {
      fail("a level was started " + std::to_string((now_ - deal_pressed_at_) / kFps) +
           " s ago and none has been dealt");
      return;
    }
    if (!wait(1)) return;
    check_deal();
    if (!PCtr::shown_popups().empty() || on_home()) return;
  }
}

// A rewarded video on screen holds the game still: the level's clock does not move until it closes. The bot
// watches it to the end or closes it early; pauses and kills still come at random meanwhile.
void Soak::watch_video() {
  GCtr* g = GCtr::ins;
  const std::string before = g && g->txTime ? g->txTime->text : std::string();
  ++n_.videos;
  note("watches a video");
  if (!wait(between(5, 300))) return;
  if (!platform_->videos().showing()) return;  // a relaunch ended it
  if (g && g->txTime && g->txTime->text != before)
    fail("the level's clock went from " + before + " to " + g->txTime->text + " while a video was on screen");
  const bool reward = chance(kVideoRewardChance);
  const bool revive = popup_up("Reviva");
  note(reward ? "the video ends with its reward" : "closes the video early");
  platform_->videos().finish(reward);
  if (reward && revive) ++n_.revives;
  wait(1);
}

// The main button of the popup on top, a moment after it has come up.
void Soak::answer_popup() {
  const std::vector<std::string> up = PCtr::shown_popups();
  // The popup on top is the one whose buttons take presses: the others are covered, and one on its way out
  // takes none. Several can be up at once (the pause rule opens settings over any).
  static const std::pair<const char*, const char*> main_button[] = {
      {"Confirm", "confirm.no"}, {"Settings", "settings.resume"}, {"Claim", "claim.claim"},
      {"Reviva", "revive.no"},   {"GameOver", "gameover.again"},  {"Completed", "completed.next"}};
  std::string top;
  for (const auto& [name, button] : main_button)
    if (popup_up(name) && !hiding(name) && app_->button_takes_press(button)) {
      top = name;
      break;
    }
  if (top.empty()) {
    for (const auto& p : up) {
      bool known = false;
      for (const auto& [name, button] : main_button) known = known || p == name;
      if (!known) fail("a popup the bot cannot answer: " + p);
    }
    // Still opening, or on its way out: the popup check tells one that never takes a press.
    wait(2);
    return;
  }
  if (top != answering_) {
    answering_ = top;
    press_at_ = now_ + between(2, 30);
    if (top == "Completed") answer_ = "completed.next";
    else if (top == "GameOver") answer_ = "gameover.again";
    else if (top == "Claim") answer_ = "claim.claim";
    else if (top == "Confirm") answer_ = "confirm.no";
    else if (top == "Reviva") {
      answer_ = app_->button_takes_press("revive.ad") && chance(kWatchReviveChance) ? "revive.ad" : "revive.no";
      if (answer_ == "revive.no" && chance(kLetReviveRunChance)) {
        press_at_ = -1;
        note("lets the revive offer run out");
      }
    } else {
      // The level stays as it is while a deal is on its way: the bot leaves only a dealt level.
      const double roll = std::uniform_real_distribution<double>(0, 1)(rng_);
      answer_ = roll < kGoHomeChance && !deal_pending_                      ? "settings.home"
                : roll < kGoHomeChance + kPlayAgainChance && !deal_pending_ ? "settings.again"
                                                                            : "settings.resume";
    }
  }
  if (press_at_ < 0 || now_ < press_at_) {
    wait(press_at_ < 0 ? 10 : std::min(10L, press_at_ - now_));
    return;
  }
  // Its hide takes 0.2 s; one still up a second later (or up again: a pause reopens settings) is pressed
  // again, as a player would.
  press_at_ = now_ + kFps;
  if (!app_->button_takes_press(answer_)) {
    wait(5);
    return;
  }
  std::optional<Snapshot> before;
  if (answer_ == "settings.home") before = model_board("the board left through the home button");
  note("presses " + answer_);
  if (!press(answer_)) return;
  if ((answer_ == "completed.next" || answer_ == "settings.home") && !on_home()) {
    fail(answer_ + " did not bring the home screen up");
  } else if (answer_ == "completed.next") {
    level_start_ = now_;
  } else if (answer_ == "gameover.again" || answer_ == "settings.again") {
    // The level is dealt afresh after a level break of no length.
    level_start_ = deal_pressed_at_ = now_;
    deal_pending_ = true;
    stored_.reset();
    left_.reset();
  } else if (answer_ == "settings.home" && DT::SAVEALL) {
    // The level ended under the settings popup (its result popup opened beneath it): nothing to resume.
    note("the level had ended under the settings popup");
  } else if (answer_ == "settings.home") {
    ++n_.home_leaves;
    left_ = before;
    // The button records the board as it leaves it.
    stored_ = stored_board("the saved board");
    if (!stored_) fail("the home button left the level and the store holds no board to resume");
    else if (const std::string d = difference(*stored_, *left_); !d.empty())
      fail("the home button saved a board where " + d);
  }
  // The home screen is looked at from the frame it opens.
  check_home();
  wait(between(1, 4));
}

// A press on a named button, as a finger there would make.
bool Soak::press(const std::string& button) {
  switch (app_->press_button(button)) {
    case pairfall::PressResult::Pressed: return true;
    case pairfall::PressResult::Unknown: fail("the game has no button called " + button); return false;
    case pairfall::PressResult::NotOnScreen: break;
  }
  return false;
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
  if (roll < kWrongPairChance + kItemChance + kSettingsChance) {
    note("presses settings");
    if (press("settings")) wait(between(1, 4));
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

// The item buttons; true when the item was paid for (with a count or with gold).
bool Soak::use_item(int k) {
  static const char* const names[] = {"hint", "magic", "shuffle"};
  std::int32_t& count = k == 0 ? DT::ITEM_HINT : k == 1 ? DT::ITEM_MAGIC : DT::ITEM_SHUFFLE;
  const std::int32_t count_before = count;
  const std::int64_t gold_before = DT::GOLD;
  note(std::string("item ") + names[k]);
  if (!press(std::string("item.") + names[k])) return false;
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

// Whether a log line of this launch not looked at yet holds part; the lines up to the last are then seen.
bool Soak::new_log_line(const std::string& part) {
  const auto& lines = platform_->log().lines;
  bool found = false;
  for (; log_seen_ < lines.size(); ++log_seen_)
    if (lines[log_seen_].find(part) != std::string::npos) found = true;
  return found;
}

// The level is dealt: the wait screen the play button put up is gone.
bool Soak::dealt() const {
  const GCtr* g = GCtr::ins;
  return !on_home() && g && !active(g->screenWait) && app_->board_size().w > 0;
}

// A level play or again started: a board the store or the home button kept comes back as it was.
void Soak::check_deal() {
  if (!deal_pending_ || !dealt()) return;
  deal_pending_ = false;
  level_start_ = last_way_on_ = now_;
  level_clock_ = 0;
  const std::optional<Snapshot> stored = std::move(stored_), left = std::move(left_);
  stored_.reset();
  left_.reset();
  if (new_log_line("saved board cannot be resumed")) {
    ++n_.dropped_boards;
    if (left) fail("the board left through the home button was not resumed: the game could not use it");
    note("the saved board was dealt fresh");
    return;
  }
  if (!stored && !left) return;
  const Snapshot got = shown_board(*app_, "");
  for (const std::optional<Snapshot>* want : {&stored, &left})
    if (*want)
      if (const std::string d = difference(got, **want); !d.empty()) fail("the resumed level: " + d);
  ++n_.resumed_boards;
  if (left) ++n_.home_resumes;
  note(left ? "the board left through the home button is back as it was" : "the saved board is back as it was");
}

// The home screen is no place for a level: none of its popups stays over it and its clock stands still.
void Soak::check_home() {
  if (!on_home()) {
    home_since_ = -1;
    return;
  }
  const GCtr* g = GCtr::ins;
  const bool has_clock = g && g->_TimePlay && g->_TimePlay->size() >= 2;
  const std::int32_t minutes = has_clock ? (*g->_TimePlay)[0] : 0, seconds = has_clock ? (*g->_TimePlay)[1] : 0;
  const Snapshot board = model_board("the board as the home screen opened over it");
  if (home_since_ < 0) {
    home_since_ = now_;
    home_minutes_ = minutes;
    home_seconds_ = seconds;
    home_board_ = board;
    // The home screen's own play button starts the next deal; one left pending is gone with it.
    deal_pending_ = false;
  }
  for (const std::string& p : PCtr::shown_popups())
    if (level_popup(p) && (!hiding(p) || now_ - home_since_ > kHomeSettleFrames))
      fail("the " + p + " popup of a level is " + (hiding(p) ? "still hiding" : "up") + " over the home screen");
  if (g && g->tPlay.running()) fail("the level's clock runs behind the home screen");
  if (minutes != home_minutes_ || seconds != home_seconds_)
    fail("the level's clock went from " + clock_text(home_minutes_, home_seconds_) + " to " +
         clock_text(minutes, seconds) + " behind the home screen");
  // A level's removal or gravity going on behind the home screen would change the board it saved.
  if (const std::string d = difference(board, home_board_); !d.empty())
    fail("the level's board changed behind the home screen: " + d);
  if (g && active(g->boxBlock) && now_ - home_since_ > kHomeSettleFrames)
    fail("the board is still up behind the home screen " + std::to_string((now_ - home_since_) / kFps) +
         " s after it opened");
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

  check_deal();
  check_home();

  const std::vector<std::string> up = PCtr::shown_popups();
  if (up != popups_) {
    popups_ = up;
    popups_since_ = now_;
  } else if (!up.empty() && now_ - popups_since_ > kPopupFrames) {
    fail("the popups stayed up " + std::to_string((now_ - popups_since_) / kFps) + " s with the bot answering them");
  }

  // A way on: a popup to answer, a board that takes taps with a pair that joins or a clock that runs (the
  // level then ends when it runs out), a home screen whose play button takes presses, or the end of the
  // levels.
  const GCtr* g = GCtr::ins;
  const bool home = on_home();
  const bool board_up = g && app_->board_size().w > 0 && active(g->boxBlock);
  const bool way_on = !up.empty() || players_done() || (home && app_->button_takes_press("home.play")) ||
                      (!home && app_->accepts_taps() && (g->timeGo || board::any_move(GCtr::model)));
  if (way_on) last_way_on_ = now_;
  else if (now_ - last_way_on_ > kWayOnFrames)
    fail(std::string("no way on for ") + std::to_string((now_ - last_way_on_) / kFps) + " s: no popup, and " +
         (home                   ? "the home screen's play button takes no presses"
          : app_->accepts_taps() ? "the board has no pair that joins and its clock stopped"
                                 : "the board takes no taps"));

  // A cleared board opens the completed popup; a board on screen never sits empty without a popup. Time
  // under another popup does not count: settings stops game time, and the magic item's bolts with it. The
  // count starts at the first check that sees the board cleared, at most one step (half a second) late.
  if (board_up && !home && GCtr::model.cleared() && !completed) {
    if (cleared_for_ < 0) cleared_for_ = 0;
    else if (up.empty()) cleared_for_ += now_ - checked_at_;
    if (cleared_for_ > kWinFrames) fail("a cleared board without the completed popup for 1 s");
  } else {
    cleared_for_ = -1;
  }
  bool any_drawn = false;
  for (eng::Object* o : GCtr::totalBlock)
    if (const SQR* q = GCtr::sqr(o); q && q->shown()) any_drawn = true;
  if (board_up && !home && !any_drawn && up.empty()) {
    if (empty_since_ < 0) empty_since_ = now_;
    else if (now_ - empty_since_ > kWinFrames) fail("a board on screen with no tile drawn and no popup for 1 s");
  } else {
    empty_since_ = -1;
  }

  // Each level ends by its clock at the latest; the home screen and the result popups hold it.
  if (board_up && !home && g->_TimePlay && g->_TimePlay->size() >= 2) {
    const long left = static_cast<long>((*g->_TimePlay)[0]) * 60 + (*g->_TimePlay)[1];
    level_clock_ = std::max(level_clock_, left);
  }
  if (completed || revive || popup_up("GameOver") || home) level_start_ = now_;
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
  if (broken_) return;  // what follows from a violation before the relaunch is no news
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
  std::string kept = data_dir_;
  if (options_.keep_going) {
    // The player plays on in this folder: a copy keeps it as the violation left it.
    kept = root_ + "/violation-" + std::to_string(n_.violations);
    std::error_code ec;
    std::filesystem::remove_all(kept, ec);
    std::filesystem::copy(data_dir_, kept, std::filesystem::copy_options::recursive, ec);
  }
  std::printf("  the data folder is kept: %s\n", kept.c_str());
  print_counts(stdout);
  std::fflush(stdout);
  in_a_row_ = n_.played == played_at_violation_ ? in_a_row_ + 1 : 1;
  played_at_violation_ = n_.played;
  violations_.push_back("player " + std::to_string(n_.players) + ", level " + std::to_string(DT::LEVEL + 1) +
                        ", step " + std::to_string(step_) + ": " + what);
  // As a killed process: the app's teardown is no part of what was found.
  if (!options_.keep_going) std::_Exit(1);
  broken_ = true;
}

// After a violation, with --keep-going: the game is killed and relaunched from what it saved, and the bot
// plays on from the home screen. Expectations from before are dropped: the violation may have spoilt them.
void Soak::recover() {
  broken_ = false;
  left_.reset();
  level_ = -1;
  kill();
  launch();
  note("relaunched after the violation, platform seed " + std::to_string(platform_seed_));
  std::printf("the run goes on: relaunched after violation %ld\n\n", n_.violations);
  std::fflush(stdout);
}

double Soak::minutes() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count() / 60;
}

void Soak::print_counts(std::FILE* out) const {
  const double m = minutes();
  std::fprintf(out,
               "levels played %ld in %.1f min (%.0f a minute), won %ld, lost %ld, relaunches %ld (killed after a "
               "pause %ld, without %ld), pauses %ld, plays %ld, left for home %ld (resumed %ld), removals %ld, "
               "shuffles %ld, items used %ld, videos %ld (revives %ld), violations %ld\n",
               n_.played, m, static_cast<double>(n_.played) / std::max(m, 1e-9), n_.won, n_.lost,
               n_.kills_paused + n_.kills, n_.kills_paused, n_.kills, n_.pauses, n_.plays, n_.home_leaves,
               n_.home_resumes, n_.removals, n_.shuffles, n_.items, n_.videos, n_.revives, n_.violations);
}

int Soak::run() {
  if (options_.data.empty()) {
    root_ = own_root();
    own_root_ = true;
  } else {
    root_ = options_.data;
  }
  std::filesystem::create_directories(root_);
  started_ = std::chrono::steady_clock::now();
  const long warm_up = std::min(300L, options_.levels / 4);
  long rss_start = -1, next_progress = kProgressEvery;
  new_player();
  while (n_.played < options_.levels && n_.violations < kMaxViolations && in_a_row_ < kMaxViolationsInARow) {
    step();
    if (!broken_) check();
    if (broken_) {
      recover();
      continue;
    }
    if (rss_start < 0 && n_.played >= warm_up) rss_start = resident_bytes();
    if (n_.played >= next_progress) {
      next_progress += kProgressEvery;
      std::printf("progress: %ld levels in %.1f min (%.0f a minute)\n", n_.played, minutes(),
                  static_cast<double>(n_.played) / std::max(minutes(), 1e-9));
      std::fflush(stdout);
    }
  }
  const long rss_end = resident_bytes();
  const double wall = minutes();
  drop_app();
  if (own_root_ && violations_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::printf(
      "seed %llu: %ld steps, %ld frames (%.0f s of game), %.1f s wall, %ld players, %ld levels lost on time "
      "(the others to a bomb), %ld resumed boards (%ld after the home button, %ld dropped as unplayable), %ld "
      "auto shuffles\n",
      static_cast<unsigned long long>(options_.seed), step_, now_, static_cast<double>(now_) / kFps, wall * 60,
      n_.players, n_.lost_on_time, n_.resumed_boards, n_.home_resumes, n_.dropped_boards, n_.auto_shuffles);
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
  if (!violations_.empty()) {
    std::printf("%zu violations%s (data folders in %s):\n", violations_.size(),
                n_.violations >= kMaxViolations || in_a_row_ >= kMaxViolationsInARow ? ", the run stopped there" : "",
                root_.c_str());
    for (const std::string& v : violations_) std::printf("  %s\n", v.c_str());
  }
  print_counts(stdout);
  return n_.violations == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: pairfall-soak [--levels N] [--seed S] [--data DIR] [--tables DIR] [--keep-going] [--help]\n";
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
