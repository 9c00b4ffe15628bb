// Collider queries of the engine stand-in.
#include "platform/physics.h"

#include <cmath>

namespace eng {

namespace {
struct Box {
  float x0, y0, x1, y1;
};
Box world_box(const BoxCollider2D& c) {
  const Vec3 p = c.object().position();
  const Vec3 s = c.object().lossy_scale();
  const float cx = p.x + c.offset.x * s.x, cy = p.y + c.offset.y * s.y;
  const float hw = std::fabs(c.size.x * s.x) / 2, hh = std::fabs(c.size.y * s.y) / 2;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

template <class Pred>
Object* first_collider(Engine& e, std::string_view tag, Pred pred) {
  Object* found = nullptr;
  e.visit([&](Object& o) {
    if (found || !o.active_in_hierarchy()) return;
    if (!tag.empty() && o.tag != tag) return;
    for (auto& comp : o.components()) {
      auto* c = dynamic_cast<BoxCollider2D*>(comp.get());
      if (c && c->enabled() && pred(*c)) {
        found = &o;
        return;
      }
    }
  });
  return found;
}
}  // namespace

bool BoxCollider2D::contains(Vec2 p) const {
  const Box b = world_box(*this);
  return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}

bool BoxCollider2D::overlaps(Vec2 centre, Vec2 box_size) const {
  const Box b = world_box(*this);
  const float x0 = centre.x - box_size.x / 2, x1 = centre.x + box_size.x / 2;
  const float y0 = centre.y - box_size.y / 2, y1 = centre.y + box_size.y / 2;
  return x0 <= b.x1 && x1 >= b.x0 && y0 <= b.y1 && y1 >= b.y0;
}

Object* physics_point(Engine& e, Vec2 p, std::string_view tag) {
  return first_collider(e, tag, [p](const BoxCollider2D& c) { return c.contains(p); });
}

Object* physics_box(Engine& e, Vec2 centre, Vec2 size, std::string_view tag) {
  return first_collider(e, tag, [&](const BoxCollider2D& c) { return c.overlaps(centre, size); });
}

}  // namespace eng
