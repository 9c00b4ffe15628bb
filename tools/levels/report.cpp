// Row results, the mechanics each row brings first, the targets, and the CSV and JSON lines.
#include "tools/levels/report.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/json.h"

namespace levels {

namespace {

std::string program_text(const table::LevelRow& r) {
  std::string s;
  for (std::size_t i = 0; i < r.align_dir.size(); ++i)
    s += (i ? "_" : "") + std::to_string(r.align_dir[i]) + "-" + std::to_string(r.align_turn[i]);
  return s;
}

std::string counters_text(const table::LevelRow& r) {
  std::string s;
  for (std::int32_t k = 0; k < r.num_bomb; ++k)
    s += (k ? "-" : "") + std::to_string(r.turn_bomb[static_cast<std::size_t>(k)]);
  return s.empty() ? "0" : s;
}

std::string fixed(double v, int digits = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

double seconds_per_pair(const table::LevelRow& r) {
  const int pairs = pairs_of(r);
  return pairs ? static_cast<double>(clock_seconds(r.time_play)) / pairs : 0;
}

}  // namespace

bool is_hard(const Level& l) { return l.note == "hard"; }

std::vector<std::vector<std::string>> firsts(const std::vector<Level>& levels, const ItemTable& items) {
  std::vector<std::vector<std::string>> out(levels.size());
  static const char* kDirNames[5] = {"still", "left", "up", "right", "down"};
  std::set<int> dirs;
  std::set<std::pair<int, int>> shapes;
  bool gold = false, two_ways = false, still = false, food = false, clock = false;
  int most_bombs = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const table::LevelRow& r = levels[i].row;
    auto& f = out[i];
    const int number = levels[i].number;
    for (int k = 0; k < 3; ++k)
      if (items.unlock[static_cast<std::size_t>(k)] == number && number > 1) f.emplace_back(kItemNames[k]);
    if (i > 0 && !shapes.count({r.W, r.H})) f.push_back(std::to_string(r.W) + "x" + std::to_string(r.H));
    shapes.insert({r.W, r.H});
    std::set<int> moving;
    bool has_still = false;
    for (auto d : r.align_dir) {
      if (d >= 1 && d <= 4) moving.insert(d);
      else has_still = true;
    }
    for (int d : moving)
      if (!dirs.count(d)) {
        f.emplace_back(kDirNames[d]);
        dirs.insert(d);
      }
    if (moving.size() >= 2 && !two_ways) {
      f.emplace_back("2 ways");
      two_ways = true;
    }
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

std::vector<std::string> missed_targets(const std::vector<Row>& rows, const Targets& t) {
  std::vector<std::string> out;
  for (const Row& r : rows) {
    const std::string who = "level " + std::to_string(r.level->number) + " (" + r.level->name + ")";
    if (r.solved && r.solve.share() < t.solvable)
      out.push_back(who + ": clearable without items on " + fixed(100 * r.solve.share(), 0) + "% of deals (" +
                    std::to_string(r.solve.unwinnable) + " unwinnable, " + std::to_string(r.solve.unknown) +
                    " unknown), below " + fixed(100 * t.solvable, 0) + "%");
    if (!r.played) continue;
    const double w = r.play.win();
    if (is_hard(*r.level)) {
      if (w < t.hard_low || w > t.hard_high)
        out.push_back(who + ": a hard row the bot wins " + fixed(100 * w, 0) + "% of without items, not " +
                      fixed(100 * t.hard_low, 0) + "-" + fixed(100 * t.hard_high, 0) + "%");
    } else if (w < t.normal_win) {
      out.push_back(who + ": the bot wins " + fixed(100 * w, 0) + "% without items, below " +
                    fixed(100 * t.normal_win, 0) + "%");
    }
    if (r.play.win_items() < t.with_items)
      out.push_back(who + ": the bot wins " + fixed(100 * r.play.win_items(), 1) + "% with items, below " +
                    fixed(100 * t.with_items, 0) + "%");
  }
  return out;
}

void write_solve_json(std::ostream& out, const Row& r) {
  const Level& l = *r.level;
  const SolveRow& s = r.solve;
  out << "{\"kind\":\"solve\",\"level\":" << l.number << ",\"name\":" << eng::json::quote(l.name)
      << ",\"deals\":" << s.deals << ",\"clearable\":" << s.clearable << ",\"unwinnable\":" << s.unwinnable
      << ",\"unknown\":" << s.unknown << ",\"share\":" << fixed(s.share())
      << ",\"nodes_mean\":" << fixed(s.nodes_mean, 0) << ",\"nodes_max\":" << s.nodes_max
      << ",\"start_shuffles\":" << fixed(s.start_shuffles) << ",\"failing\":[";
  for (std::size_t i = 0; i < s.failing.size(); ++i) out << (i ? "," : "") << s.failing[i];
  out << "]}\n";
}

void write_play_json(std::ostream& out, const Row& r) {
  const Level& l = *r.level;
  const PlayRow& p = r.play;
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
  out << "{\"kind\":\"play\",\"level\":" << l.number << ",\"name\":" << eng::json::quote(l.name)
      << ",\"note\":" << eng::json::quote(l.note) << ",\"deals\":" << p.deals << ",\"win\":" << fixed(p.win())
      << ",\"win_items\":" << fixed(p.win_items()) << ",\"time_left\":" << fixed(p.time_left)
      << ",\"time_left_s\":" << fixed(p.time_left_s, 1) << ",\"used_s_p50\":" << fixed(p.used_p50, 1)
      << ",\"used_s_p95\":" << fixed(p.used_p95, 1) << ",\"removals\":" << fixed(p.removals, 1)
      << ",\"auto_shuffles\":" << fixed(p.auto_shuffles) << ",\"items_used\":{\"hint\":" << fixed(p.used[0])
      << ",\"magic\":" << fixed(p.used[1]) << ",\"shuffle\":" << fixed(p.used[2]) << "},\"losses\":" << losses(p.losses)
      << ",\"losses_items\":" << losses(p.losses_items) << "}\n";
}

void write_economy_json(std::ostream& out, const std::vector<Level>& levels, const EconomyResult& e) {
  for (std::size_t i = 0; i < levels.size() && i < e.levels.size(); ++i) {
    const LevelEconomy& x = e.levels[i];
    out << "{\"kind\":\"economy\",\"level\":" << levels[i].number << ",\"name\":" << eng::json::quote(levels[i].name)
        << ",\"tries\":" << fixed(x.tries, 2) << ",\"first_try\":" << fixed(x.first_try)
        << ",\"stuck\":" << fixed(x.stuck) << ",\"short_losses\":" << fixed(x.short_losses)
        << ",\"used\":{\"hint\":" << fixed(x.used[0]) << ",\"magic\":" << fixed(x.used[1])
        << ",\"shuffle\":" << fixed(x.used[2]) << "},\"gold_earned\":" << fixed(x.gold_earned, 1)
        << ",\"gold_spent\":" << fixed(x.gold_spent, 1) << ",\"gold_after\":" << fixed(x.gold_after, 1)
        << ",\"owned_after\":{\"hint\":" << fixed(x.owned_after[0], 2) << ",\"magic\":" << fixed(x.owned_after[1], 2)
        << ",\"shuffle\":" << fixed(x.owned_after[2], 2) << "},\"gift_payouts\":" << fixed(x.gift_payouts, 2) << "}\n";
  }
  out << "{\"kind\":\"economy_total\",\"runs\":" << e.runs << ",\"gift_payouts\":" << fixed(e.gifts, 2)
      << ",\"gift_gold\":" << fixed(e.gift_gold, 1) << ",\"gift_items\":{\"hint\":" << fixed(e.gift_items[0], 2)
      << ",\"magic\":" << fixed(e.gift_items[1], 2) << ",\"shuffle\":" << fixed(e.gift_items[2], 2)
      << "},\"gold_earned\":" << fixed(e.gold_earned, 1) << ",\"gold_spent\":" << fixed(e.gold_spent, 1)
      << ",\"used\":{\"hint\":" << fixed(e.used[0], 2) << ",\"magic\":" << fixed(e.used[1], 2)
      << ",\"shuffle\":" << fixed(e.used[2], 2) << "},\"short_tries\":" << fixed(e.short_tries, 2)
      << ",\"stuck_levels\":" << fixed(e.stuck_levels, 2) << ",\"final_gold\":" << fixed(e.final_gold, 1)
      << ",\"final_items\":{\"hint\":" << fixed(e.final_items[0], 2) << ",\"magic\":" << fixed(e.final_items[1], 2)
      << ",\"shuffle\":" << fixed(e.final_items[2], 2) << "}}\n";
}

void write_csv(std::ostream& out, const std::vector<Row>& rows, const EconomyResult* economy) {
  out << "level,name,note,width,height,pairs,kinds,pairs_per_kind,gravity,bombs,counters,gold,picture_set,time,"
         "seconds,seconds_per_pair,firsts,solve_deals,clearable,unwinnable,unknown,solvable,bot_deals,bot_win,"
         "bot_win_items,time_left,time_left_s,removals,auto_shuffles,hints_per_try,magics_per_try,"
         "shuffles_per_try,loss_time,loss_bomb,loss_dead,loss_items_time,loss_items_bomb,loss_items_dead,"
         "loss_items_short,economy_tries,economy_first_try,economy_stuck,economy_gold_after,economy_hint_after,"
         "economy_magic_after,economy_shuffle_after\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Level& l = *r.level;
    const table::LevelRow& w = l.row;
    out << l.number << "," << l.name << "," << l.note << "," << w.W << "," << w.H << "," << pairs_of(w) << ","
        << kinds_of(w) << "," << fixed(pairs_per_kind(w), 2) << "," << program_text(w) << "," << w.num_bomb << ","
        << counters_text(w) << "," << w.gold << "," << w.group_img << "," << w.time_play[0] << ":"
        << (w.time_play[1] < 10 ? "0" : "") << w.time_play[1] << "," << clock_seconds(w.time_play) << ","
        << fixed(seconds_per_pair(w), 2) << "," << joined(r.firsts, " ") << ",";
    if (r.solved)
      out << r.solve.deals << "," << r.solve.clearable << "," << r.solve.unwinnable << "," << r.solve.unknown << ","
          << fixed(r.solve.share());
    else out << ",,,,";
    out << ",";
    const PlayRow& p = r.play;
    if (r.played)
      out << p.deals << "," << fixed(p.win()) << "," << fixed(p.win_items()) << "," << fixed(p.time_left) << ","
          << fixed(p.time_left_s, 1) << "," << fixed(p.removals, 1) << "," << fixed(p.auto_shuffles) << ","
          << fixed(p.used[0]) << "," << fixed(p.used[1]) << "," << fixed(p.used[2]) << "," << p.losses[1] << ","
          << p.losses[2] << "," << p.losses[3] << "," << p.losses_items[1] << "," << p.losses_items[2] << ","
          << p.losses_items[3] << "," << p.losses_items[4];
    else out << ",,,,,,,,,,,,,,,,";
    out << ",";
    if (economy && i < economy->levels.size()) {
      const LevelEconomy& e = economy->levels[i];
      out << fixed(e.tries, 2) << "," << fixed(e.first_try) << "," << fixed(e.stuck) << "," << fixed(e.gold_after, 1)
          << "," << fixed(e.owned_after[0], 2) << "," << fixed(e.owned_after[1], 2) << ","
          << fixed(e.owned_after[2], 2);
    } else {
      out << ",,,,,,";
    }
    out << "\n";
  }
}

}  // namespace levels
