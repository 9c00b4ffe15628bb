/*
 * Plays out a removal or an item on a Play value, changing the board in place and returning a Step
 * with the events in order. A path removal passes through remove_pair, slide and settle, where
 * settle is end_turn plus further check_moves rounds while the answer is Reshuffling. The magic
 * item joins at settle; the shuffle item makes its own single check.
 */
#include "core/turn.h"

#include <utility>

#include "core/path_finder.h"

namespace turn {

const char* gravity_name(std::int32_t code) {
  static const char* const kNames[kGravityCodes] = {"none", "left", "up", "right", "down"};
  return is_gravity(code) ? kNames[code] : "?";
}

void advance_program(const std::vector<std::int32_t>& dir, const std::vector<std::int32_t>& turn, int& entry,
                     int& done) {
  if (dir.empty()) return;
  done += 1;
  const std::size_t k = static_cast<std::size_t>(entry);
  // An entry with no count in turn, or a count below 1, still lasts one removal. With dir {1, 3}
  // and turn {2, 1}, successive removals run under codes 1, 1, 3, 1.
  if (k >= turn.size() || done >= turn[k]) {
    entry = (entry + 1) % static_cast<int>(dir.size());
    done = 0;
  }
}

Step remove_pair(Play& play, int a, int b, bool counts_down) {
  Step step;
  Event removed{EventKind::Removed};
  removed.a = a;
  removed.b = b;
  removed.gold = play.board.type(a) == board::kGoldTile;
  if (removed.gold) ++play.gold_pairs;
  play.board.remove(a);
  play.board.remove(b);
  ++play.removals;
  step.events.push_back(std::move(removed));
  step.outcome = Outcome::Sliding;
  if (!counts_down) return step;
  const board::Countdown down = board::count_down(play.board);
  for (int k : down.warned) {
    Event e{EventKind::Warned};
    e.bomb = k;
    step.events.push_back(std::move(e));
  }
  if (down.exploded >= 0) {
    Event e{EventKind::Exploded};
    e.bomb = down.exploded;
    step.events.push_back(std::move(e));
    step.outcome = Outcome::Exploded;
  }
  return step;
}

Step slide(Play& play) {
  // Read before the advance, which may already step to the next entry.
  const std::int32_t code = play.program.current();
  play.program.advance();
  return slide(play, code);
}

Step slide(Play& play, std::int32_t code) {
  Step step;
  step.outcome = Outcome::Sliding;
  Event e{EventKind::Slid};
  e.code = code;
  if (board::gravity(play.board, code, e.moves)) step.events.push_back(std::move(e));
  return step;
}

Step check_moves(Play& play, const board::ShuffleFn& shuffle, int made) {
  Step step;
  step.pair = board::first_pair(play.board);
  if (step.pair.b >= 0) {
    step.outcome = Outcome::Moves;
    return step;
  }
  // Rounds 0 to 31 may each reshuffle, so the board left by the 32nd reshuffle is still checked,
  // in round 32, before Dead is given.
  if (!play.self_shuffles || made >= kMaxPermutations) {
    step.events.emplace_back(EventKind::Dead);
    step.outcome = Outcome::Dead;
    return step;
  }
  Event e{EventKind::Reshuffled};
  e.moves = board::permute_shown(play.board, shuffle);
  step.events.push_back(std::move(e));
  step.outcome = Outcome::Reshuffling;
  return step;
}

namespace {
// Events add up, but outcome and pair are overwritten even by a part that never set pair, so the
// part that ends the turn must come last.
void append(Step& into, Step&& from) {
  for (Event& e : from.events) into.events.push_back(std::move(e));
  into.outcome = from.outcome;
  into.pair = from.pair;
}
}  // namespace

Step end_turn(Play& play, const board::ShuffleFn& shuffle) {
  // Tested before the clock, so a last pair wins even with time_up set, and before check_moves,
  // which finds no pair on an empty board and would not report a win.
  if (play.board.cleared()) {
    Step step;
    step.events.emplace_back(EventKind::Cleared);
    step.outcome = Outcome::Cleared;
    return step;
  }
  if (play.time_up) {
    Step step;
    step.outcome = Outcome::TimeUp;
    return step;
  }
  return check_moves(play, shuffle, 0);
}

Step settle(Play& play, const board::ShuffleFn& shuffle) {
  Step step = end_turn(play, shuffle);
  for (int made = 1; step.outcome == Outcome::Reshuffling; ++made) append(step, check_moves(play, shuffle, made));
  return step;
}

Step play_pair(Play& play, int a, int b, const board::ShuffleFn& shuffle) {
  Step step = remove_pair(play, a, b);
  // After an explosion the board does not slide and the program stays on its current entry.
  if (step.outcome == Outcome::Exploded) return step;
  append(step, slide(play));
  append(step, settle(play, shuffle));
  return step;
}

Step use_magic(Play& play, const board::ShuffleFn& shuffle) {
  Step step = take_magic_pair(play);
  if (step.outcome == Outcome::Settling) append(step, settle(play, shuffle));
  return step;
}

Step take_magic_pair(Play& play) {
  const board::Pair p = board::first_equal_pair(play.board);
  if (p.b < 0) return Step{};
  Step step;
  step.outcome = Outcome::Settling;
  Event removed{EventKind::Removed};
  removed.a = p.a;
  removed.b = p.b;
  removed.item = true;
  removed.gold = play.board.type(p.a) == board::kGoldTile;
  // Removed directly rather than through remove_pair, so removals and gold_pairs stay as they
  // were.
  play.board.remove(p.a);
  play.board.remove(p.b);
  step.events.push_back(std::move(removed));
  return step;
}

Step use_shuffle(Play& play, const board::ShuffleFn& shuffle) {
  Step step;
  Event e{EventKind::Reshuffled};
  e.item = true;
  e.moves = board::permute_shown(play.board, shuffle);
  step.events.push_back(std::move(e));
  // Only a yes or no is taken here: step.pair keeps b at −1 even when the outcome is Moves.
  step.outcome = board::any_move(play.board) ? Outcome::Moves : Outcome::Dead;
  return step;
}

}  // namespace turn
