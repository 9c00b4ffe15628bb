// Gravity alignment: the model closes the tiles up toward one edge; the scene shows each move as a short
// slide of a pooled ghost on real time (the picture lands when it arrives), or with reduced motion as the
// ghost fading in on its new cell, and carries the bomb badges along, then the landing step and the win
// check.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/tween.h"
#include "state/audio_ctr.h"

void GCtr::advance_align_program() {
  GCtr& g = *ins;
  turn::advance_program(*g._AlignDir, *g._AlignTurn, g.alignNArr, g.alignNTurn);
}

eng::Sequence GCtr::Align(int dir) {
  GCtr& g = *ins;
  co_await timeReset;
  if (phase != Phase::Settling) co_return;  // the level was reset or left: its turn is over
  g.obT.clear();
  g.obT2.clear();
  if (dir != 0) AudioCtr::Plays(AudioCtr::NameSd::_swipe);
  // The code was taken from the program at the removal, which moved it on then.
  const turn::Step slid = run_turn([dir](turn::Play& p) { return turn::slide(p, dir); });
  if (!slid.events.empty()) {
    const std::vector<board::Move>& moves = slid.events.front().moves;
    // The board has its new places: they are what a relaunch resumes, even before the slide lands.
    if (!DT::SAVEALL) DT::SAVEBOARD();
    // Every moving picture leaves its cell before any lands: a cell may be both. A picture that stays
    // needs no ghost.
    std::vector<eng::Object*> ghosts;
    ghosts.reserve(moves.size());
    for (const board::Move& m : moves) {
      if (m.from == m.to) {
        ghosts.push_back(nullptr);
        continue;
      }
      SQR& s = *sqr(tile_at(m.from));
      eng::Object* ghost = OB::_CREATEOB(4, s.object().position(), g.BOX);
      if (auto* gs = ghost->get<eng::SpriteRenderer>()) gs->sprite = s.spr->sprite;
      ghosts.push_back(ghost);
      s.spr->set_enabled(false);
    }
    for (std::size_t k = 0; k < moves.size(); ++k) {
      const board::Move& m = moves[k];
      SQR& dst = *sqr(tile_at(m.to));
      const int bomb = model.bomb_id(m.to);
      if (bomb >= 0 && static_cast<std::size_t>(bomb) < g.textBomb.size() &&
          g.textBomb[static_cast<std::size_t>(bomb)]) {
        eng::Object* badge = g.textBomb[static_cast<std::size_t>(bomb)]->object().parent();
        eng::Object& pic = dst.picture();
        badge->set_parent(&pic, true);
        const eng::Vec3 p = pic.position();
        badge->set_position({p.x - 0.4f, p.y - 0.25f, p.z});
      }
      set_picture(m.to);
      eng::Object* ghost = ghosts[k];
      if (m.from != m.to) {
        const eng::Vec3 centre = dst.object().position();
        g.obT.push_back(ghost);
        g.obT2.push_back(&dst.object());
        auto* gs = ghost->get<eng::SpriteRenderer>();
        if (DT::REDUCED_MOTION && gs) {
          // Less motion: the picture fades in where it lands rather than sliding there, in the same time.
          ghost->set_position(centre);
          gs->color.a = 0;
          eng::tween_float(
              ghost, [gs] { return gs->color.a; }, [gs](float v) { gs->color.a = v; }, 1.0f, 0.1f)
              .set_ease(eng::Ease::Linear)
              .set_real_time();
        } else {
          if (gs) gs->color.a = 1;  // a pooled ghost may have faded last time
          eng::tween_move(*ghost, centre, 0.1f).set_ease(eng::Ease::Linear).set_real_time();
        }
      }
    }
    g.start_sequence(g.CG());
    co_return;
  }
  settle();
}

eng::Sequence GCtr::CG() {
  co_await timeCG;
  for (std::size_t i = 0; i < obT.size(); ++i) {
    obT[i]->set_active(false);
    if (SQR* s = sqr(obT2[i])) s->spr->set_enabled(true);
  }
  settle();
}
