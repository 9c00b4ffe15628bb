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
  std::vector<std::uint64_t> failing;  // seeds not shown clearable
  double share() const { return deals ? static_cast<double>(clearable) / deals : 0; }
};

struct PlayRow {
  int deals = 0, wins = 0, wins_items = 0;
  double time_left = 0;                         // share of the clock left, mean over the wins without items
  double time_left_s = 0;                       // the same in seconds
  double used_p50 = 0, used_p95 = 0;            // seconds of clock the wins without items took: median, 95th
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

struct Targets {
  double solvable = 0.95;                    // share of deals clearable without items, every row
  double normal_win = 0.90;                  // the bot without items, rows not marked hard
  double hard_low = 0.50, hard_high = 0.70;  // the same on hard rows
  double with_items = 0.99;                  // the bot with items, every row
};

struct Row {
  const Level* level = nullptr;
  bool solved = false, played = false;
  SolveRow solve;
  PlayRow play;
  std::vector<std::string> firsts;
};

// Each row's targets that are not met, as lines naming the row.
std::vector<std::string> missed_targets(const std::vector<Row>& rows, const Targets& t);

void write_solve_json(std::ostream& out, const Row& r);
void write_play_json(std::ostream& out, const Row& r);
void write_economy_json(std::ostream& out, const std::vector<Level>& levels, const EconomyResult& e);
void write_csv(std::ostream& out, const std::vector<Row>& rows, const EconomyResult* economy);

// A PNG of the bot's win rate with and without items, the solvable share and the time left, level by level,
// with the table's mechanics in lanes under the axis. False when the file or the font cannot be used.
bool write_plot(const std::string& png_path, const std::vector<Row>& rows, const ItemTable& items,
                const std::string& caption, const std::string& font_path, std::string& error);

}  // namespace levels
