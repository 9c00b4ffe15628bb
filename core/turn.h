// A move as a pure step: what a removal, the magic item, the shuffle item or the clock does to a level in
// play, and the events a scene shows for it. No time passes here and nothing is drawn: a step changes the
// Play value at once and says what happened, in order, so the game animates the events and the level tool
// searches and plays on the same steps.
//
// The game runs a removal in three steps with animations between them (remove_pair, then slide once the
// pair's effects are shown, then settle once the slide lands), and the magic item in two (take_magic_pair,
// then settle once the bolts land); the tool runs them back to back (play_pair, use_magic). The random
// draws are the caller's (a shuffle function), taken in the same order either way.
#pragma once
#include <cstdint>
#include <vector>

#include "core/board.h"
#include "core/path_finder.h"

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

// The gravity program's move after one removal: `done` counts the removals made under entry `entry`, which
// holds dir[entry] for turn[entry] removals; then the next entry, cycling. Nothing moves without entries.
void advance_program(const std::vector<std::int32_t>& dir, const std::vector<std::int32_t>& turn, int& entry,
                     int& done);

// The gravity program: entry k holds dir[k] for turn[k] removals, then the next entry, cycling.
struct Program {
  std::vector<std::int32_t> dir, turn;
  int entry = 0, done = 0;  // which entry, and removals made under it
  std::int32_t current() const {
    return dir.empty() ? 0 : dir[static_cast<std::size_t>(entry % static_cast<int>(dir.size()))];
  }
  void advance() { advance_program(dir, turn, entry, done); }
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
  // The clock ran out while the turn was settling: the pair had been accepted before, so the turn is played
  // out, and unless it clears the board it ends in the defeat.
  bool time_up = false;
};

enum class EventKind {
  Removed,     // a, b: the pair left the board (gold: a gold pair)
  Warned,      // bomb: its counter reached 3
  Exploded,    // bomb: it went off; the level is lost
  Slid,        // moves: gravity closed the board up toward program code `code` (none gives no event)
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
  Moves,        // a move is on the board
  Cleared,      // won
  Dead,         // no move; the player has items, or nothing
  Exploded,     // lost to a bomb
  TimeUp,       // lost to the clock, which ran out while the turn settled
  Sliding,      // remove_pair's answer while the turn goes on (slide, then settle)
  Settling,     // take_magic_pair's answer: the pair is gone, settle follows
  Reshuffling,  // check_moves made one reshuffle: the board is to be checked again
};

struct Step {
  Outcome outcome = Outcome::Moves;
  std::vector<Event> events;
  // The dead-board check's last probe (settle, check_moves): the first tile in cell order with a partner
  // and that partner, as board::first_pair gives them (b −1 when none); the hint shows it.
  board::Pair pair;
};

// The pair leaves the board and the bombs count down, bomb by bomb in number order (one at 1 or less goes
// off and ends the countdown). With the clock not yet running (the level's first removal starts it), the
// caller passes counts_down false. Outcome Exploded, or Sliding when the turn goes on.
Step remove_pair(Play& play, int a, int b, bool counts_down = true);
// The gravity step of the program's current code, then the program moves on.
Step slide(Play& play);
// The gravity step of a code taken from the program earlier: the game takes the code and moves the program
// on at the removal, and slides a moment later. The program is left as it is.
Step slide(Play& play, std::int32_t code);
// The win check, then the dead-board check: a board without a move is reshuffled (while the game
// reshuffles by itself) until it has one or kMaxPermutations reshuffles were made.
Step settle(Play& play, const board::ShuffleFn& shuffle);
// settle's first part, as the game ends a turn: the win check (Cleared), the clock's (TimeUp, no dead-board
// check), then the dead-board check's first round (check_moves with made 0); on Reshuffling the rounds go on
// from made 1.
Step end_turn(Play& play, const board::ShuffleFn& shuffle);
// One round of the dead-board check, `made` reshuffles into it: Moves when the board has a move; Dead when
// no reshuffle of the game's own comes (self_shuffles off, or kMaxPermutations made); else one reshuffle and
// Reshuffling, the board to be checked again with made + 1. settle runs the rounds back to back; the game
// shows each reshuffle before the next round, and its level-start check waits a moment between them.
Step check_moves(Play& play, const board::ShuffleFn& shuffle, int made);
// remove_pair, slide and settle back to back, as a turn ends when no animation stands between them.
Step play_pair(Play& play, int a, int b, const board::ShuffleFn& shuffle);
// The magic item: the first equal pair in cell order goes without a path, with no countdown and no
// gravity, then settle. Nothing to remove: Outcome Moves and no event.
Step use_magic(Play& play, const board::ShuffleFn& shuffle);
// The magic item's removal alone (Outcome Settling; settle follows), or nothing to remove (Moves, no event).
Step take_magic_pair(Play& play);
// The shuffle item: the shown pictures are permuted; no dead-board check follows (the player shuffled).
Step use_shuffle(Play& play, const board::ShuffleFn& shuffle);

}  // namespace turn
