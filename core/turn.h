// A move as a pure step: what a removal, the magic item, the shuffle item or the clock does to a level in
// play, and the events a scene shows for it. No time passes here and nothing is drawn: a step changes the
// Play value at once and says what happened, in order, so the game animates the events and the level tool
// searches and plays on the same steps.
//
// The game runs a removal in three steps with animations between them (remove_pair, then slide once the
// pair's effects are shown, then settle once the slide lands); the tool runs them back to back (play_pair).
// The random draws are the caller's (a shuffle function), taken in the same order either way.
#pragma once
#include <cstdint>
#include <vector>

#include "core/board.h"

namespace turn {

// The gravity program's direction codes, as level rows write them.
enum class Gravity : std::int32_t { None = 0, Left = 1, Up = 2, Right = 3, Down = 4 };
inline constexpr int kGravityCodes = 5;
inline bool is_gravity(std::int32_t code) { return code >= 0 && code < kGravityCodes; }
// A code that moves tiles: any but None.
inline bool slides(std::int32_t code) { return is_gravity(code) && code != static_cast<std::int32_t>(Gravity::None); }
// A short name of a code for reports and spoken cues ("none", "left", "up", "right", "down"); "?" for a
// code outside the enum.
const char* gravity_name(std::int32_t code);

// The most reshuffles in a row that the dead-board check makes before it gives up: a board whose shown
// tiles admit no move under any arrangement would otherwise shuffle for ever.
inline constexpr int kMaxPermutations = 32;

// The gravity program: entry k holds dir[k] for turn[k] removals, then the next entry, cycling.
struct Program {
  std::vector<std::int32_t> dir, turn;
  int entry = 0, done = 0;  // which entry, and removals made under it
  std::int32_t current() const {
    return dir.empty() ? 0 : dir[static_cast<std::size_t>(entry % static_cast<int>(dir.size()))];
  }
  void advance();
};

// A level in play.
struct Play {
  board::Board board;
  Program program;
  // Before the shuffle item unlocks the game reshuffles a dead board by itself; from then on a dead board
  // is the player's to shuffle.
  bool self_shuffles = true;
  int removals = 0;    // pairs removed by a path
  int gold_pairs = 0;  // gold pairs among them (the magic pays nothing)
};

enum class EventKind {
  Removed,     // a, b: the pair left the board (gold: a gold pair)
  Warned,      // bomb: its counter reached 3
  Exploded,    // bomb: it went off; the level is lost
  Slid,        // moves: gravity closed the board up toward program code `code`
  Reshuffled,  // moves: the game's own reshuffle of a dead board (item: the shuffle item's)
  Dead,        // no move left, and no reshuffle of the game's own will come
  Cleared,     // the board is empty: the level is won
};

struct Event {
  explicit Event(EventKind k) : kind(k) {}
  EventKind kind;
  int a = -1, b = -1;
  int bomb = -1;
  bool gold = false;
  bool item = false;
  std::int32_t code = 0;
  std::vector<board::Move> moves;
};

// Where a step leaves the level.
enum class Outcome {
  Moves,     // a move is on the board
  Cleared,   // won
  Dead,      // no move; the player has items, or nothing
  Exploded,  // lost to a bomb
  Sliding,   // remove_pair's answer while the turn goes on (slide, then settle)
};

struct Step {
  Outcome outcome = Outcome::Moves;
  std::vector<Event> events;
};

// The pair leaves the board and the bombs count down, bomb by bomb in number order (one at 1 or less goes
// off and ends the countdown). With the clock not yet running (the level's first removal starts it), the
// caller passes counts_down false. Outcome Exploded, or Sliding when the turn goes on.
Step remove_pair(Play& play, int a, int b, bool counts_down = true);
// The gravity step of the program's current code, then the program moves on.
Step slide(Play& play);
// The win check, then the dead-board check: a board without a move is reshuffled (while the game
// reshuffles by itself) until it has one or kMaxPermutations reshuffles were made.
Step settle(Play& play, const board::ShuffleFn& shuffle);
// remove_pair, slide and settle back to back, as a turn ends when no animation stands between them.
Step play_pair(Play& play, int a, int b, const board::ShuffleFn& shuffle);
// The magic item: the first equal pair in cell order goes without a path, with no countdown and no
// gravity, then settle. Nothing to remove: Outcome Moves and no event.
Step use_magic(Play& play, const board::ShuffleFn& shuffle);
// The shuffle item: the shown pictures are permuted; no dead-board check follows (the player shuffled).
Step use_shuffle(Play& play, const board::ShuffleFn& shuffle);

}  // namespace turn
