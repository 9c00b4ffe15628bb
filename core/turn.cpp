#include "core/turn.h"

#include <utility>

#include "core/path_finder.h"

namespace turn {

const char* gravity_name(std::int32_t code) {
  static const char* const kNames[kGravityCodes] = {"none", "left", "up", "right", "down"};
  return is_gravity(code) ? kNames[code] : "?";
}

void Program::advance() {
  if (dir.empty()) return;
  done += 1;
  const std::size_t k = static_cast<std::size_t>(entry);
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
  Step step;
  step.outcome = Outcome::Sliding;
  Event e{EventKind::Slid};
  e.code = play.program.current();
  board::gravity(play.board, e.code, e.moves);
  play.program.advance();
  step.events.push_back(std::move(e));
  return step;
}

Step settle(Play& play, const board::ShuffleFn& shuffle) {
  Step step;
  if (play.board.cleared()) {
    step.events.push_back(Event{EventKind::Cleared});
    step.outcome = Outcome::Cleared;
    return step;
  }
  for (int k = 0;; ++k) {
    if (board::any_move(play.board)) {
      step.outcome = Outcome::Moves;
      return step;
    }
    if (!play.self_shuffles || k >= kMaxPermutations) {
      step.events.push_back(Event{EventKind::Dead});
      step.outcome = Outcome::Dead;
      return step;
    }
    Event e{EventKind::Reshuffled};
    e.moves = board::permute_shown(play.board, shuffle);
    step.events.push_back(std::move(e));
  }
}

namespace {
void append(Step& into, Step&& from) {
  for (Event& e : from.events) into.events.push_back(std::move(e));
  into.outcome = from.outcome;
}
}  // namespace

Step play_pair(Play& play, int a, int b, const board::ShuffleFn& shuffle) {
  Step step = remove_pair(play, a, b);
  if (step.outcome == Outcome::Exploded) return step;
  append(step, slide(play));
  append(step, settle(play, shuffle));
  return step;
}

Step use_magic(Play& play, const board::ShuffleFn& shuffle) {
  const board::Pair p = board::first_equal_pair(play.board);
  if (p.b < 0) return Step{};
  Step step;
  Event removed{EventKind::Removed};
  removed.a = p.a;
  removed.b = p.b;
  removed.item = true;
  removed.gold = play.board.type(p.a) == board::kGoldTile;
  play.board.remove(p.a);
  play.board.remove(p.b);
  step.events.push_back(std::move(removed));
  append(step, settle(play, shuffle));
  return step;
}

Step use_shuffle(Play& play, const board::ShuffleFn& shuffle) {
  Step step;
  Event e{EventKind::Reshuffled};
  e.item = true;
  e.moves = board::permute_shown(play.board, shuffle);
  step.events.push_back(std::move(e));
  step.outcome = board::any_move(play.board) ? Outcome::Moves : Outcome::Dead;
  return step;
}

}  // namespace turn
