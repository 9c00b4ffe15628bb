// Row results, the mechanics each row brings first, the targets, and the CSV and JSON lines.
#include "tools/levels/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/turn.h"
#include "platform/json.h"

namespace levels {

namespace {

// Writes the gravity program as direction-turns pairs joined by underscores: align_dir {0, 3} with
// align_turn {5, 2} gives "0-5_3-2". align_turn is indexed by align_dir's length, so it must be at
// least as long. An empty program gives an empty string.
std::string program_text(const table::LevelRow& r) {
  std::string s;
  for (std::size_t i = 0; i < r.align_dir.size(); ++i)
    s += (i ? "_" : "") + std::to_string(r.align_dir[i]) + "-" + std::to_string(r.align_turn[i]);
  return s;
}

// Only the first num_bomb entries of turn_bomb count, so the array must hold that many. Counters 7
// and 9 give "7-9"; a row without bombs gives "0", so the CSV cell is not left blank.
std::string counters_text(const table::LevelRow& r) {
  std::string s;
  for (std::int32_t k = 0; k < r.num_bomb; ++k)
    s += (k ? "-" : "") + std::to_string(r.turn_bomb[static_cast<std::size_t>(k)]);
  return s.empty() ? "0" : s;
}

// snprintf cuts the text at the buffer's size instead of overrunning it. The decimal sign comes
// from the C locale, so the CSV and JSON need a locale that writes a dot.
std::string fixed(double v, int digits = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The separator goes before each entry but the first, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

double seconds_per_pair(const table::LevelRow& r) {
  const int pairs = pairs_of(r);
  // A row with no pairs yields 0 instead of a division by zero.
  return pairs ? static_cast<double>(clock_seconds(r.time_play)) / pairs : 0;
}

}  // namespace

// An exact match on the note. It decides whether check_targets measures a row against hard_line or
// ordinary_line.
bool is_hard(const Level& l) { return l.note == "hard"; }

// Walks the rows once, carrying what has been seen so far, so the levels must come in playing
// order: a label lands on the earliest row that has the thing. The result runs parallel to levels,
// and a row that brings nothing keeps an empty list.
std::vector<std::vector<std::string>> firsts(const std::vector<Level>& levels, const ItemTable& items) {
  std::vector<std::vector<std::string>> out(levels.size());
  std::set<int> dirs;
  std::set<std::pair<int, int>> shapes;
  bool gold = false, two_ways = false, still = false, food = false, clock = false;
  int most_bombs = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const table::LevelRow& r = levels[i].row;
    auto& f = out[i];
    const int number = levels[i].number;
    // An item open from level 1 is not announced, since nothing came before it to be new against.
    for (int k = 0; k < 3; ++k)
      if (items.unlock[static_cast<std::size_t>(k)] == number && number > 1) f.emplace_back(kItemNames[k]);
    // The first row's board is only recorded, as the size the player starts from. Width and height
    // are kept in order, so 8x6 and 6x8 are two different shapes.
    if (i > 0 && !shapes.count({r.W, r.H})) f.push_back(std::to_string(r.W) + "x" + std::to_string(r.H));
    shapes.insert({r.W, r.H});
    // A set, so a direction that the program uses twice counts once, and new directions are
    // labelled in ascending order of their number.
    std::set<int> moving;
    bool has_still = false;
    for (auto d : r.align_dir) {
      if (turn::slides(d)) moving.insert(d);
      else has_still = true;
    }
    for (int d : moving)
      if (!dirs.count(d)) {
        f.emplace_back(turn::gravity_name(d));
        dirs.insert(d);
      }
    // Needs two different sliding directions in one program; one direction repeated does not
    // count.
    if (moving.size() >= 2 && !two_ways) {
      f.emplace_back("2 ways");
      two_ways = true;
    }
    // A still phase is new only when it is mixed with sliding ones. A row that never slides does
    // not bring it, and leaves the label free for a later row.
    if (has_still && !moving.empty() && !still) {
      f.emplace_back("still");
      still = true;
    }
    if (r.gold > 0 && !gold) {
      f.emplace_back("gold");
      gold = true;
    }
    if (r.group_img == 1 && !food) {
      f.emplace_back("food");
      food = true;
    }
    // Only a new highest count is labelled: rows with 1, 1, 3 and 2 bombs give "bomb", nothing, "3
    // bombs" and nothing. The first row with bombs says "bomb" whatever its number.
    if (r.num_bomb > most_bombs) {
      f.push_back(most_bombs == 0 ? std::string("bomb") : std::to_string(r.num_bomb) + " bombs");
      most_bombs = r.num_bomb;
    }
    // The designer marks the rows whose clock is the point.
    if (levels[i].note == "clock" && !clock) {
      f.emplace_back("clock");
      clock = true;
    }
  }
  return out;
}

// The win share expected of the good player on an ordinary row: 1.0 up to level 10, falling evenly
// to 0.85 at level 120 and flat after. Level 65 is halfway, so 1.0 - 0.15 * 0.5 = 0.925.
double ordinary_line(int level) { return 1.0 - 0.15 * std::clamp((level - 10) / 110.0, 0.0, 1.0); }
// The same shape for hard rows: 0.80 up to level 20, down to 0.50 at level 120 and flat after.
// Level 70 gives 0.80 - 0.30 * 0.5 = 0.65.
double hard_line(int level) { return 0.80 - 0.30 * std::clamp((level - 20) / 100.0, 0.0, 1.0); }

// Appends one result per target: deals first, then play, then the campaigns. Parts without data
// are left out instead of reported as missed, and a null economy skips its campaign. Rows must be
// in level order, because the forty-level means and the first loss go by position, and each row's
// level pointer must be valid.
std::vector<TargetResult> check_targets(const std::vector<Row>& rows, const EconomyResult* good,
                                        const EconomyResult* casual, const Targets& t) {
  std::vector<TargetResult> out;
  // One target: met when no row misses; the detail names the first few that do.
  struct Tally {
    explicit Tally(std::string name) { r.name = std::move(name); }
    TargetResult r;
    int misses = 0;
    // Every miss is counted but only the first six are spelled out, which keeps the detail
    // readable. This only ever clears met, so TargetResult has to start out as met.
    void miss(const Row& row, const std::string& what) {
      r.met = false;
      if (++misses <= 6)
        r.detail += (misses > 1 ? "; " : "") + std::to_string(row.level->number) + " " + row.level->name + " " + what;
    }
    // Call once, after the last miss: it adds the overflow count and puts the summary in front.
    // Eight misses end in "; and 2 more". With an empty summary the detail starts with " -- ",
    // which the loop at the end of check_targets strips.
    TargetResult done(const std::string& summary) {
      if (misses > 6) r.detail += "; and " + std::to_string(misses - 6) + " more";
      r.detail = summary + (r.detail.empty() ? "" : " -- missed by " + r.detail);
      return r;
    }
  };
  // Rounds to whole percent for the text only; the comparisons use the exact value. A share of
  // 0.796 against a target of 0.80 is a miss, though it prints as 80%.
  auto pct = [](double v) { return fixed(100 * v, 0) + "%"; };
  // The first row speaks for all of them, so the solver or the players must have been run on every
  // row or on none.
  const bool solved = !rows.empty() && rows[0].solved, played = !rows.empty() && rows[0].played;
  if (solved) {
    Tally a{"every row's deals clearable without items >= " + pct(t.solvable)};
    Tally b{"no deal dead within its first " + std::to_string(t.dead_within) + " removals"};
    double low = 1;
    int early = 0;
    for (const Row& r : rows) {
      low = std::min(low, r.solve.share());
      early += r.solve.dead_early;
      if (r.solve.share() < t.solvable) a.miss(r, pct(r.solve.share()));
      if (r.solve.dead_early) b.miss(r, std::to_string(r.solve.dead_early) + " deals");
    }
    out.push_back(a.done("lowest " + pct(low)));
    out.push_back(b.done(std::to_string(early) + " deals"));
  }
  if (played) {
    Tally ord{"good player, no items: ordinary rows within " + pct(t.ordinary_slack) +
              " under the line 100% (level 10) to 85% (120)"};
    Tally hard{"good player, no items: hard rows within " + pct(t.hard_slack) +
               " of the line 80% (level 20) to 50% (120)"};
    // Both lines are flat past level 120, so the rows beyond it are also summed here and judged by
    // their mean against a band of their own.
    double late_hard = 0, late_ord = 0;
    int n_hard = 0, n_ord = 0;
    for (const Row& r : rows) {
      const int L = r.level->number;
      const double w = r.play.win();
      if (is_hard(*r.level)) {
        // Hard rows are held to the line from both sides: one that is won too often misses just as
        // one that is won too seldom. At level 70 the line is 0.65, so with a slack of 0.10 a
        // share of 0.76 misses.
        if (std::abs(w - hard_line(L)) > t.hard_slack) hard.miss(r, pct(w));
        if (L > 120) late_hard += w, ++n_hard;
      } else {
        // One-sided, unlike the hard rows: an ordinary row may be easier than its line.
        if (w < ordinary_line(L) - t.ordinary_slack) ord.miss(r, pct(w));
        if (L > 120) late_ord += w, ++n_ord;
      }
    }
    out.push_back(ord.done(""));
    out.push_back(hard.done(""));
    // With no hard row past 120 there is no mean to take, so the target is left out and nothing is
    // divided by zero.
    if (n_hard) {
      late_hard /= n_hard;
      out.push_back({"good player, no items: hard rows past 120 " + pct(t.late_hard_low) + "-" + pct(t.late_hard_high),
                     late_hard >= t.late_hard_low && late_hard <= t.late_hard_high, "mean " + pct(late_hard)});
    }
    if (n_ord) {
      late_ord /= n_ord;
      out.push_back({"good player, no items: ordinary rows past 120 " + pct(t.late_ordinary_low) + "-" +
                         pct(t.late_ordinary_high),
                     late_ord >= t.late_ordinary_low && late_ord <= t.late_ordinary_high, "mean " + pct(late_ord)});
    }
    // The curve climbs: each block of forty levels is harder, on the mean, than the one before.
    {
      TargetResult c{"good player, no items: the mean of each forty levels below the one before", true, ""};
      // Above any win share, so the first block, which has none before it, cannot fail.
      double prev = 2;
      for (std::size_t from = 0; from < rows.size(); from += 40) {
        double m = 0;
        // Blocks go by position in rows, not by level number, and the last may be short: 100 rows
        // make blocks of 40, 40 and 20, each divided by its own size.
        const std::size_t to = std::min(rows.size(), from + 40);
        for (std::size_t i = from; i < to; ++i) m += rows[i].play.win() / static_cast<double>(to - from);
        c.detail += (from ? ", " : "") + pct(m);
        // An equal mean fails too; the curve has to drop at every block.
        if (m >= prev) c.met = false;
        prev = m;
      }
      out.push_back(c);
    }
    Tally ci{"casual player with items: every row >= " + pct(t.casual_items_every) +
             ", ordinary rows >= " + pct(t.casual_items_ordinary)};
    Tally cp{"casual player, no items: every row >= " + pct(t.casual_plain_every)};
    double low_i = 1, low_p = 1;
    for (const Row& r : rows) {
      const double wi = r.casual.win_items(), wp = r.casual.win();
      low_i = std::min(low_i, wi);
      low_p = std::min(low_p, wp);
      // Hard rows answer only to the floor for every row, ordinary rows to both limits. A row
      // below both is still one miss.
      if (wi < t.casual_items_every || (!is_hard(*r.level) && wi < t.casual_items_ordinary)) ci.miss(r, pct(wi));
      if (wp < t.casual_plain_every) cp.miss(r, pct(wp));
    }
    out.push_back(ci.done("lowest " + pct(low_i)));
    out.push_back(cp.done("lowest " + pct(low_p)));
    Tally clk{"clocks from the casual player's 90th percentile: every clock >= " + fixed(t.clock_low, 2) +
              " x it, a clock row's <= " + fixed(t.clock_row_high, 2) + " x"};
    for (const Row& r : rows) {
      const double p90 = r.casual.free_p90, secs = clock_seconds(r.level->row.time_play);
      // Without a positive percentile there is no ratio to form, so the row is passed over.
      if (p90 <= 0) continue;
      const double k = secs / p90;
      // A clock of 90 seconds against a percentile of 60 gives 1.50. Too short a clock is a miss
      // on any row, too long a clock only on a row noted "clock".
      if (k < t.clock_low || (r.level->note == "clock" && k > t.clock_row_high)) clk.miss(r, fixed(k, 2) + " x");
    }
    out.push_back(clk.done(""));
    Tally one{"one new thing a row, on a row otherwise easy (not hard, good player on its line), never a clock row"};
    for (const Row& r : rows) {
      if (r.firsts.empty()) continue;
      const int L = r.level->number;
      // The tests form a chain, so a row is missed for one reason at most: several new things
      // first, then the kind of row, then a win share under the ordinary line less its slack.
      if (r.firsts.size() > 1) one.miss(r, "brings " + joined(r.firsts, ", "));
      // The first clock row brings the clock itself, and nothing else.
      else if ((r.level->note == "clock" && r.firsts[0] != "clock") || is_hard(*r.level))
        one.miss(r, "is a " + r.level->note + " row");
      else if (r.play.win() < ordinary_line(L) - t.ordinary_slack) one.miss(r, pct(r.play.win()));
    }
    out.push_back(one.done(""));
    // Stays 0 when the casual player wins every deal of every row, which the detail reports as
    // "none". One lost deal is enough to make a row count.
    int first_loss = 0;
    for (const Row& r : rows)
      if (r.casual.win() < 1.0) {
        first_loss = r.level->number;
        break;
      }
    out.push_back({"the first row a casual player can lose (no items) at level " + std::to_string(t.first_loss_from) +
                       "-" + std::to_string(t.first_loss_by),
                   first_loss >= t.first_loss_from && first_loss <= t.first_loss_by,
                   first_loss ? "level " + std::to_string(first_loss) : "none"});
  }
  // Shared by both players. It is met only when the blocked list is empty.
  auto campaign = [&](const EconomyResult* e, const char* who) {
    if (!e) return;
    std::string rowsb;
    // At most twelve blocked rows are named; any further ones are dropped from the text without a
    // note, but the target is missed all the same.
    for (std::size_t i = 0; i < e->blocked.size() && i < 12; ++i)
      rowsb += (i ? ", " : "") + std::to_string(e->blocked[i]);
    out.push_back({std::string(who) + " campaign: no row blocked in " + std::to_string(e->tries) + " tries",
                   e->blocked.empty(), e->blocked.empty() ? "none blocked" : "blocked at " + rowsb});
  };
  campaign(good, "good player's");
  campaign(casual, "casual player's");
  if (casual) {
    out.push_back({"casual campaign spends " + pct(t.spent_low) + "-" + pct(t.spent_high) + " of the gold given",
                   casual->spent_share() >= t.spent_low && casual->spent_share() <= t.spent_high,
                   fixed(casual->gold_spent, 0) + " of " + fixed(casual->gold_earned, 0) + " gold, " +
                       pct(casual->spent_share())});
    const auto& pk = casual->peak_items;
    // The largest of the three means is compared, so a single item piling up is enough to miss.
    const double most = std::max({pk[0], pk[1], pk[2]});
    out.push_back({"casual campaign: no item piles up past " + fixed(t.most_items, 0) + " unused", most <= t.most_items,
                   "most held at once (mean over players): " + fixed(pk[0], 1) + " hints, " + fixed(pk[1], 1) +
                       " magics, " + fixed(pk[2], 1) + " shuffles"});
  }
  // Searching backwards from position 0 is a test for a prefix. It catches the details built from
  // an empty summary: " -- missed by 12 ..." becomes "missed by 12 ...".
  for (TargetResult& r : out)
    if (r.detail.rfind(" -- ", 0) == 0) r.detail.erase(0, 4);
  return out;
}

// One object on one line, closed by a newline, so the output can be read line by line. The name
// goes through quote, which supplies its own quotation marks.
void write_solve_json(std::ostream& out, const Row& r) {
  const Level& l = *r.level;
  const SolveRow& s = r.solve;
  out << "{\"kind\":\"solve\",\"level\":" << l.number << ",\"name\":" << eng::json::quote(l.name)
      << ",\"deals\":" << s.deals << ",\"clearable\":" << s.clearable << ",\"unwinnable\":" << s.unwinnable
      << ",\"unknown\":" << s.unknown << ",\"share\":" << fixed(s.share())
      << ",\"nodes_mean\":" << fixed(s.nodes_mean, 0) << ",\"nodes_max\":" << s.nodes_max
      << ",\"dead_early\":" << s.dead_early << ",\"start_shuffles\":" << fixed(s.start_shuffles) << ",\"failing\":[";
  for (std::size_t i = 0; i < s.failing.size(); ++i) out << (i ? "," : "") << s.failing[i];
  out << "]}\n";
}

namespace {
// The player's name is written between the quotes as it stands, so it must be plain text that
// needs no escaping; the level's name and note are quoted properly.
void write_player_json(std::ostream& out, const Row& r, const PlayRow& p, const char* player) {
  const Level& l = *r.level;
  // Builds an object keyed by the loss's name. Entry 0 is skipped and zero counts are left out, so
  // a reader must take a missing key as 0. Counts {0, 3, 0, 1, 0} give two keys, for losses 1 and
  // 3.
  auto losses = [&](const std::array<int, 5>& v) {
    std::string s = "{";
    bool any = false;
    for (int k = 1; k < 5; ++k)
      if (v[static_cast<std::size_t>(k)]) {
        s += (any ? "," : "") + eng::json::quote(loss_name(static_cast<Loss>(k))) + ":" +
             std::to_string(v[static_cast<std::size_t>(k)]);
        any = true;
      }
    return s + "}";
  };
  out << "{\"kind\":\"play\",\"player\":\"" << player << "\",\"level\":" << l.number
      << ",\"name\":" << eng::json::quote(l.name) << ",\"note\":" << eng::json::quote(l.note)
      << ",\"deals\":" << p.deals << ",\"win\":" << fixed(p.win()) << ",\"win_items\":" << fixed(p.win_items())
      << ",\"time_left\":" << fixed(p.time_left) << ",\"time_left_s\":" << fixed(p.time_left_s, 1)
      << ",\"used_s_p50\":" << fixed(p.used_p50, 1) << ",\"used_s_p95\":" << fixed(p.used_p95, 1)
      << ",\"free_s_p90\":" << fixed(p.free_p90, 1) << ",\"removals\":" << fixed(p.removals, 1)
      << ",\"auto_shuffles\":" << fixed(p.auto_shuffles) << ",\"items_used\":{\"hint\":" << fixed(p.used[0])
      << ",\"magic\":" << fixed(p.used[1]) << ",\"shuffle\":" << fixed(p.used[2]) << "},\"losses\":" << losses(p.losses)
      << ",\"losses_items\":" << losses(p.losses_items) << "}\n";
}
}  // namespace

// Both players produce the same kind of line, told apart only by its player field.
void write_player_row(std::ostream& out, const Row& r, bool casual) {
  if (casual) write_player_json(out, r, r.casual, "casual");
  else write_player_json(out, r, r.play, "good");
}

// Per-level results are matched to levels by position, stopping at the shorter list. One total
// line for the whole campaign follows, even when there are no levels.
void write_economy_json(std::ostream& out, const std::vector<Level>& levels, const EconomyResult& e,
                        const char* player) {
  for (std::size_t i = 0; i < levels.size() && i < e.levels.size(); ++i) {
    const LevelEconomy& x = e.levels[i];
    out << "{\"kind\":\"economy\",\"player\":\"" << player << "\",\"level\":" << levels[i].number
        << ",\"name\":" << eng::json::quote(levels[i].name) << ",\"tries\":" << fixed(x.tries, 2)
        << ",\"first_try\":" << fixed(x.first_try) << ",\"stuck\":" << fixed(x.stuck)
        << ",\"short_losses\":" << fixed(x.short_losses) << ",\"used\":{\"hint\":" << fixed(x.used[0])
        << ",\"magic\":" << fixed(x.used[1]) << ",\"shuffle\":" << fixed(x.used[2])
        << "},\"gold_earned\":" << fixed(x.gold_earned, 1) << ",\"gold_spent\":" << fixed(x.gold_spent, 1)
        << ",\"gold_after\":" << fixed(x.gold_after, 1) << ",\"owned_after\":{\"hint\":" << fixed(x.owned_after[0], 2)
        << ",\"magic\":" << fixed(x.owned_after[1], 2) << ",\"shuffle\":" << fixed(x.owned_after[2], 2)
        << "},\"gift_payouts\":" << fixed(x.gift_payouts, 2) << "}\n";
  }
  std::string blocked;
  // Collected first because the total is written as a single expression; an empty list leaves a
  // valid empty array.
  for (std::size_t i = 0; i < e.blocked.size(); ++i) blocked += (i ? "," : "") + std::to_string(e.blocked[i]);
  out << "{\"kind\":\"economy_total\",\"player\":\"" << player << "\",\"runs\":" << e.runs << ",\"tries\":" << e.tries
      << ",\"blocked\":[" << blocked << "],\"spent_share\":" << fixed(e.spent_share())
      << ",\"peak_items\":{\"hint\":" << fixed(e.peak_items[0], 2) << ",\"magic\":" << fixed(e.peak_items[1], 2)
      << ",\"shuffle\":" << fixed(e.peak_items[2], 2) << "}"
      << ",\"gift_payouts\":" << fixed(e.gifts, 2) << ",\"gift_gold\":" << fixed(e.gift_gold, 1)
      << ",\"gift_items\":{\"hint\":" << fixed(e.gift_items[0], 2) << ",\"magic\":" << fixed(e.gift_items[1], 2)
      << ",\"shuffle\":" << fixed(e.gift_items[2], 2) << "},\"gold_earned\":" << fixed(e.gold_earned, 1)
      << ",\"gold_spent\":" << fixed(e.gold_spent, 1) << ",\"used\":{\"hint\":" << fixed(e.used[0], 2)
      << ",\"magic\":" << fixed(e.used[1], 2) << ",\"shuffle\":" << fixed(e.used[2], 2)
      << "},\"short_tries\":" << fixed(e.short_tries, 2) << ",\"stuck_levels\":" << fixed(e.stuck_levels, 2)
      << ",\"final_gold\":" << fixed(e.final_gold, 1) << ",\"final_items\":{\"hint\":" << fixed(e.final_items[0], 2)
      << ",\"magic\":" << fixed(e.final_items[1], 2) << ",\"shuffle\":" << fixed(e.final_items[2], 2) << "}}\n";
}

// The header and the blocks below must stay in step: a column added to one needs its value, and
// its placeholder comma, in the other. Either economy may be null, which blanks its columns.
void write_csv(std::ostream& out, const std::vector<Row>& rows, const EconomyResult* economy,
               const EconomyResult* casual) {
  out << "level,name,note,width,height,pairs,kinds,pairs_per_kind,gravity,bombs,counters,gold,picture_set,time,"
         "seconds,seconds_per_pair,firsts,solve_deals,clearable,unwinnable,unknown,solvable,bot_deals,bot_win,"
         "bot_win_items,time_left,time_left_s,removals,auto_shuffles,hints_per_try,magics_per_try,"
         "shuffles_per_try,loss_time,loss_bomb,loss_dead,loss_items_time,loss_items_bomb,loss_items_dead,"
         "loss_items_short,economy_tries,economy_first_try,economy_stuck,economy_gold_after,economy_hint_after,"
         "economy_magic_after,economy_shuffle_after,casual_win,casual_win_items,casual_time_left,casual_free_p90,"
         "casual_loss_time,casual_loss_bomb,casual_loss_dead,casual_economy_tries,casual_economy_stuck,"
         "casual_economy_gold_after\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Level& l = *r.level;
    const table::LevelRow& w = l.row;
    // Name and note are written without quoting, so they must hold no comma, quotation mark or
    // line break. Seconds are padded to two digits: time_play {1, 5} becomes 1:05. The new things
    // are joined by spaces to stay in one cell.
    out << l.number << "," << l.name << "," << l.note << "," << w.W << "," << w.H << "," << pairs_of(w) << ","
        << kinds_of(w) << "," << fixed(pairs_per_kind(w), 2) << "," << program_text(w) << "," << w.num_bomb << ","
        << counters_text(w) << "," << w.gold << "," << w.group_img << "," << w.time_play[0] << ":"
        << (w.time_play[1] < 10 ? "0" : "") << w.time_play[1] << "," << clock_seconds(w.time_play) << ","
        << fixed(seconds_per_pair(w), 2) << "," << joined(r.firsts, " ") << ",";
    // An absent block writes one comma fewer than it has columns, here four for five, and the
    // comma after the block closes it. That keeps later columns in place whether or not the row
    // was solved.
    if (r.solved)
      out << r.solve.deals << "," << r.solve.clearable << "," << r.solve.unwinnable << "," << r.solve.unknown << ","
          << fixed(r.solve.share());
    else out << ",,,,";
    out << ",";
    // Loss entries 1, 2 and 3 are the time, bomb and dead columns; entry 4 of the losses with
    // items is the short column.
    const PlayRow& p = r.play;
    if (r.played)
      out << p.deals << "," << fixed(p.win()) << "," << fixed(p.win_items()) << "," << fixed(p.time_left) << ","
          << fixed(p.time_left_s, 1) << "," << fixed(p.removals, 1) << "," << fixed(p.auto_shuffles) << ","
          << fixed(p.used[0]) << "," << fixed(p.used[1]) << "," << fixed(p.used[2]) << "," << p.losses[1] << ","
          << p.losses[2] << "," << p.losses[3] << "," << p.losses_items[1] << "," << p.losses_items[2] << ","
          << p.losses_items[3] << "," << p.losses_items[4];
    else out << ",,,,,,,,,,,,,,,,";
    out << ",";
    // Matched by row position, so the campaign must have been run over the same levels in the same
    // order. Rows past its end get blanks.
    if (economy && i < economy->levels.size()) {
      const LevelEconomy& e = economy->levels[i];
      out << fixed(e.tries, 2) << "," << fixed(e.first_try) << "," << fixed(e.stuck) << "," << fixed(e.gold_after, 1)
          << "," << fixed(e.owned_after[0], 2) << "," << fixed(e.owned_after[1], 2) << ","
          << fixed(e.owned_after[2], 2);
    } else {
      out << ",,,,,,";
    }
    out << ",";
    const PlayRow& c = r.casual;
    // The same flag covers the good and the casual player, so both must have been run before it is
    // set.
    if (r.played)
      out << fixed(c.win()) << "," << fixed(c.win_items()) << "," << fixed(c.time_left) << "," << fixed(c.free_p90, 1)
          << "," << c.losses[1] << "," << c.losses[2] << "," << c.losses[3];
    else out << ",,,,,,";
    out << ",";
    if (casual && i < casual->levels.size()) {
      const LevelEconomy& e = casual->levels[i];
      out << fixed(e.tries, 2) << "," << fixed(e.stuck) << "," << fixed(e.gold_after, 1);
    } else {
      out << ",,";
    }
    out << "\n";
  }
}

}  // namespace levels
