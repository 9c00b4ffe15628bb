// Pair removal with its effects and gold, and the win check.
#include <limits>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/tween.h"
#include "state/audio_ctr.h"
#include "state/small_behaviours.h"

namespace {

// Takes a joined pair off the board, pays out gold tiles and decides whether the level is won.
// ShowEffEat expects the pair in blockA and blockB with the board locked; it updates the model and
// the tiles, counts down the bombs and starts Align, which leads to CheckWin once the tiles have
// settled. Coins and bursts are display and do not hold up that path.
void replay(eng::Object* effect, eng::Vec3 at) {
  if (!effect) return;
  effect->set_position(at);
  effect->set_active(false);
  effect->set_active(true);
}

void coin_landed(eng::Object* coin, bool second) {
  GCtr& g = *GCtr::ins;
  // Coins are pooled, so a landed one is switched off and moved away instead of destroyed.
  coin->set_active(false);
  coin->set_position({100, 100, 0});
  if (g.txGold) {
    // The later coin alone updates the number, so the counter changes once for the pair.
    if (second) g.txGold->set_int(DT::GOLD);
    eng::Object& t = g.txGold->object();
    t.local_scale = {2, 2, 2};
    eng::tween_scale(t, {1, 1, 1}, 0.4f);  // on game time: the pop pauses with the game
    eng::Object* eff = second ? g.effEatGoldB : g.effEatGoldA;
    if (eff) {
      eff->set_position(t.position());
      eff->set_active(true);
    }
  }
  AudioCtr::Plays(AudioCtr::NameSd::_noCoin);
}

void fly_coin(eng::Object* from, float seconds, bool second) {
  GCtr& g = *GCtr::ins;
  const eng::Vec3 target = g.txGold ? g.txGold->object().position() : eng::Vec3{};
  // With reduced motion the coin waits on the counter instead of flying across the screen to it.
  eng::Object* coin = OB::_CREATEOB(2, DT::REDUCED_MOTION ? target : from->position(), g.BOX);
  eng::tween_move(*coin, target, seconds).set_ease(eng::Ease::InBack).set_real_time().on_complete([coin, second] {
    coin_landed(coin, second);
  });
}

}  // namespace

eng::Sequence GCtr::ShowEffEat() {
  GCtr& g = *ins;
  eng::Object* A = blockA;
  eng::Object* B = blockB;
  if (!g.timeGo) {
    g.tPlay.stop();
    g.start_clock();
  }
  co_await timeReset;
  // The level was reset or left during the wait: this pair belongs to a board that is gone.
  if (phase != Phase::Settling) co_return;
  // The clock's first tick is the level's start: before it a removal counts no bomb down.
  const bool counts_down = g.timeGo;
  const int a = cell_of(A), b = cell_of(B);
  const turn::Step removal = run_turn([&](turn::Play& p) { return turn::remove_pair(p, a, b, counts_down); });
  if (removal.events.front().gold) {
    fly_coin(A, 1.0f, false);
    fly_coin(B, 1.5f, true);
    add_capped(DT::GOLD, 2, kMaxGold);
    saveSystem::SaveData();
    goldPlus = goldPlus > std::numeric_limits<std::int32_t>::max() - 2 ? goldPlus : goldPlus + 2;
  }
  AudioCtr::Plays(AudioCtr::NameSd::_breakBlock);
  replay(g.effBlockA, A->position());
  replay(g.effBlockB, B->position());
  if (g.LineTemp) g.LineTemp->set_active(false);
  sqr(A)->SetType(2);
  sqr(B)->SetType(2);
  blockA = nullptr;
  blockB = nullptr;
  lockClickBlock = false;
  if (counts_down) bomb_countdown(removal);
  if (phase == Phase::Settling) {
    // The board as the player now sees it outlasts a kill during the slide (a gold pair must not come back).
    if (!DT::SAVEALL) DT::SAVEBOARD();
    if (g.timeGo) {
      lockClickBlock = true;
      g.start_sequence(Align((*g._AlignDir)[static_cast<std::size_t>(g.alignNArr)]));
      advance_align_program();
    } else {
      settle();
    }
  }
  ResetAllBlock();
}

namespace {

// A cleared board: the level is won, once.
void win() {
  // One outcome per level: a level already won, lost or awaiting its revive opens no completed popup.
  using Phase = GCtr::Phase;
  if (GCtr::phase == Phase::Won || GCtr::phase == Phase::Defeated || GCtr::phase == Phase::Lost) return;
  GCtr::phase = Phase::Won;
  GCtr::time_up_pending = false;
  GCtr::settings_wanted = false;
  if (GCtr::ins) GCtr::ins->tPlay.stop();
  if (GCtr::screens.completed) GCtr::screens.completed(true);
}

// A board left in play: its dead-board check from the round the turn's end made, then the settled board
// is recorded, so that an app killed mid-level keeps what was played.
void play_on(const turn::Step& first_round) {
  GCtr::ResetAllBlock();
  GCtr::AutoShuffle(first_round);
  if (!DT::SAVEALL) DT::SAVEBOARD();
}

turn::Step end_turn(bool time_up) {
  return GCtr::run_turn(
      [time_up](turn::Play& p) {
        p.time_up = time_up;
        return turn::end_turn(p, GCtr::shuffle_draw);
      },
      GCtr::reshuffles_itself());
}

}  // namespace

void GCtr::CheckWin() {
  const turn::Step end = end_turn(false);
  if (end.outcome == turn::Outcome::Cleared) win();
  else play_on(end);
}

void GCtr::settle() {
  // A turn of a level that was left or reset in the meantime settles nothing.
  if (phase != Phase::Settling) return;
  const turn::Step end = end_turn(time_up_pending);
  switch (end.outcome) {
    case turn::Outcome::Cleared: win(); return;
    case turn::Outcome::TimeUp:
      time_up_pending = false;
      if (!DT::SAVEALL) DT::SAVEBOARD();
      defeat(1);
      return;
    default: break;
  }
  phase = Phase::Playing;
  play_on(end);
  lockClickBlock = false;
  if (settings_wanted) {
    settings_wanted = false;
    request_settings();
  }
}

void GCtr::ShowText(eng::Vec3 pos, int vl, int ncl) {
  eng::Object* o = OB::_CREATEOB(1, pos, ins->BOX);
  auto* fx = o ? o->get<txEffCtr>() : nullptr;
  if (!fx || !fx->tx) return;
  if (ncl >= 0 && ncl < static_cast<int>(ins->txColor.size()))
    fx->tx->color = ins->txColor[static_cast<std::size_t>(ncl)];
  // Shown negated: a vl of 5 reads -5.
  fx->tx->set_int(-static_cast<long long>(vl));
}
