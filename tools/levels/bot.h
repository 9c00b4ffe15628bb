// A good player: looks two removals ahead for the move that keeps most moves open, digs bombs out before
// they go off, uses items as a player would (a shuffle on a dead board, a magic when a bomb cannot be
// reached in time, a hint when the only moves are hard to see and the clock is short), and takes a human's
// time over each move, so that the clock is a real limit.
#pragma once
#include <array>
#include <cstdint>

#include "tools/levels/model.h"

namespace levels {

// What the player owns between levels.
struct Wallet {
  long long gold = 0;
  std::array<int, 3> items{3, 3, 3};  // a first run's
};

struct PlayerModel {
  // Seconds a move takes when the board offers plenty (16 open moves or more); fewer take longer to see,
  // the more so the higher the hesitation: with one move open, pace * (1 + 0.75 * hesitation).
  double pace = 2.0;
  double hesitation = 1.2;
  bool use_items = false;
  // With items: paid from this wallet (owned items first, then gold), or without limit when it is null.
  Wallet* wallet = nullptr;
};

// The two players every row is measured for: a good one, and a casual one who is slower and slows down
// more when few moves are open.
inline constexpr double kGoodPace = 2.0, kGoodHesitation = 1.2;
inline constexpr double kCasualPace = 3.2, kCasualHesitation = 2.0;
PlayerModel good_player(double pace = kGoodPace);
PlayerModel casual_player(double pace = kCasualPace);

enum class Loss { None, Time, Bomb, Dead, Short };
const char* loss_name(Loss l);

struct TryResult {
  bool won = false;
  Loss cause = Loss::None;  // Short: an item was needed and could not be paid
  double time_left = 0;     // seconds on the clock when the level ended
  int clock = 0;            // the level's seconds
  int removals = 0;
  int gold = 0;  // gold earned (2 a gold pair)
  int start_shuffles = 0, auto_shuffles = 0;
  std::array<int, 3> used{};  // items used: hint, magic, shuffle
};

// One try of a level on the deal of a seed.
TryResult play_try(const Level& level, const ItemTable& items, std::uint64_t seed, const PlayerModel& player);
// The same on a given deal; the seed draws the player's pace and the reshuffles.
TryResult play_deal(const Level& level, const ItemTable& items, const Deal& deal, std::uint64_t seed,
                    const PlayerModel& player);

// Seconds the removal's animation holds input after the tap (waits of the removal and gravity steps).
double removal_seconds(int direction);

}  // namespace levels
