// Dead-board detection: the pair search, the permutation of shown tiles, the in-play check and the
// level-start check. Both checks give up after kMaxPermutations permutations in a row: a board whose shown
// tiles admit no move under any arrangement (tiles too far apart for the nine-cell segments, say) would
// otherwise shuffle for ever. The player then sees "No more move" and can use the items.
// From the shuffle item's level on, the in-play check leaves a dead board to the player ("No more move").
// The level-start check reshuffles a dead board on every level, a resumed one as much as a fresh deal: a
// level never opens on a board without a move.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/log.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"

namespace {
constexpr int kMaxPermutations = 32;

bool shuffle_unlocked() { return DT::LEVEL + 1 >= GCtr::ins->_LvUnlockItem[2]; }

eng::Sequence first_load_check(int permutations) {
  co_await GCtr::timeReset;
  // A level left for the home screen (or won, on a board resumed empty) is checked when it is loaded again.
  if (GCtr::phase != GCtr::Phase::Ready && GCtr::phase != GCtr::Phase::Playing) co_return;
  if (GCtr::find_pair()) {
    if (DT::LEVEL == 0) GCtr::RunHint();  // the first level's automatic hint; a picked tile keeps its look
    // The board to resume is the one with a move, not the dead one saved before the check.
    if (permutations > 0 && !DT::SAVEALL) DT::SAVEBOARD();
    co_return;
  }
  if (permutations >= kMaxPermutations) {
    eng::log_line("level start: no move after " + std::to_string(permutations) + " shuffles");
    GCtr::ShowNoti(7);
    co_return;
  }
  GCtr::permute_shown(true);
  GCtr::ins->start_sequence(first_load_check(permutations + 1));
}
}  // namespace

bool GCtr::find_pair() {
  const board::Pair p = board::first_pair(model);
  obAtemp = tile_at(p.a);
  obBtemp = tile_at(p.b);
  return p.b >= 0;
}

void GCtr::permute_shown(bool with_sound) {
  // The game's own reshuffles play the sound; the shuffle item's does not.
  record(with_sound ? "shuffle auto" : "shuffle item");
  if (with_sound) AudioCtr::Plays(AudioCtr::NameSd::_autoShuffle);
  const std::vector<board::Move> moves =
      board::permute_shown(model, [](std::vector<int>& order) { FScript::Shuffle(order); });
  for (int i = 0; i < model.size(); ++i)
    if (model.shown(i)) set_picture(i);
  if (ins->shuffled) ins->shuffled(moves);
}

void GCtr::AutoShuffle() {
  for (int permutations = 0;; ++permutations) {
    if (find_pair()) {
      if (DT::LEVEL == 0 && ins->autoHintLv1 == 0) {
        GCtr::RunHint();  // the first level's automatic hint; a picked tile keeps its look
        ins->autoHintLv1 += 1;
      }
      return;
    }
    if (shuffle_unlocked() || permutations >= kMaxPermutations) {
      if (permutations >= kMaxPermutations)
        eng::log_line("auto shuffle: no move after " + std::to_string(permutations) + " shuffles");
      ShowNoti(7);
      return;
    }
    permute_shown(true);
    ShowNoti(4);
    ResetAllBlock();
  }
}

eng::Sequence GCtr::CheckShuffleFirstLoadLevel() { return first_load_check(0); }
