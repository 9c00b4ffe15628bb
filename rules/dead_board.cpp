// Dead-board detection: the in-play check and the level-start check run core's dead-board check
// (turn::check_moves) a round at a time, and show each reshuffle it makes before the next round; both give
// up after turn::kMaxPermutations reshuffles in a row. The player then sees "No more move" and can use the
// items. From the shuffle item's level on, the in-play check leaves a dead board to the player ("No more
// move"). The level-start check reshuffles a dead board on every level, a resumed one as much as a fresh
// deal, a round every timeReset: a level never opens on a board without a move.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/log.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"

namespace {

turn::Step check_round(int made, bool self_shuffles) {
  return GCtr::run_turn([made](turn::Play& p) { return turn::check_moves(p, GCtr::shuffle_draw, made); },
                        self_shuffles);
}

eng::Sequence first_load_check(int permutations) {
  co_await GCtr::timeReset;
  // A level left for the home screen (or won, on a board resumed empty) is checked when it is loaded again.
  if (GCtr::phase != GCtr::Phase::Ready && GCtr::phase != GCtr::Phase::Playing) co_return;
  const turn::Step round = check_round(permutations, true);
  GCtr::keep_probe(round.pair);
  switch (round.outcome) {
    case turn::Outcome::Moves:
      if (DT::LEVEL == 0) GCtr::RunHint();  // the first level's automatic hint; a picked tile keeps its look
      // The board to resume is the one with a move, not the dead one saved before the check.
      if (permutations > 0 && !DT::SAVEALL) DT::SAVEBOARD();
      co_return;
    case turn::Outcome::Dead:
      eng::log_line("level start: no move after " + std::to_string(permutations) + " shuffles");
      GCtr::ShowNoti(7);
      co_return;
    default: GCtr::show_reshuffle(round.events.front()); GCtr::ins->start_sequence(first_load_check(permutations + 1));
  }
}

}  // namespace

void GCtr::shuffle_draw(std::vector<int>& order) { FScript::Shuffle(order); }

bool GCtr::find_pair() {
  const board::Pair p = board::first_pair(model);
  keep_probe(p);
  return p.b >= 0;
}

void GCtr::keep_probe(board::Pair p) {
  obAtemp = tile_at(p.a);
  obBtemp = tile_at(p.b);
}

void GCtr::show_reshuffle(const turn::Event& reshuffled) {
  // The game's own reshuffles play the sound; the shuffle item's does not.
  record(reshuffled.item ? "shuffle item" : "shuffle auto");
  if (!reshuffled.item) AudioCtr::Plays(AudioCtr::NameSd::_autoShuffle);
  for (int i = 0; i < model.size(); ++i)
    if (model.shown(i)) set_picture(i);
  if (ins->shuffled) ins->shuffled(reshuffled.moves);
}

void GCtr::permute_shown() {
  const turn::Step s = run_turn([](turn::Play& p) { return turn::use_shuffle(p, shuffle_draw); });
  show_reshuffle(s.events.front());
}

bool GCtr::reshuffles_itself() { return DT::LEVEL + 1 < ins->_LvUnlockItem[2]; }

void GCtr::AutoShuffle(const turn::Step& first_round) {
  const turn::Step* round = &first_round;
  turn::Step next;
  for (int made = 0;; ++made) {
    keep_probe(round->pair);
    switch (round->outcome) {
      case turn::Outcome::Moves:
        if (DT::LEVEL == 0 && ins->autoHintLv1 == 0) {
          GCtr::RunHint();  // the first level's automatic hint; a picked tile keeps its look
          ins->autoHintLv1 += 1;
        }
        return;
      case turn::Outcome::Dead:
        if (made >= turn::kMaxPermutations)
          eng::log_line("auto shuffle: no move after " + std::to_string(made) + " shuffles");
        ShowNoti(7);
        return;
      default:
        show_reshuffle(round->events.front());
        ShowNoti(4);
        ResetAllBlock();
    }
    next = check_round(made + 1, reshuffles_itself());
    round = &next;
  }
}

eng::Sequence GCtr::CheckShuffleFirstLoadLevel() { return first_load_check(0); }
