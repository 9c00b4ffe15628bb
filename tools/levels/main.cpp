// pairfall-levels: the level designer's tool on the pure board model. check (the rows the game would refuse,
// and warnings), deal (the board a seed gives), solve (an exact search over seeded deals), play (a good
// player's bot), economy (the whole table in order with gold and items carried over) and report (all three,
// written as JSON lines, CSV and a plot).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/levels/economy.h"
#include "tools/levels/plot_font.h"
#include "tools/levels/model.h"
#include "tools/levels/parallel.h"
#include "tools/levels/report.h"
#include "tools/levels/solver.h"

namespace {

using namespace levels;

// Command-line front end that measures a level table and reports on it. main picks a command by
// its first word; check and deal read the tables themselves, while solve, play, economy and report
// first fill a Job through open_job, which parses options, reads the tables and selects the rows.
// The run functions then store their results in those rows or in a Campaigns, and the JSON, CSV
// and plot are written from there. Measured data goes to standard output or the --json file, and
// progress, failures and targets go to standard error. Exit code 0 is success, 1 a failed check
// and 2 a usage or file fault.
const char* kUsage =
    "usage: pairfall-levels LEVEL.csv [ITEMS.csv]                 the same as check\n"
    "       pairfall-levels check LEVEL.csv [ITEMS.csv]           rows the game refuses; warnings\n"
    "       pairfall-levels deal LEVEL.csv [ITEMS.csv] LEVEL SEED the deal of a seed and a line that clears it\n"
    "       pairfall-levels solve LEVEL.csv ITEMS.csv [options]   share of deals clearable without items\n"
    "       pairfall-levels play LEVEL.csv ITEMS.csv [options]    both players' bots, without and with items\n"
    "       pairfall-levels economy LEVEL.csv ITEMS.csv [options] each player's campaign: the whole table, one wallet\n"
    "       pairfall-levels report LEVEL.csv ITEMS.csv [options]  solve, play and economy; CSV and plot\n"
    "options:\n"
    "  --deals N         seeded deals per row (seeds from --seed on; default 50)\n"
    "  --seed S          the first seed (default 1)\n"
    "  --levels A[-B]    only these level numbers\n"
    "  --threads N       worker threads (default: every core)\n"
    "  --nodes N         solve: node limit of one deal's search (default 1000000); past it a deal is unknown\n"
    "  --max-failures K  solve: fail (exit 1) when a row has more than K deals not shown clearable\n"
    "  --pace S          play, economy: the good player's seconds a move on an open board (default 2.0)\n"
    "  --casual-pace S   play, economy: the casual player's seconds a move on an open board (default 3.2)\n"
    "  --player P        play, economy: good, casual or both (default both)\n"
    "  --runs N          economy: players through the whole table (default 20)\n"
    "  --tries N         economy: tries at a level before the player is counted blocked (default 10)\n"
    "  --min-win W       play: only the tries with items; fail (exit 1) when the casual player wins a row below W\n"
    "  --targets         play, report: print every target of the table, met or not; fail (exit 1) on a miss\n"
    "  --json FILE       write the JSON lines to FILE instead of standard output\n"
    "  --csv FILE        write one CSV row per level\n"
    "  --png FILE        draw the plot (play, report)\n"
    "  --font FILE       the plot's TrueType font (default DejaVu Sans)\n"
    "  --help            print this\n";

// The negative defaults of max_failures and min_win mean the test is off, since the parser accepts
// only values from 0 up. The default level range, 1 to 1 << 30, is the whole range --levels
// accepts, so without the option no level number in it is filtered out.
struct Options {
  int deals = 50;
  std::uint64_t seed = 1;
  int first = 1, last = 1 << 30;
  int threads = default_threads();
  long long nodes = 1000000;
  int max_failures = -1;
  double pace = kGoodPace, casual_pace = kCasualPace;
  bool good = true, casual = true;
  double min_win = -1;
  int runs = 20, tries = 10;
  bool targets = false;
  std::string json, csv, png, font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

// Accepts a decimal number only if it uses up the whole string, so "12x" fails at the x. The empty
// string needs its own test because strtoll leaves end on the terminator there, just as after a
// good number. A value too large for long long comes back clamped to the type's limit and then
// fails the range test. On failure out keeps its old value.
bool number(const std::string& s, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Reads options from index from on, and stops at the first bad one with error set; options before
// it have already been stored in o. When an option is repeated, the last one wins.
bool parse_options(const std::vector<std::string>& a, std::size_t from, Options& o, std::string& error) {
  for (std::size_t i = from; i < a.size(); ++i) {
    const std::string& k = a[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read it as an
    // option. k still refers to the option's own name after that, which the error messages rely
    // on.
    auto value = [&](std::string& v) {
      if (i + 1 >= a.size()) {
        error = k + " needs a value";
        return false;
      }
      v = a[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    auto whole = [&](long long lo, long long hi) {
      if (!value(v)) return false;
      if (!number(v, lo, hi, n)) {
        error = k + " needs a whole number from " + std::to_string(lo);
        return false;
      }
      return true;
    };
    if (k == "--deals") {
      if (!whole(1, 100000)) return false;
      o.deals = static_cast<int>(n);
    } else if (k == "--seed") {
      if (!whole(0, (1LL << 62))) return false;
      o.seed = static_cast<std::uint64_t>(n);
    } else if (k == "--levels") {
      if (!value(v)) return false;
      // With no dash, find gives npos, so substr takes the whole text and A serves as both ends:
      // "5" means 5 to 5. The second number has A as its lower bound, which refuses "7-3"; the ||
      // makes sure a0 is read before it is used there. "-5" fails on its empty first half.
      const auto dash = v.find('-');
      long long a0 = 0, b0 = 0;
      if (!number(v.substr(0, dash), 1, 1 << 30, a0) ||
          !number(dash == std::string::npos ? v : v.substr(dash + 1), a0, 1 << 30, b0)) {
        error = "--levels needs A or A-B";
        return false;
      }
      o.first = static_cast<int>(a0);
      o.last = static_cast<int>(b0);
    } else if (k == "--threads") {
      if (!whole(1, 1024)) return false;
      o.threads = static_cast<int>(n);
    } else if (k == "--nodes") {
      if (!whole(1, 1LL << 40)) return false;
      o.nodes = n;
    } else if (k == "--max-failures") {
      if (!whole(0, 100000)) return false;
      o.max_failures = static_cast<int>(n);
    } else if (k == "--pace" || k == "--casual-pace") {
      if (!value(v)) return false;
      char* end = nullptr;
      const double p = std::strtod(v.c_str(), &end);
      // Written as a negated range so that "nan", which strtod accepts, is refused too: every
      // comparison with it is false. The test of --min-win below works the same way.
      if (v.empty() || *end || !(p > 0 && p < 60)) {
        error = k + " needs seconds above 0";
        return false;
      }
      (k == "--pace" ? o.pace : o.casual_pace) = p;
    } else if (k == "--player") {
      if (!value(v)) return false;
      if (v != "good" && v != "casual" && v != "both") {
        error = "--player needs good, casual or both";
        return false;
      }
      // Each player is switched off only by naming the other, so "both" leaves the two on.
      o.good = v != "casual";
      o.casual = v != "good";
    } else if (k == "--min-win") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.min_win = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(o.min_win >= 0 && o.min_win <= 1)) {
        error = "--min-win needs a share from 0 to 1";
        return false;
      }
    } else if (k == "--runs") {
      if (!whole(1, 100000)) return false;
      o.runs = static_cast<int>(n);
    } else if (k == "--tries") {
      if (!whole(1, 1000)) return false;
      o.tries = static_cast<int>(n);
    } else if (k == "--targets") {
      o.targets = true;
    } else if (k == "--json") {
      if (!value(o.json)) return false;
    } else if (k == "--csv") {
      if (!value(o.csv)) return false;
    } else if (k == "--png") {
      if (!value(o.png)) return false;
    } else if (k == "--font") {
      if (!value(o.font)) return false;
    } else {
      error = "unknown option " + k;
      return false;
    }
  }
  return true;
}

// ---- check ----

constexpr int kFitW = 8, kFitH = 10;        // what the camera and the panels are laid out for
constexpr double kFewPairsPerKind = 1.5;    // below it, kinds with one pair leave the board dead often
constexpr double kTightSecondsPerPair = 3;  // below it, a person cannot keep up

// Lists every fault and warning on standard output and ends with a count. Warnings never change
// the exit code: it is 0 with warnings alone, 1 with any fault, and 2 when a table cannot be read.
int check(const std::string& level_path, const std::string& items_path) {
  Tables t;
  std::string error;
  if (!read_tables(level_path, items_path, t, error)) {
    // A table that cannot be read at all is a usage fault; a malformed item table is a faulty table.
    if (error.rfind("cannot read", 0) == 0) {
      std::cerr << "pairfall-levels: " << error << "\n";
      return 2;
    }
    // The faulty item table is not among the level faults, so it is added to the count as one
    // more.
    std::cout << items_path << ": " << error << "\n";
    std::cout << t.rows << " levels, " << t.faults.size() + 1 << " faulty\n";
    return 1;
  }
  for (const auto& f : t.faults)
    std::cout << level_path << ":" << f.line << ": level " << f.level << ": " << f.what << "\n";
  int warnings = 0;
  for (const Level& l : t.levels) {
    const table::LevelRow& r = l.row;
    auto warn = [&](const std::string& what) {
      std::cout << level_path << ":" << l.line << ": level " << l.number << ": warning: " << what << "\n";
      ++warnings;
    };
    if (r.W > kFitW || r.H > kFitH)
      warn(std::to_string(r.W) + " x " + std::to_string(r.H) + " does not fit the screen (at most " +
           std::to_string(kFitW) + " x " + std::to_string(kFitH) + ")");
    const int pairs = pairs_of(r);
    const double ppk = pairs_per_kind(r);
    // For example, 24 pairs over 20 kinds is 1.2 and warns, while 30 pairs over 20 kinds is
    // exactly 1.5 and does not.
    if (ppk < kFewPairsPerKind) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%.2f pairs per picture kind: kinds of a single pair leave the board dead often",
                    ppk);
      warn(buf);
    }
    for (std::int32_t k = 0; k < r.num_bomb; ++k) {
      // The count is compared with the number of pairs, as each removal takes one pair: on 20
      // pairs a bomb set to 20 or more outlasts the board. That case is tested first, so on a
      // board of two pairs a count of 2 is reported as harmless and not as urgent.
      const std::int32_t c = r.turn_bomb[static_cast<std::size_t>(k)];
      if (c >= pairs)
        warn("bomb " + std::to_string(k + 1) + " counts " + std::to_string(c) + " on " + std::to_string(pairs) +
             " pairs: it can never go off");
      else if (c < 3)
        warn("bomb " + std::to_string(k + 1) + " counts " + std::to_string(c) +
             ": it goes off unless one of the first removals takes it");
    }
    // A board without pairs gets 0 and so draws the warning instead of a division by zero. As an
    // example, 120 seconds for 48 pairs is 2.5 a pair, under the limit of 3.
    const double spp = pairs ? static_cast<double>(clock_seconds(r.time_play)) / pairs : 0;
    if (spp < kTightSecondsPerPair) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%.1f seconds a pair: tighter than a person can play", spp);
      warn(buf);
    }
  }
  // A table without a single row counts as a fault, so an empty file cannot pass the check with
  // exit code 0.
  int faults = static_cast<int>(t.faults.size());
  if (t.rows == 0) {
    std::cout << level_path << ": no level rows after the header\n";
    ++faults;
  }
  std::cout << t.rows << " levels, " << faults << " faulty";
  if (warnings) std::cout << ", " << warnings << " warnings";
  std::cout << "\n";
  return faults ? 1 : 0;
}

// The node limit for the one search that deal makes; --nodes does not reach it, since deal takes
// no options.
constexpr long long kDealNodes = 200000;

// Prints one deal as a single JSON object: the cells in index order, then the search's verdict and
// its line of removals. Nothing goes to standard output until the tables, the level and the seed
// have all been accepted, so a failure leaves no half-written object.
int deal(const std::string& level_path, const std::string& items_path, const std::string& number_text,
         const std::string& seed_text) {
  Tables t;
  std::string error;
  if (!read_tables(level_path, items_path, t, error)) {
    std::cerr << "pairfall-levels: " << error << "\n";
    return 2;
  }
  long long n = 0, seed = 0;
  const Level* lv = nullptr;
  // Only levels that made it into t.levels can be found, and if a number occurs twice the later
  // one is taken. A number that does not parse leaves lv null, which the next test catches
  // together with a bad seed.
  if (number(number_text, 1, 1 << 30, n))
    for (const auto& l : t.levels)
      if (l.number == n) lv = &l;
  if (!lv || !number(seed_text, 0, 1LL << 62, seed)) {
    std::cerr << "pairfall-levels: deal needs a playable level number and a seed\n";
    return 2;
  }
  // The same call run_solve makes, so a seed from a row's failing list brings back that very deal
  // here. A stuck deal is printed with a default SolveResult, as no search is run on it.
  const Deal d = deal_for_seed(lv->row, static_cast<std::uint64_t>(seed));
  std::cout << "{\"level\":" << lv->number << ",\"seed\":" << seed << ",\"w\":" << d.board.W()
            << ",\"h\":" << d.board.H() << ",\"start_shuffles\":" << d.start_shuffles
            << ",\"stuck\":" << (d.stuck ? "true" : "false") << ",\"cells\":[";
  for (int i = 0; i < d.board.size(); ++i)
    std::cout << (i ? "," : "") << "{\"type\":" << d.board.type(i) << ",\"bomb\":" << d.board.bomb(i) << "}";
  // The search's answer, and the removals that clear the board as [column, row, column, row].
  const SolveResult r = d.stuck ? SolveResult{} : solve(start_game(*lv, t.items, d.board), {kDealNodes});
  std::cout << "],\"solve\":\"" << verdict_name(r.verdict) << "\",\"line\":[";
  for (std::size_t k = 0; k < r.line.size(); ++k) {
    const board::Cell a = d.board.cell(r.line[k].a), b = d.board.cell(r.line[k].b);
    std::cout << (k ? "," : "") << "[" << a.c << "," << a.r << "," << b.c << "," << b.r << "]";
  }
  std::cout << "]}\n";
  return 0;
}

// ---- the measurements ----

struct Job {
  Tables tables;
  Options o;
  std::vector<Row> rows;
  std::ostream* json = &std::cout;
  std::ofstream json_file;
};

// Prepares a Job from the command's arguments: a[0] is the command, a[1] and a[2] the tables, and
// options start at a[3]. On false the reason has already been printed, and the callers just return
// 2.
bool open_job(const std::vector<std::string>& a, Job& job) {
  std::string error;
  if (a.size() < 3 || !parse_options(a, 3, job.o, error)) {
    std::cerr << "pairfall-levels: " << (error.empty() ? "needs LEVEL.csv and ITEMS.csv" : error) << "\n" << kUsage;
    return false;
  }
  if (!read_tables(a[1], a[2], job.tables, error)) {
    std::cerr << "pairfall-levels: " << error << "\n";
    return false;
  }
  // The plot's font is checked now, not after a run of minutes.
  if (TrueType font; !job.o.png.empty() && !font.load_file(job.o.font, error)) {
    std::cerr << "pairfall-levels: cannot use the font " << job.o.font << ": " << error << "\n";
    return false;
  }
  for (const auto& f : job.tables.faults)
    std::cerr << a[1] << ":" << f.line << ": level " << f.level << " is left out: " << f.what << "\n";
  // Worked out over the full table before --levels cuts it down, so f[i] lines up with the table's
  // index and a narrowed run keeps the values of the full one.
  const auto f = firsts(job.tables.levels, job.tables.items);
  for (std::size_t i = 0; i < job.tables.levels.size(); ++i) {
    const Level& l = job.tables.levels[i];
    if (l.number < job.o.first || l.number > job.o.last) continue;
    Row r;
    r.level = &l;
    r.firsts = f[i];
    job.rows.push_back(std::move(r));
  }
  // Opened last because opening empties an existing file: a mistyped option or an unreadable table
  // leaves earlier results alone.
  if (!job.o.json.empty()) {
    job.json_file.open(job.o.json);
    if (!job.json_file) {
      std::cerr << "pairfall-levels: cannot write " << job.o.json << "\n";
      return false;
    }
    job.json = &job.json_file;
  }
  return true;
}

// Deal k of every row gets the base seed plus k, so seed 1 with 50 deals uses 1 to 50. Solve and
// play both number their deals this way, which lets their results for a row be set side by side.
std::uint64_t deal_seed(const Options& o, int k) { return o.seed + static_cast<std::uint64_t>(k); }

// Solves each deal of each row in parallel, then adds the results up row by row. Each job writes
// only to its own index in vectors sized beforehand, so the threads need no lock and the totals do
// not depend on which one finishes first.
void run_solve(Job& job) {
  const int deals = job.o.deals, n = static_cast<int>(job.rows.size());
  std::vector<SolveResult> res(static_cast<std::size_t>(n) * static_cast<std::size_t>(deals));
  std::vector<int> start_shuffles(res.size(), 0), early(res.size(), 0);
  parallel_for(n * deals, job.o.threads, [&](int k) {
    // k counts through all deals of row 0, then row 1, and so on. With 50 deals a row, k = 123 is
    // row 2, deal 23, and with base seed 1 its seed is 24. The summing loop below rebuilds the
    // same index.
    const Level& lv = *job.rows[static_cast<std::size_t>(k / deals)].level;
    const Deal d = deal_for_seed(lv.row, deal_seed(job.o, k % deals));
    start_shuffles[static_cast<std::size_t>(k)] = d.start_shuffles;
    // A deal already stuck needs no search: it is counted as unwinnable and as dead early at once.
    if (d.stuck) {
      res[static_cast<std::size_t>(k)].verdict = Verdict::Unwinnable;
      early[static_cast<std::size_t>(k)] = 1;
      return;
    }
    const Game g = start_game(lv, job.tables.items, d.board);
    res[static_cast<std::size_t>(k)] = solve(g, {job.o.nodes});
    if (res[static_cast<std::size_t>(k)].verdict != Verdict::Clearable)
      early[static_cast<std::size_t>(k)] = dead_within(g, 3);
  });
  for (int i = 0; i < n; ++i) {
    SolveRow& s = job.rows[static_cast<std::size_t>(i)].solve;
    s = SolveRow{};
    s.deals = deals;
    for (int j = 0; j < deals; ++j) {
      const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(deals) + static_cast<std::size_t>(j);
      const SolveResult& r = res[k];
      s.clearable += r.verdict == Verdict::Clearable;
      s.unwinnable += r.verdict == Verdict::Unwinnable;
      s.unknown += r.verdict == Verdict::Unknown;
      s.nodes_mean += static_cast<double>(r.nodes) / deals;
      s.nodes_max = std::max(s.nodes_max, r.nodes);
      s.start_shuffles += static_cast<double>(start_shuffles[k]) / deals;
      s.dead_early += early[k];
      // Deals that ran into the node limit are listed along with the unwinnable ones, because
      // neither was shown to be clearable.
      if (r.verdict != Verdict::Clearable) s.failing.push_back(deal_seed(job.o, j));
    }
    job.rows[static_cast<std::size_t>(i)].solved = true;
  }
}

// Seconds on the clock a try took.
double used_seconds(const TryResult& t) { return t.clock - t.time_left; }

// Takes its own copy of the values, so sorting does not disturb the caller's. The index is size *
// pct / 100 rounded down: for 20 values, 50 picks index 10, the eleventh smallest, and 95 picks
// index 19, the largest. The min keeps a pct of 100 from running past the end, and an empty list
// gives 0.
double percentile(std::vector<double> v, int pct) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(pct) / 100)];
}

// A clock no try runs out of, to see how long a player takes.
constexpr std::int32_t kFreeMinutes = 99;

// One player's tries at every row: without items, with items, and with items on a clock that never stops it.
void play_player(Job& job, const PlayerModel& model, bool casual) {
  const int deals = job.o.deals, n = static_cast<int>(job.rows.size());
  const std::size_t all = static_cast<std::size_t>(n) * static_cast<std::size_t>(deals);
  std::vector<TryResult> plain(all), with(all), free(all);
  // Copies, so the long clock never touches the levels the rows point to. They follow the order of
  // job.rows and are indexed by row number.
  std::vector<Level> unclocked;
  for (const Row& r : job.rows) {
    unclocked.push_back(*r.level);
    unclocked.back().row.time_play = {kFreeMinutes, 0};
  }
  // A sample held to --min-win needs only the tries with items.
  const bool items_only = job.o.min_win >= 0;
  parallel_for((items_only ? 1 : 3) * n * deals, job.o.threads, [&](int k) {
    // The three kinds of try lie one after another in a single range of jobs. With 2 rows of 50
    // deals, k = 130 is mode 1, idx 30: row 0, deal 30, with items. With items_only the range is a
    // third as long and the mode is fixed at 1, so plain and free keep their default results.
    const int mode = items_only ? 1 : k / (n * deals), idx = k % (n * deals);
    const std::size_t row = static_cast<std::size_t>(idx / deals);
    PlayerModel p = model;
    p.use_items = mode > 0;
    const Level& lv = mode == 2 ? unclocked[row] : *job.rows[row].level;
    (mode == 0   ? plain
     : mode == 1 ? with
                 : free)[static_cast<std::size_t>(idx)] =
        play_try(lv, job.tables.items, deal_seed(job.o, idx % deals), p);
  });
  for (int i = 0; i < n; ++i) {
    Row& row = job.rows[static_cast<std::size_t>(i)];
    PlayRow& p = casual ? row.casual : row.play;
    p = PlayRow{};
    p.deals = deals;
    std::vector<double> used, free_used;
    for (int j = 0; j < deals; ++j) {
      const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(deals) + static_cast<std::size_t>(j);
      const TryResult &a = plain[k], &b = with[k];
      // Only won tries give a time, since a lost one says nothing about how long clearing the
      // board takes.
      if (a.won) used.push_back(used_seconds(a));
      if (free[k].won) free_used.push_back(used_seconds(free[k]));
      p.wins += a.won;
      p.wins_items += b.won;
      // The time left is summed over won tries and divided by the wins after the loop, while
      // removals, shuffles and items are means over all deals, won or lost. The test of the clock
      // guards the division.
      if (a.won && a.clock > 0) {
        p.time_left += a.time_left / a.clock;
        p.time_left_s += a.time_left;
      }
      p.removals += static_cast<double>(a.removals) / deals;
      p.auto_shuffles += static_cast<double>(a.auto_shuffles) / deals;
      for (std::size_t x = 0; x < 3; ++x) p.used[x] += static_cast<double>(b.used[x]) / deals;
      // Adding the negated bool counts the cause of a lost try and adds 0 for a won one, whatever
      // its cause field holds.
      p.losses[static_cast<std::size_t>(a.cause)] += !a.won;
      p.losses_items[static_cast<std::size_t>(b.cause)] += !b.won;
    }
    if (p.wins) {
      p.time_left /= p.wins;
      p.time_left_s /= p.wins;
      p.used_p50 = percentile(used, 50);
      p.used_p95 = percentile(used, 95);
    }
    // Outside the test for wins, because a row that nobody passes on its real clock can still be
    // passed on the free one.
    p.free_p90 = percentile(free_used, 90);
    row.played = true;
  }
}

// The flag decides where the results land: false fills row.play, true fills row.casual. A player
// switched off leaves its half of the row untouched.
void run_play(Job& job) {
  if (job.o.good) play_player(job, good_player(job.o.pace), false);
  if (job.o.casual) play_player(job, casual_player(job.o.casual_pace), true);
}

// Copies just the rows chosen by --levels, in table order. A campaign over 30-40 therefore starts
// at 30 with a fresh wallet, not with what levels 1 to 29 would have left in it.
std::vector<Level> job_levels(const Job& job) {
  std::vector<Level> out;
  for (const Row& r : job.rows) out.push_back(*r.level);
  return out;
}

// Writes the CSV and the plot, each only if its option was given. Either campaign may be null when
// it was not run; the CSV gets both, the plot the casual one alone. False means the reason has
// been printed and the command should end with 2.
bool write_outputs(Job& job, const EconomyResult* economy, const EconomyResult* casual) {
  if (!job.o.csv.empty()) {
    std::ofstream out(job.o.csv);
    if (!out) {
      std::cerr << "pairfall-levels: cannot write " << job.o.csv << "\n";
      return false;
    }
    write_csv(out, job.rows, economy, casual);
  }
  if (!job.o.png.empty()) {
    std::string error;
    char caption[160];
    std::snprintf(caption, sizeof caption, "%d deals a row from seed %llu; a move every %.1f s (good), %.1f s (casual)",
                  job.o.deals, static_cast<unsigned long long>(job.o.seed), job.o.pace, job.o.casual_pace);
    if (!write_plot(job.o.png, job.rows, job.tables.items, casual, caption, job.o.font, error)) {
      std::cerr << "pairfall-levels: " << error << "\n";
      return false;
    }
  }
  return true;
}

int solve_cmd(const std::vector<std::string>& a) {
  Job job;
  if (!open_job(a, job)) return 2;
  run_solve(job);
  int failed = 0;
  for (const Row& r : job.rows) {
    write_solve_json(*job.json, r);
    // Unwinnable and unknown deals together. With --max-failures 3, a row with 46 of 50 clearable
    // is missing 4 and fails; with 0, every deal has to be shown clearable.
    const int missing = r.solve.deals - r.solve.clearable;
    if (job.o.max_failures >= 0 && missing > job.o.max_failures) {
      std::cerr << "FAIL level " << r.level->number << " (" << r.level->name << "): " << missing << " of "
                << r.solve.deals << " deals not shown clearable without items (" << r.solve.unwinnable
                << " unwinnable, " << r.solve.unknown << " unknown)\n";
      ++failed;
    }
  }
  // Written even when rows have failed, so the CSV and the plot are there to look into the
  // failure. A file that cannot be written takes precedence over it and gives 2.
  if (!write_outputs(job, nullptr, nullptr)) return 2;
  return failed ? 1 : 0;
}

// Returns 0 without checking anything unless --targets was given. The lines go to standard error
// so that they do not mix with JSON on standard output.
int summarize_targets(const Job& job, const EconomyResult* good, const EconomyResult* casual) {
  if (!job.o.targets) return 0;
  const auto results = check_targets(job.rows, good, casual, Targets{});
  int missed = 0;
  for (const auto& t : results) {
    std::cerr << "target " << (t.met ? "met" : "NOT met") << ": " << t.name << (t.detail.empty() ? "" : " (")
              << t.detail << (t.detail.empty() ? "" : ")") << "\n";
    missed += !t.met;
  }
  std::cerr << "targets: " << results.size() - static_cast<std::size_t>(missed) << " of " << results.size() << " met\n";
  return missed ? 1 : 0;
}

// The floor CI holds a short sample to: the casual player with items on every row.
int check_min_win(const Job& job) {
  // Without a floor, or with the casual player switched off, there is nothing to compare and the
  // test passes.
  if (job.o.min_win < 0 || !job.o.casual) return 0;
  int failed = 0;
  for (const Row& r : job.rows)
    if (r.casual.win_items() < job.o.min_win) {
      std::cerr << "FAIL level " << r.level->number << " (" << r.level->name << "): the casual player with items wins "
                << r.casual.wins_items << " of " << r.casual.deals << " tries\n";
      ++failed;
    }
  return failed ? 1 : 0;
}

int play_cmd(const std::vector<std::string>& a) {
  Job job;
  if (!open_job(a, job)) return 2;
  run_play(job);
  for (const Row& r : job.rows) {
    if (job.o.good) write_player_row(*job.json, r, false);
    if (job.o.casual) write_player_row(*job.json, r, true);
  }
  if (!write_outputs(job, nullptr, nullptr)) return 2;
  // Both tests run before their results are joined, so a missed floor does not hide the list of
  // targets. Each returns 0 or 1, so the bitwise or is 1 when either fails.
  const int floor = check_min_win(job);
  return summarize_targets(job, nullptr, nullptr) | floor;
}

// Only pace and hesitation are taken from the player model; one_run builds its own model from
// them, with items on and its wallet attached.
EconomyResult run_economy_of(const Job& job, const PlayerModel& player) {
  EconomyOptions eo;
  eo.runs = job.o.runs;
  eo.tries = job.o.tries;
  eo.pace = player.pace;
  eo.hesitation = player.hesitation;
  eo.seed = job.o.seed;
  eo.threads = job.o.threads;
  return run_economy(job_levels(job), job.tables.items, eo);
}

void economy_summary(const EconomyResult& e, const char* who) {
  std::string blocked;
  // The first number is preceded by a space and the others by a comma, giving " 12,15", which fits
  // straight after "blocked at:" in the format.
  for (std::size_t i = 0; i < e.blocked.size(); ++i) blocked += (i ? "," : " ") + std::to_string(e.blocked[i]);
  std::fprintf(stderr,
               "campaign, %s player: per player %.1f gift boxes, %.0f gold given, %.0f spent (%.0f%%); items used %.1f "
               "hint %.1f magic %.1f shuffle, most held at once %.1f %.1f %.1f; %.2f tries lost for want of an item, "
               "%.2f levels not passed in %d tries; blocked at:%s\n",
               who, e.gifts, e.gold_earned, e.gold_spent, 100 * e.spent_share(), e.used[0], e.used[1], e.used[2],
               e.peak_items[0], e.peak_items[1], e.peak_items[2], e.short_tries, e.stuck_levels, e.tries,
               blocked.empty() ? " none" : blocked.c_str());
}

// Holds the campaigns that were run. The flags tell a skipped campaign from one whose figures are
// all zero, and the two accessors turn a skipped one into the null that write_outputs and
// summarize_targets expect. The pointers lead into this object, so it has to outlive their use.
struct Campaigns {
  EconomyResult good, casual;
  bool have_good = false, have_casual = false;
  const EconomyResult* good_or_null() const { return have_good ? &good : nullptr; }
  const EconomyResult* casual_or_null() const { return have_casual ? &casual : nullptr; }
};

// Runs the campaigns one after the other; the threads are spread over the runs inside each. JSON
// and summary for the good player are out before the casual one starts.
Campaigns run_campaigns(Job& job) {
  Campaigns c;
  if (job.o.good) {
    c.good = run_economy_of(job, good_player(job.o.pace));
    c.have_good = true;
    write_economy_json(*job.json, job_levels(job), c.good, "good");
    economy_summary(c.good, "good");
  }
  if (job.o.casual) {
    c.casual = run_economy_of(job, casual_player(job.o.casual_pace));
    c.have_casual = true;
    write_economy_json(*job.json, job_levels(job), c.casual, "casual");
    economy_summary(c.casual, "casual");
  }
  return c;
}

int economy_cmd(const std::vector<std::string>& a) {
  Job job;
  if (!open_job(a, job)) return 2;
  const Campaigns c = run_campaigns(job);
  return write_outputs(job, c.good_or_null(), c.casual_or_null()) ? 0 : 2;
}

// Solves and plays every row before writing any JSON, so each row's solve and player lines stand
// together; the campaigns follow. The time reported leaves out reading the tables and drawing the
// plot.
int report_cmd(const std::vector<std::string>& a) {
  Job job;
  if (!open_job(a, job)) return 2;
  const auto t0 = std::chrono::steady_clock::now();
  run_solve(job);
  run_play(job);
  for (const Row& r : job.rows) {
    write_solve_json(*job.json, r);
    if (job.o.good) write_player_row(*job.json, r, false);
    if (job.o.casual) write_player_row(*job.json, r, true);
  }
  const Campaigns c = run_campaigns(job);
  std::fprintf(stderr, "report: %zu rows in %.1f s\n", job.rows.size(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  if (!write_outputs(job, c.good_or_null(), c.casual_or_null())) return 2;
  return summarize_targets(job, c.good_or_null(), c.casual_or_null());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& cmd = args[0];
  // A wrong number of arguments to check or deal falls through to the usage text at the end, with
  // exit code 2. The measuring commands count theirs in open_job.
  if (cmd == "check") {
    if (args.size() == 2 || args.size() == 3) return check(args[1], args.size() == 3 ? args[2] : "");
  } else if (cmd == "deal") {
    // Four words mean the item table was left out, so the level number and seed sit one place
    // earlier and an empty path is passed for the items.
    if (args.size() == 4) return deal(args[1], "", args[2], args[3]);
    if (args.size() == 5) return deal(args[1], args[2], args[3], args[4]);
  } else if (cmd == "solve") {
    return solve_cmd(args);
  } else if (cmd == "play") {
    return play_cmd(args);
  } else if (cmd == "economy") {
    return economy_cmd(args);
  } else if (cmd == "report") {
    return report_cmd(args);
  } else if (args.size() <= 2) {
    // The checker's first form: a table, and an item table.
    return check(args[0], args.size() == 2 ? args[1] : "");
  }
  std::cerr << kUsage;
  return 2;
}
