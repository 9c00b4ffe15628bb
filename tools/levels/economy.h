// The whole table in order, as one player: gold and items carried from level to level, several tries at a
// level until it is passed, the gift box paying out every ten levels passed. Whether what the game gives
// (gold pairs, the gift box, a first run's items) pays for the items a good player needs.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/levels/bot.h"

namespace levels {

struct EconomyOptions {
  int runs = 20;   // players, each through the whole table
  int tries = 10;  // tries at a level before the player is counted blocked there (and moves on)
  double pace = kGoodPace, hesitation = kGoodHesitation;
  std::uint64_t seed = 1;
  int threads = 1;
};

// Means over the runs, per level.
struct LevelEconomy {
  double tries = 0;              // tries until passed (the cap when not passed)
  double first_try = 0;          // share of runs that passed at the first try
  double stuck = 0;              // share of runs that never passed it
  double short_losses = 0;       // tries lost because an item could not be paid, per run
  std::array<double, 3> used{};  // items used, per run
  double gold_earned = 0, gold_spent = 0;
  double gold_after = 0;  // gold held after the level
  std::array<double, 3> owned_after{};
  double gift_payouts = 0;  // gift boxes opened after this level, per run
};

struct EconomyResult {
  std::vector<LevelEconomy> levels;
  double gifts = 0;  // gift boxes per run
  std::array<double, 3> gift_items{};
  double gift_gold = 0;
  double short_tries = 0;   // per run
  double stuck_levels = 0;  // per run
  double gold_earned = 0, gold_spent = 0;
  std::array<double, 3> used{};
  double final_gold = 0;
  std::array<double, 3> final_items{};
  std::array<double, 3> peak_items{};      // the most of each item a player held unused at once, mean over runs
  std::array<double, 3> peak_items_max{};  // the same, the highest over runs
  std::vector<int> blocked;                // level numbers some player did not pass in its tries
  int runs = 0, tries = 0;
  double spent_share() const { return gold_earned > 0 ? gold_spent / gold_earned : 0; }
};

// The gift box's reward rows: gold, hint, magic, shuffle.
inline constexpr int kGiftGrant[4][4] = {{20, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 1, 2}, {0, 2, 2, 0}};
inline constexpr int kGiftEvery = 10;

EconomyResult run_economy(const std::vector<Level>& levels, const ItemTable& items, const EconomyOptions& o);

}  // namespace levels
