// Cursor follower, particle disposal and spin.
#include "state/small_behaviours.h"

// Per-frame behaviours that act on their own object: motion is scaled by the clock's delta, while
// disposal polls the effect found at start.
void CursorCtr::update() {
  eng::Engine& e = engine();
  const eng::Vec2 target = eng::screen_to_world(e, e.pointer_x, e.pointer_y);
  // A frame of 0.02 s gives f = 0.2, a fifth of the remaining distance.
  const float f = 10.0f * static_cast<float>(e.clock().delta);
  object().set_position(eng::lerp(object().position(), eng::Vec3(target.x, target.y, 0), f));
  const float s = e.pointer_held ? 1.0f / 1.4f : 1.0f;
  object().local_scale = {s, s, object().local_scale.z};
  if (auto* spr = object().get<eng::SpriteRenderer>())
    spr->color = e.pointer_held ? eng::colors::gray : eng::colors::white;
}

void DE::update() {
  // Without an effect, an active object counts as finished at its first update.
  if ((a && a->playing()) || !object().active_in_hierarchy()) return;
  if (del) engine().destroy(object());
  else object().set_active(false);
}

void Rotate::update() {
  angle.y += 100.0f * static_cast<float>(engine().clock().delta);
  object().rotation = angle;
}
