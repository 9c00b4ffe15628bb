// The daily puzzle: one board a day, the same deal for every player and on every compiler, chosen by the date
// (UTC, "YYYY-MM-DD") from the shipped level table, and the replay that checks a reported clear against it.
//
// The day's row is one of the table's levels 21 to 120 that has no bombs and is neither a "hard" nor a "clock"
// row (the designer's mark in the Note column): a board where a fast, clean clear is what ranks, not a fuse's
// luck. The date's FNV-1a hash picks the row and seeds two generators defined here: one deals the board, the
// other draws every reshuffle the game makes of its own (the daily has no items, and the game reshuffles a dead
// board itself on every daily row), so a replay of the same moves meets the same boards.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "core/level_table.h"
#include "core/turn.h"

namespace daily {

// The fastest a player is taken to clear a pair: a reported time below moves × this is refused.
inline constexpr double kMinSecondsPerMove = 0.3;
// The levels (1-based, inclusive) the day's row is chosen from.
inline constexpr int kFirstLevel = 21;
inline constexpr int kLastLevel = 120;

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view text);

// splitmix64: small, fixed, the same sequence everywhere.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  int range(int lo, int hi);  // [lo, hi); lo when the range is empty
  int byte() { return static_cast<int>(next() & 0xFFu); }
  // The uniform shuffle the game uses (board::byte_shuffle) on this generator's bytes.
  void shuffle(std::vector<int>& list);
  // Where the sequence stands: Generator(state()) draws on as this one would.
  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

// Days since 1970-01-01 of a real calendar date written "YYYY-MM-DD" (years 2000 to 9999); false for any other
// text.
bool day_number(std::string_view date, std::int64_t& days);
// The date "YYYY-MM-DD" of a day number.
std::string date_of(std::int64_t days);
// The UTC date of a time in seconds since the epoch.
std::string date_at(std::int64_t unix_seconds);

// The level rows of a level table's text as the game reads it: lines naming package_id dropped, then the
// header; a row keeps its place (index = level − 1) even when it cannot be played.
std::vector<std::string> table_rows(const std::string& text, const std::string& package_id);
// The level indices (0-based) a daily may use, in table order.
std::vector<int> candidates(const std::vector<std::string>& rows);

struct Day {
  std::string date;
  int level = -1;  // index into the rows
  table::LevelRow row;
  board::Board board;  // as dealt, before the level-start check
  std::uint64_t seed = 0;
};
// The day's row and deal; false when the date is not one or the table has no row a daily may use.
bool deal_of_day(std::string_view date, const std::vector<std::string>& rows, Day& out);

// The seed of the generator that draws the day's reshuffles.
inline std::uint64_t play_seed(const Day& day) { return day.seed ^ 0x9E3779B97F4A7C15ull; }
// The level in play at the start: the day's board with its gravity program, reshuffled by the level-start check
// (turn::settle) while it has no move, as the game opens every level.
turn::Play start(const Day& day, Generator& reshuffles);

// A number for a board's cells (size, types, shown flags, bombs): two boards that play the same give the same.
std::uint64_t fingerprint(const board::Board& b);

struct Move {
  int a = -1, b = -1;  // cell indices, as board::Board::index gives them
};

enum class Refusal {
  None,
  Date,        // not a date, or no row for it
  Cell,        // a cell off the board
  Hidden,      // a cell with no tile shown
  NotAPair,    // the same cell twice, or two pictures that differ
  NoPath,      // no path of the game's joins the pair
  AfterClear,  // a move after the board was cleared
  Stuck,       // the board was left with no move and the game's reshuffles gave up
  NotCleared,  // the moves end before the board is empty
  TooFast,     // the time is below moves × kMinSecondsPerMove
};
const char* refusal_name(Refusal r);

struct Verdict {
  Refusal refusal = Refusal::None;
  int move = -1;  // the move refused (0-based), −1 when the refusal is not one move's
  int moves = 0;  // moves played
  double min_seconds = 0;
  bool accepted() const { return refusal == Refusal::None; }
};
// Plays the moves on the day's board through core's turn step and says whether they clear it in the time
// reported.
Verdict replay(const Day& day, const std::vector<Move>& moves, double seconds);

}  // namespace daily
