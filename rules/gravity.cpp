// Gravity alignment in grid form: tile contents (picture, type, bomb and badge) close up toward one edge,
// shown as short slides of pooled ghosts on real time, then the landing step and the win check.
#include "core/gctr.h"
#include "core/sqr.h"
#include "platform/tween.h"
#include "state/audio_ctr.h"

namespace {

struct Item {
  eng::Object* badge;
  std::string picture;
  std::int32_t type;
  std::int32_t bomb;
  eng::Object* ghost;
};

// The active badge hanging under a tile's picture, if it carries one.
eng::Object* badge_of(SQR& s) {
  eng::Object& pic = s.picture();
  for (std::size_t i = 0; i < pic.child_count(); ++i) {
    eng::Object* c = pic.child(i);
    if (c->active_self() && c->name() == "badge") return c;
  }
  return nullptr;
}

}  // namespace

void GCtr::advance_align_program() {
  GCtr& g = *ins;
  g.alignNTurn += 1;
  if (g.alignNTurn >= (*g._AlignTurn)[static_cast<std::size_t>(g.alignNArr)]) {
    g.alignNArr += 1;
    if (g.alignNArr >= static_cast<int>(g._AlignDir->size())) g.alignNArr = 0;
    g.alignNTurn = 0;
  }
}

eng::Sequence GCtr::Align(int dir) {
  GCtr& g = *ins;
  co_await timeReset;
  g.obT.clear();
  g.obT2.clear();
  const bool moves = dir >= 1 && dir <= 4;
  if (dir != 0) AudioCtr::Plays(AudioCtr::NameSd::_swipe);
  if (moves) {
    const int W = g._W, H = g._H;
    const bool rows = dir == 1 || dir == 3;
    const int lines = rows ? H : W, length = rows ? W : H;
    auto cell = [&](int line, int pos) -> SQR& {
      const int c = rows ? pos : line, r = rows ? line : pos;
      return *sqr(totalBlock[static_cast<std::size_t>(c * H + r)]);
    };
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
      items.clear();
      for (int pos = 0; pos < length; ++pos) {
        SQR& s = cell(line, pos);
        if (!s.shown()) continue;
        eng::Object* ghost = OB::_CREATEOB(4, s.object().position(), g.BOX);
        if (auto* gs = ghost->get<eng::SpriteRenderer>()) gs->sprite = s.spr->sprite;
        items.push_back({badge_of(s), s.spr->sprite, s._TPBlock, s._turnBomb, ghost});
        s.spr->set_enabled(false);
        s._turnBomb = 0;
      }
      const int count = static_cast<int>(items.size());
      const int first = (dir == 1 || dir == 2) ? 0 : length - count;
      for (int k = 0; k < count; ++k) {
        Item& it = items[static_cast<std::size_t>(k)];
        SQR& dst = cell(line, first + k);
        if (it.badge) {
          eng::Object& pic = dst.picture();
          it.badge->set_parent(&pic, true);
          const eng::Vec3 p = pic.position();
          it.badge->set_position({p.x - 0.4f, p.y - 0.25f, p.z});
        }
        dst.spr->sprite = it.picture;
        dst._TPBlock = it.type;
        dst._turnBomb = it.bomb;
        const eng::Vec3 centre = dst.object().position();
        if (eng::distance(it.ghost->position(), centre) >= 1.0f) {
          g.obT.push_back(it.ghost);
          g.obT2.push_back(&dst.object());
          eng::tween_move(*it.ghost, centre, 0.1f).set_ease(eng::Ease::Linear).set_real_time();
        } else {
          it.ghost->set_active(false);
          dst.spr->set_enabled(true);
        }
      }
    }
    g.start_sequence(g.CG());
    co_return;
  }
  CheckWin();
  lockClickBlock = false;
}

eng::Sequence GCtr::CG() {
  co_await timeCG;
  for (std::size_t i = 0; i < obT.size(); ++i) {
    obT[i]->set_active(false);
    if (SQR* s = sqr(obT2[i])) s->spr->set_enabled(true);
  }
  CheckWin();
  lockClickBlock = false;
}
