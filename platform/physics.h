// 2D physics of the engine stand-in: axis-aligned box colliders, the grid that finds them by place, and the
// queries the game makes.
#pragma once
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace eng {

class BoxCollider2D : public Component {
 public:
  // In the object's local units (scaled by its world scale).
  Watched<Vec2, BoxCollider2D> size{this, {1, 1}};
  Watched<Vec2, BoxCollider2D> offset{this, {0, 0}};
  bool contains(Vec2 p) const;
  bool overlaps(Vec2 centre, Vec2 box_size) const;

  // A collider joins the grid when it first wakes and leaves it when destroyed.
  void awake() override;
  void on_destroy() override;

 private:
  friend class ColliderGrid;
  friend class Watched<Vec2, BoxCollider2D>;
  void changed();
  bool in_grid_ = false;
  int rank_ = 0;  // place in scene order when the grid was last built
};

// The engine's colliders by place, so that a query tests only those near it. Every collider that has woken
// is in it, active or not (a query checks that). Its boxes are rebuilt at the next query after anything
// they depend on changes: a collider's size or offset, or the position, scale or parent of its object or
// one above it. A collider placed by the UI (a rectangle at or above it) follows the layout instead and is
// offered to every query.
class ColliderGrid {
 public:
  explicit ColliderGrid(Engine& e) : engine_(e) {}
  void add(BoxCollider2D& c);
  void remove(BoxCollider2D& c);
  void stale() { stale_ = true; }
  // The colliders whose boxes may meet the box from lo to hi, each once, in scene order (that of
  // Engine::visit, then components in order). Valid until the next query.
  const std::vector<BoxCollider2D*>& near(Vec2 lo, Vec2 hi);

 private:
  struct Placed {
    BoxCollider2D* c;
    float x0, y0, x1, y1;
  };
  void rebuild();
  void collect(Object& o, int& rank);
  int column(float x) const;
  int row(float y) const;
  std::size_t cell(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(x);
  }
  static bool by_rank(const BoxCollider2D* a, const BoxCollider2D* b) { return a->rank_ < b->rank_; }

  Engine& engine_;
  bool stale_ = true;
  float x0_ = 0, y0_ = 0, cell_ = 1;
  int cols_ = 0, rows_ = 0;
  std::vector<int> first_;             // cell i holds items_[first_[i]] up to items_[first_[i + 1]]
  std::vector<BoxCollider2D*> items_;  // by cell, each cell's in scene order
  std::vector<BoxCollider2D*> loose_;  // placed by the UI, or without a finite box; in scene order
  std::vector<BoxCollider2D*> all_;    // every one, in scene order: for a query without finite bounds
  std::vector<BoxCollider2D*> found_;
  std::vector<Placed> placed_;
};

// Queries over the colliders of active objects, in scene order (the order the engine reports them).
// An empty tag matches every collider.
Object* physics_point(Engine& e, Vec2 p, std::string_view tag);
Object* physics_box(Engine& e, Vec2 centre, Vec2 size, std::string_view tag);

}  // namespace eng
