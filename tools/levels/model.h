// A level as the game plays it, on the pure board model: the table rows, the deal a seed gives, and the
// game's own turn step (core/turn.h) for each removal (bomb countdown, gravity step, program advance,
// dead-board check).
// The designer's tool runs its searches, bots and economy runs on this, never on the engine.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/level_table.h"
#include "core/turn.h"

namespace levels {

struct Level {
  int number = 0;  // 1-based, as the game shows it
  int line = 0;    // line of the row in its file
  std::string name;
  std::string note;  // the column after the game's ten, which the game does not read: "hard", "breather"
  table::LevelRow row;
};

enum Item { kHint = 0, kMagic = 1, kShuffle = 2 };
inline constexpr const char* kItemNames[3] = {"hint", "magic", "shuffle"};

struct ItemTable {
  std::array<int, 3> unlock{1, 1, 1};  // 1-based level from which each item can be used
  std::array<int, 3> price{1, 1, 1};   // gold per use
  bool unlocked(int item, int level_number) const { return level_number >= unlock[static_cast<std::size_t>(item)]; }
};

struct RowFault {
  int line = 0, level = 0;
  std::string what;
};

struct Tables {
  std::vector<Level> levels;     // the playable rows, in order
  std::vector<RowFault> faults;  // rows the game would refuse
  int rows = 0;                  // level rows after the header, faulty ones included
  // The file ends with a line feed: the game reads an empty row after the last, which the tool skips.
  bool trailing_line_feed = false;
  ItemTable items;
  bool have_items = false;
};

// Reads a level table and, when items_path is not empty, an item table, as the game filters and parses
// them. False (with error) only when a file cannot be read or the item table is malformed.
bool read_tables(const std::string& level_path, const std::string& items_path, Tables& out, std::string& error);
bool read_text(const std::string& path, std::string& text);

// Seconds from the first removal until the clock runs out, as the game's clock counts them (a minute's
// zero second is never shown, so 2:30 lasts 148 s).
int clock_seconds(const std::vector<std::int32_t>& time_play);

int pairs_of(const table::LevelRow& row);
// Picture kinds actually dealt (gold pairs come first, then the pictures in turn), and pairs per kind.
int kinds_of(const table::LevelRow& row);
double pairs_per_kind(const table::LevelRow& row);

// The gravity program (alignNArr, alignNTurn) is the game's own.
using Program = turn::Program;

// Shuffles drawn by the tool itself (in-play reshuffles, the shuffle item): a seedable generator, so a run
// replays.
using Rng = std::mt19937_64;
board::ShuffleFn shuffle_with(Rng& rng);

// The most reshuffles in a row the game's dead-board checks make before they give up.
using turn::kMaxPermutations;

// A level in play from its first removal on (the clock runs, so every removal counts the bombs down and
// starts a gravity step): the game's turn::Play (board, program, whether a dead board reshuffles by itself
// before the shuffle item unlocks, removals, gold pairs) and the level's number.
struct Game : turn::Play {
  int level_number = 0;
};

enum class Settle { Moves, Cleared, Dead, Exploded };
// Where a removal leaves the game: with a move, won, dead (past the unlock, or after the game's reshuffles
// gave up), or lost to a bomb.

Game start_game(const Level& level, const ItemTable& items, board::Board dealt);

// A removal by path, as the game runs it with the clock going (turn::play_pair): both tiles go, the bombs
// count down (one at 1 or less goes off), the gravity step of the program's entry closes the board up and the
// program moves on; then the win check and the in-play dead-board check. Reshuffles that the game makes by
// itself draw from shuffle and are counted in auto_shuffles.
Settle remove_pair(Game& g, int a, int b, const board::ShuffleFn& shuffle, int* auto_shuffles = nullptr);
// The magic item (turn::use_magic): the first equal pair in cell order goes without a path, no countdown,
// no gravity.
Settle magic(Game& g, const board::ShuffleFn& shuffle, int* auto_shuffles = nullptr);
// The win check and dead-board check after any change.
Settle settle(Game& g, const board::ShuffleFn& shuffle, int* auto_shuffles);

// Every pair of shown tiles that a path joins now, each once (a < b), in cell order.
struct Move {
  int a, b;
};
void moves_of(const board::Board& b, std::vector<Move>& out);
int count_moves(const board::Board& b, int cap = 1 << 30);

// ---- the game's deal ----

// The deal pairfall-sim makes with --seed S on a fresh data folder (launch, then the level started): the
// engine generator seeded with S, after the draws the first run and the home screen make, deals the board;
// the level-start check then reshuffles a dead deal with the seeded strong source, as the game does.
struct Deal {
  board::Board board;
  int start_shuffles = 0;  // reshuffles of the level-start check
  bool stuck = false;      // the check gave up: no move after kMaxPermutations reshuffles
};
Deal deal_for_seed(const table::LevelRow& row, std::uint64_t seed);

}  // namespace levels
