// Command interpreter of pairfall-sim.
#include "app/sim/driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "core/level_table.h"
#include "platform/json.h"
#include "state/languages.h"

// Reads text commands one line at a time and plays the game with them on a headless platform,
// writing replies to one stream and the game's log to another. run_line splits a line, picks the
// branch for its first word, checks the arguments, and then calls the app or changes the platform
// under it. Nearly every command needs a launch first, which need_app checks; launch builds a new
// platform and then a new app on it. Game time moves only through frames of a fixed length, so a
// script advances it explicitly. Log lines are passed on after each command, behind its reply.
const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace sim {

namespace {
constexpr double kFrame = 1.0 / 60.0;
// At 60 frames a second this is ten seconds of game time, after which launch stops waiting for the
// app to settle.
constexpr long kLaunchFrameLimit = 600;

// Splits at runs of white space and knows no quoting, so a file name or a player's name with a
// space in it becomes two words. A blank line gives an empty list.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// A plain decimal number: an optional sign, digits and an optional fraction. No exponent, hex, inf or nan,
// and at most kMaxDecimal in size, so that every value taken is one the game can use as it is.
constexpr double kMaxDecimal = 1e7;
// An empty string is fine here: s[0] then reads as the terminator, no digit is counted and the
// result is false. "-.5" passes with one digit and gives -0.5; "1.2.3" stops at the second point.
// out is written before the size test, so it counts only when the result is true.
bool parse_decimal(const std::string& s, double& out) {
  std::size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') ++digits;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  if (digits == 0) return false;
  out = std::strtod(s.c_str(), nullptr);
  return std::fabs(out) <= kMaxDecimal;
}

// A command word as it may be shown back: control bytes written as \xHH.
std::string printable(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    // char may be signed; without the cast, bytes from 0x80 up would compare as below 0x20 and
    // UTF-8 text would come out escaped. The escape byte 0x1b becomes the four characters \x1b.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A whole number from lo to hi; every one the driver takes is inside the plain decimals' bound.
bool parse_long(const std::string& s, long lo, long hi, long& out) {
  // out is left alone on failure, so a caller's starting value survives. Both lo and hi are
  // accepted.
  auto v = table::parse_int(s);
  if (!v || *v < lo || *v > hi) return false;
  out = *v;
  return true;
}
constexpr long kMaxWhole = static_cast<long>(kMaxDecimal);
// The highest level index a save holds (a larger one is held to it on load): far past any table.
constexpr long kMaxLevelIndex = 1000000;

// Digits only, no sign, below limit; false on anything else, overflow included.
bool parse_unsigned(const std::string& s, unsigned long long limit, unsigned long long& out) {
  if (s.empty()) return false;
  unsigned long long v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<unsigned long long>(c - '0');
    // Tests before multiplying, so v never overflows, and limit itself is still accepted. With
    // limit 100 and v 10, a next digit 0 compares 10 with 100 / 10 = 10 and gives 100; a next
    // digit 1 compares 10 with 99 / 10 = 9 and is refused. limit must be at least 9, or limit - d
    // would wrap.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}
}  // namespace

// Nothing is started here; the options are kept so that each launch can build from them. The two
// streams are held by reference and must outlive the driver.
Driver::Driver(eng::headless::Options options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

// The app was built on the platform's interface, so it is released first instead of leaving the
// order to the member declarations.
Driver::~Driver() {
  app_.reset();
  platform_.reset();
}

// Fills o and, apart from it, the script's path. The first bad word ends the walk with a message
// in error, and values stored before it stay in place.
bool Driver::parse_options(int argc, char** argv, eng::headless::Options& o, std::string& script, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next word as the option's value and moves i onto it, so the loop goes on behind
    // it. At the end of the list it sets the message itself, and callers just return false.
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--data") {
      if (!value(o.data_dir)) return false;
    } else if (a == "--seed") {
      if (!value(v)) return false;
      unsigned long long s = 0;
      if (!parse_unsigned(v, std::numeric_limits<std::uint64_t>::max(), s)) {
        error = "--seed needs a whole number from 0 to 18446744073709551615";
        return false;
      }
      o.seed = s;
    } else if (a == "--screen") {
      if (!value(v)) return false;
      const std::size_t x = v.find('x');
      unsigned long long w = 0, h = 0;
      // The npos test has to come first, because the substr calls rely on a real position. "1080x"
      // fails since the part after the x is empty. Zero is tested separately, as parse_unsigned
      // accepts it.
      if (x == std::string::npos || !parse_unsigned(v.substr(0, x), kMaxScreenSide, w) ||
          !parse_unsigned(v.substr(x + 1), kMaxScreenSide, h) || w == 0 || h == 0) {
        error = "--screen needs WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxScreenSide);
        return false;
      }
      o.screen_width = static_cast<int>(w);
      o.screen_height = static_cast<int>(h);
    } else if (a == "--language") {
      if (!value(v)) return false;
      // An unknown language is not an error: the typed word is used as it stands. A known one is
      // stored under the table's own name.
      const int known = lang::find(v);
      o.language = known >= 0 ? lang::of(known).name : v;
      o.languages = {v};
      o.language_chosen = true;
    } else if (a == "--online") {
      if (!value(v)) return false;
      if (v != "yes" && v != "no") {
        error = "--online needs yes or no";
        return false;
      }
      o.online = v == "yes";
    } else if (a == "--tables") {
      if (!value(o.tables_dir)) return false;
    } else if (a == "--script") {
      if (!value(script)) return false;
    } else if (a == "--log") {
      o.echo_log = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

// Errors go to the reply stream, not the log stream, so they stay in order with the other replies.
// Only cmd is escaped here; a caller that puts script text into what passes it through printable
// first.
void Driver::error(const std::string& cmd, const std::string& what) {
  out_ << "error: " << printable(cmd) << ": " << what << std::endl;
}

// log_seen_ counts the lines already passed on, so each call writes just those added since the
// last one. Before the first launch there is no platform and nothing to write.
void Driver::flush_log() {
  if (!platform_) return;
  auto& lines = platform_->log().lines;
  for (; log_seen_ < lines.size(); ++log_seen_) err_ << "log: " << lines[log_seen_] << std::endl;
}

// Reports the missing app itself, so a branch can chain it with && before touching app_ or
// platform_.
bool Driver::need_app(const std::string& cmd) {
  if (app_) return true;
  error(cmd, "the app is not launched (use launch)");
  return false;
}

// Uses app_ without a check, so need_app must have passed. A count of 0 runs nothing.
void Driver::frames(long n) {
  for (long i = 0; i < n; ++i) app_->frame(kFrame);
}

std::string Driver::notifications_json() const {
  const auto& n = platform_->notifications();
  // The clock is read once, so all entries are measured from the same moment. A notice due 90
  // seconds from now shows inSeconds 90; one without a fire time shows -1.
  const std::time_t now = platform_->device().now();
  std::ostringstream o;
  o << "[";
  for (std::size_t i = 0; i < n.pending.size(); ++i) {
    const eng::Notification& x = n.pending[i].first;
    o << (i ? "," : "") << "{\"id\":" << x.id << ",\"channel\":" << eng::json::quote(n.pending[i].second)
      << ",\"title\":" << eng::json::quote(x.title) << ",\"body\":" << eng::json::quote(x.body)
      << ",\"inSeconds\":" << (x.has_fire_time ? static_cast<long long>(x.fire_time - now) : -1) << "}";
  }
  o << "]";
  return o.str();
}

void Driver::screenshot(const std::string& copy_to) {
  const std::string name = app_->screenshot();
  if (name.empty()) {
    error("screenshot", "the game scene is not up");
    return;
  }
  const std::string path = platform_->storage().data_path() + "/" + name;
  // The app names the file before it is known to exist, so up to ten frames are run until it
  // appears. Those frames are real game time: a script's later steps start that much further on.
  for (int i = 0; i < 10 && !platform_->storage().exists(path); ++i) app_->frame(kFrame);
  if (!platform_->storage().exists(path)) {
    error("screenshot", "the capture was not saved");
    return;
  }
  if (!copy_to.empty()) {
    // The capture stays in the data folder and its bytes are copied to the wanted path. A failed
    // read and a failed write give the same error.
    const auto bytes = platform_->storage().read(path);
    if (!bytes || !platform_->storage().write_atomic(copy_to, *bytes)) {
      error("screenshot", "cannot write " + printable(copy_to));
      return;
    }
  }
  out_ << "screenshot: " << (copy_to.empty() ? path : copy_to) << std::endl;
}

void Driver::launch() {
  // The old app goes before its platform is replaced on the next line, since it was built on that
  // platform. A second launch therefore starts from a new platform with the same options.
  app_.reset();
  platform_ = std::make_unique<eng::headless::HeadlessPlatform>(options_, pairfall_shipped_assets());
  platform_->log().echo = false;  // the driver prints the log itself, in order with its output
  // The new platform has its own log, so counting starts again; with the old count its first lines
  // would be skipped.
  log_seen_ = 0;
  app_ = std::make_unique<pairfall::GameApp>(platform_->platform(), options_.screen_width, options_.screen_height);
  app_->launch();
  // Until the home screen waits for the player, then one more frame so that the scene's start-up has run.
  for (long i = 0; i < kLaunchFrameLimit && !app_->settled(); ++i) app_->frame(kFrame);
  app_->frame(kFrame);
}

// The result is true after an error too, so a bad command does not by itself tell the caller to
// stop.
bool Driver::run_line(const std::string& raw) {
  std::string line = raw;
  // The rest of the line is dropped from the first # on, even inside a word: "press a#b" is read
  // as "press a".
  if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  const auto w = words(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  // Leaves out the command word, so the arguments are w[1] to w[argc]. Each branch compares argc
  // before it indexes w.
  const std::size_t argc = w.size() - 1;
  auto args_error = [&](const char* usage) { error(cmd, std::string("usage: ") + usage); };

  if (cmd == "launch") {
    if (argc != 0) args_error("launch");
    else launch();
  } else if (cmd == "advance") {
    double s = 0;
    // The ceiling of 36000 seconds is ten hours, or 2,160,000 frames. Rounding goes to the nearest
    // frame: 0.01 s is 0.6 of a frame and runs one, while 0.005 s is 0.3 and runs none.
    if (argc != 1 || !parse_decimal(w[1], s) || s < 0 || s > 36000) args_error("advance SECONDS");
    else if (need_app(cmd)) frames(std::lround(s * 60.0));
  } else if (cmd == "frames") {
    long n = 0;
    // The same ten-hour ceiling as advance.
    if (argc != 1 || !parse_long(w[1], 0, 36000L * 60, n)) args_error("frames N");
    else if (need_app(cmd)) frames(n);
  } else if (cmd == "tap") {
    long c = 0, r = 0;
    // Negative cells are let through on purpose of the reply: the app answers that they lie
    // outside the board, and the error can then give the board's size. The bound keeps the casts
    // to int in range.
    if (argc != 2 || !parse_long(w[1], -kMaxWhole, kMaxWhole, c) || !parse_long(w[2], -kMaxWhole, kMaxWhole, r))
      args_error("tap COLUMN ROW");
    else if (need_app(cmd)) {
      switch (app_->tap_cell(static_cast<int>(c), static_cast<int>(r))) {
        case pairfall::TapResult::Pressed: break;
        case pairfall::TapResult::NoBoard: error(cmd, "no board"); break;
        case pairfall::TapResult::OutsideBoard: {
          const pairfall::BoardSize b = app_->board_size();
          error(cmd, "cell outside the " + std::to_string(b.w) + "x" + std::to_string(b.h) + " board");
          break;
        }
      }
    }
  } else if (cmd == "press" && argc == 1) {
    // A single argument is taken as a button's name, even if it is a number. This branch must
    // stand before the general press branch, which would answer it with the usage text.
    if (need_app(cmd)) {
      switch (app_->press_button(w[1])) {
        case pairfall::PressResult::Pressed: break;
        case pairfall::PressResult::Unknown: error(cmd, "no button is called '" + printable(w[1]) + "'"); break;
        case pairfall::PressResult::NotOnScreen: error(cmd, printable(w[1]) + " is not on the screen"); break;
      }
    }
  } else if (cmd == "press") {
    double x = 0, y = 0;
    if (argc != 2 || !parse_decimal(w[1], x) || !parse_decimal(w[2], y)) args_error("press NAME | press X Y");
    else if (need_app(cmd)) app_->press(static_cast<float>(x), static_cast<float>(y));
  } else if (cmd == "scroll") {
    double x = 0, y = 0, dy = 0;
    // need_app comes first in the && chain, so without an app scroll is not called and the
    // "nothing scrolls" message is not added to its error.
    if (argc != 3 || !parse_decimal(w[1], x) || !parse_decimal(w[2], y) || !parse_decimal(w[3], dy))
      args_error("scroll X Y DY");
    else if (need_app(cmd) && !app_->scroll(static_cast<float>(x), static_cast<float>(y), static_cast<float>(dy)))
      error(cmd, "nothing scrolls there now");
  } else if (cmd == "key") {
    // Keyboard play through the game's one input layer, as the front ends' keys reach it.
    if (argc != 1) args_error("key NAME");
    else if (need_app(cmd) && !app_->key(w[1])) error(cmd, "the game takes no key '" + printable(w[1]) + "' now");
  } else if (cmd == "video") {
    if (argc != 1 || (w[1] != "reward" && w[1] != "skip")) args_error("video reward|skip");
    else if (need_app(cmd) && !platform_->videos().finish(w[1] == "reward")) error(cmd, "no video is showing");
  } else if (cmd == "login") {
    // The name and the mail are one word each. For cancel they are passed as empty strings,
    // because w has no entries 2 and 3 then.
    if (!((argc == 3 && w[1] == "ok") || (argc == 1 && w[1] == "cancel")))
      args_error("login ok NAME MAIL | login cancel");
    else if (need_app(cmd) && !platform_->login().finish(w[1] == "ok", argc == 3 ? w[2] : "", argc == 3 ? w[3] : ""))
      error(cmd, "no login is waiting");
  } else if (cmd == "open") {
    long mode = 0;
    // The mode is parsed only for confirm; rating and stage pass the starting 0. "open confirm 3"
    // leaves confirm false, also fails the one-word test, and so ends in the usage text.
    const bool confirm = argc == 2 && w[1] == "confirm" && parse_long(w[2], 0, 2, mode);
    if (!confirm && !(argc == 1 && (w[1] == "rating" || w[1] == "stage")))
      args_error("open confirm 0|1|2 | open rating | open stage");
    else if (need_app(cmd) && !app_->open_popup(w[1], static_cast<int>(mode))) error(cmd, "the game scene is not up");
  } else if (cmd == "notifications") {
    if (argc != 0) args_error("notifications");
    else if (need_app(cmd)) out_ << notifications_json() << std::endl;
  } else if (cmd == "screenshot") {
    if (argc > 1) args_error("screenshot [FILE]");
    else if (need_app(cmd)) screenshot(argc == 1 ? w[1] : "");
  } else if (cmd == "online") {
    // Changes the running platform's device only. options_ is not touched, so the next launch
    // builds from the original settings.
    if (argc != 1 || (w[1] != "yes" && w[1] != "no")) args_error("online yes|no");
    else if (need_app(cmd)) platform_->device().reachable = w[1] == "yes";
  } else if (cmd == "start-level") {
    if (argc != 0) args_error("start-level");
    else if (need_app(cmd) && !app_->start_level())
      error(cmd, "level " + std::to_string(app_->level_index()) + " cannot be started");
  } else if (cmd == "goto") {
    long n = 0;
    if (argc != 1 || !parse_long(w[1], 0, kMaxLevelIndex, n)) args_error("goto LEVEL_INDEX (0 to 1000000)");
    else if (need_app(cmd)) app_->goto_level(static_cast<std::int32_t>(n));
  } else if (cmd == "set") {
    // The store's gold and item counts, for scripts that need a wallet.
    int item = -1;
    const std::vector<std::string> items = pairfall::GameApp::item_names();
    // The position in item_names is the number handed to set_item, so that list's order matters.
    // item stays -1 for gold, and also for an unknown item, which the next test then refuses. "set
    // item magic 3" finds the index of magic and takes its count from the last word.
    for (std::size_t k = 0; k < items.size(); ++k)
      if (argc == 3 && w[1] == "item" && w[2] == items[k]) item = static_cast<int>(k);
    long n = 0;
    if (!((argc == 2 && w[1] == "gold") || item >= 0) || !parse_long(w.back(), 0, kMaxWhole, n))
      args_error("set gold N | set item hint|magic|shuffle N");
    else if (need_app(cmd) && item < 0) app_->set_gold(n);
    else if (need_app(cmd)) app_->set_item(item, static_cast<std::int32_t>(n));
  } else if (cmd == "pause" || cmd == "resume") {
    if (argc != 0) args_error(cmd.c_str());
    else if (need_app(cmd)) app_->set_paused(cmd == "pause");
  } else if (cmd == "quit" && argc != 0) {
    // quit with extra words is refused and the run goes on. This branch has to come before the one
    // that exits.
    args_error("quit");
  } else if (cmd == "quit") {
    // _Exit does not unwind and need not flush streams, so waiting log lines and buffered output
    // are pushed out by hand first; otherwise the last replies could be lost.
    flush_log();
    out_.flush();
    std::cout.flush();
    std::cerr.flush();
    // As if killed: no destructor, no save.
    std::_Exit(0);
  } else if (cmd == "state") {
    if (argc != 0) args_error("state");
    else if (need_app(cmd)) {
      // The effects are taken before the state is written and lent to state_json by address, so
      // sounds has to live until that call returns.
      const auto sounds = platform_->audio().take_effects();
      out_ << app_->state_json(&sounds) << std::endl;
    }
  } else {
    error(cmd, "unknown command");
  }
  // Runs after the branch has written its reply, and after a failed command as well, so log lines
  // stand behind the command that caused them.
  flush_log();
  return true;
}

}  // namespace sim
