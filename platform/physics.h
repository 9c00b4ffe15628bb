// 2D physics of the engine stand-in: axis-aligned box colliders and the queries the game makes.
#pragma once
#include <string_view>

#include "platform/engine.h"

namespace eng {

class BoxCollider2D : public Component {
 public:
  Vec2 size{1, 1};  // in the object's local units (scaled by its world scale)
  Vec2 offset{0, 0};
  bool contains(Vec2 p) const;
  bool overlaps(Vec2 centre, Vec2 box_size) const;
};

// Queries over the colliders of active objects, in scene order (the order the engine reports them).
// An empty tag matches every collider.
Object* physics_point(Engine& e, Vec2 p, std::string_view tag);
Object* physics_box(Engine& e, Vec2 centre, Vec2 size, std::string_view tag);

}  // namespace eng
