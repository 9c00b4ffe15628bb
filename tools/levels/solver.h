// The exact search: can a dealt level be cleared without items? A depth-first search over every removal a
// path allows, with the real bomb countdown and gravity program, and the positions already found to fail
// kept by hash. A search that reaches its node limit says "unknown", never "unwinnable".
#pragma once
#include <cstdint>
#include <vector>

#include "tools/levels/model.h"

namespace levels {

enum class Verdict { Clearable, Unwinnable, Unknown };
const char* verdict_name(Verdict v);

struct SolveResult {
  Verdict verdict = Verdict::Unknown;
  long long nodes = 0;
  std::vector<Move> line;  // the removals that clear the board, when clearable
  // The cause of the deepest failure seen (dead board or bomb), to say why a deal is unwinnable.
  int dead_ends = 0, explosions = 0;
};

struct SolveOptions {
  long long node_limit = 200000;
};

// Searches from a game as dealt (the level-start check done). Reshuffles the game would make by itself
// before the shuffle item unlocks are drawn from a generator seeded by the position, so that the search
// meets the same reshuffle whenever it reaches the same board.
SolveResult solve(const Game& start, const SolveOptions& options);

// True when every way of playing the dealt game loses (a dead board or a bomb) within `removals` removals:
// a deal no player can do anything with.
bool dead_within(const Game& start, int removals);

}  // namespace levels
