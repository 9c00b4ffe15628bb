// Per-row results of the measurements, what each row brings that no row before it had, the targets a
// table is held to, and the CSV, JSON lines and plot they are written as.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/levels/bot.h"
#include "tools/levels/economy.h"
#include "tools/levels/solver.h"

namespace levels {

struct SolveRow {
  int deals = 0, clearable = 0, unwinnable = 0, unknown = 0;
  double nodes_mean = 0;
  long long nodes_max = 0;
  double start_shuffles = 0;
  int dead_early = 0;                  // deals dead within their first removals whatever is removed
  std::vector<std::uint64_t> failing;  // seeds not shown clearable
  double share() const { return deals ? static_cast<double>(clearable) / deals : 0; }
};

struct PlayRow {
  int deals = 0, wins = 0, wins_items = 0;
  double time_left = 0;               // share of the clock left, mean over the wins without items
  double time_left_s = 0;             // the same in seconds
  double used_p50 = 0, used_p95 = 0;  // seconds of clock the wins without items took: median, 95th
  // Seconds the player takes with items when the clock cannot stop it (its wins): 90th percentile. The
  // clock is set from the casual player's.
  double free_p90 = 0;
  double removals = 0, auto_shuffles = 0;       // means, without items
  std::array<double, 3> used{};                 // items used per try, with items
  std::array<int, 5> losses{}, losses_items{};  // by Loss
  double win() const { return deals ? static_cast<double>(wins) / deals : 0; }
  double win_items() const { return deals ? static_cast<double>(wins_items) / deals : 0; }
};

// What a row brings first: short labels such as "gold", "down", "2 ways", "still", "bomb", "3 bombs",
// "food", "6x10", "shuffle", and "clock" on the first row the designer marked so.
std::vector<std::vector<std::string>> firsts(const std::vector<Level>& levels, const ItemTable& items);

// The row's own mark in the table's note column (after the game's ten): "hard", "breather", "clock" or empty.
bool is_hard(const Level& l);

// The lines the good player's win rate without items is held to: ordinary rows fall from 100 % to 85 % over
// the table, hard rows from 80 % near level 20 to 50 % past 120.
double ordinary_line(int level);
double hard_line(int level);

struct Targets {
  double solvable = 0.95;                              // share of deals clearable without items, every row
  int dead_within = 3;                                 // no deal dead within this many removals, whatever is removed
  double ordinary_slack = 0.08;                        // an ordinary row may fall this far under its line
  double hard_slack = 0.12;                            // a hard row may stray this far from its line
  double late_hard_low = 0.45, late_hard_high = 0.55;  // mean of the hard rows past level 120
  double late_ordinary_low = 0.80, late_ordinary_high = 0.90;
  double casual_items_every = 0.60, casual_items_ordinary = 0.85, casual_plain_every = 0.30;
  double clock_low = 1.0, clock_row_high = 1.25;  // a clock against the casual player's 90th percentile
  int first_loss_from = 8, first_loss_by = 10;
  double spent_low = 0.70, spent_high = 1.00;  // share of the gold given that the casual campaign spends
  double most_items = 10;                      // items of a kind held unused at once, casual campaign
};

struct Row {
  const Level* level = nullptr;
  bool solved = false, played = false;
  SolveRow solve;
  PlayRow play;    // the good player
  PlayRow casual;  // the casual player
  std::vector<std::string> firsts;
};

struct TargetResult {
  std::string name;
  bool met = true;
  std::string detail;  // the measured figure, and the rows that miss
};
// Every target of the table, met or not. The campaigns may be null (not run): their targets are left out.
std::vector<TargetResult> check_targets(const std::vector<Row>& rows, const EconomyResult* good,
                                        const EconomyResult* casual, const Targets& t);

void write_solve_json(std::ostream& out, const Row& r);
// One player's figures of a row: the good player's, or the casual player's.
void write_player_row(std::ostream& out, const Row& r, bool casual);
void write_economy_json(std::ostream& out, const std::vector<Level>& levels, const EconomyResult& e,
                        const char* player);
void write_csv(std::ostream& out, const std::vector<Row>& rows, const EconomyResult* good, const EconomyResult* casual);

// A PNG of both players' win rates with and without items, the solvable share, the casual player's clock
// left and the casual campaign's gold, level by level, with the table's mechanics in lanes under the axis.
// False when the file or the font cannot be used.
bool write_plot(const std::string& png_path, const std::vector<Row>& rows, const ItemTable& items,
                const EconomyResult* casual, const std::string& caption, const std::string& font_path,
                std::string& error);

}  // namespace levels
