// Collider queries of the engine stand-in and the grid behind them.
#include "platform/physics.h"

#include <algorithm>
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

// Placed by the UI: the rectangle of the object or of one above it sets its world position.
bool ui_placed(const Object& o) {
  const Engine& e = o.engine();
  if (!e.ui_world_position) return false;
  for (const Object* a = &o; a; a = a->parent()) {
    Vec3 unused;
    if (a->laid_out() && e.ui_world_position(*a, unused)) return true;
  }
  return false;
}

template <class Pred>
Object* first_collider(Engine& e, Vec2 lo, Vec2 hi, std::string_view tag, Pred pred) {
  for (BoxCollider2D* c : e.colliders().near(lo, hi)) {
    Object& o = c->object();
    if (!o.active_in_hierarchy() || (!tag.empty() && o.tag != tag)) continue;
    if (c->enabled() && pred(*c)) return &o;
  }
  return nullptr;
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

void BoxCollider2D::awake() { engine().colliders().add(*this); }
void BoxCollider2D::on_destroy() { engine().colliders().remove(*this); }
void BoxCollider2D::changed() {
  if (in_grid_) engine().colliders().stale();
}

// ---- the grid ----

void ColliderGrid::add(BoxCollider2D& c) {
  if (c.in_grid_) return;
  c.in_grid_ = true;
  for (Object* o = &c.object(); o; o = o->parent_) o->colliders_below_ += 1;
  stale_ = true;
}

void ColliderGrid::remove(BoxCollider2D& c) {
  if (!c.in_grid_) return;
  c.in_grid_ = false;
  for (Object* o = &c.object(); o; o = o->parent_) o->colliders_below_ -= 1;
  stale_ = true;
}

void ColliderGrid::collect(Object& o, int& rank) {
  for (auto& comp : o.components())
    if (auto* c = dynamic_cast<BoxCollider2D*>(comp.get()); c && c->in_grid_) {
      c->rank_ = rank++;
      all_.push_back(c);
      const Box b = world_box(*c);
      if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) || ui_placed(o))
        loose_.push_back(c);
      else placed_.push_back({c, b.x0, b.y0, b.x1, b.y1});
    }
  for (std::size_t i = 0; i < o.child_count(); ++i)
    if (Object* ch = o.child(i); ch->colliders_below_ > 0) collect(*ch, rank);
}

// The cell of a coordinate, held to the grid (compared as floats first: a far coordinate fits no int).
int ColliderGrid::column(float x) const {
  const float f = std::floor((x - x0_) / cell_);
  return f <= 0 ? 0 : f >= static_cast<float>(cols_ - 1) ? cols_ - 1 : static_cast<int>(f);
}
int ColliderGrid::row(float y) const {
  const float f = std::floor((y - y0_) / cell_);
  return f <= 0 ? 0 : f >= static_cast<float>(rows_ - 1) ? rows_ - 1 : static_cast<int>(f);
}

void ColliderGrid::rebuild() {
  stale_ = false;
  loose_.clear();
  placed_.clear();
  all_.clear();
  int rank = 0;
  for (Object* root : {&engine_.persistent_root(), &engine_.scene_root()})
    for (std::size_t i = 0; i < root->child_count(); ++i)
      if (Object* ch = root->child(i); ch->colliders_below_ > 0) collect(*ch, rank);
  cols_ = rows_ = 0;
  first_.assign(1, 0);
  items_.clear();
  if (placed_.empty()) return;
  float x1 = placed_[0].x1, y1 = placed_[0].y1;
  x0_ = placed_[0].x0;
  y0_ = placed_[0].y0;
  for (const Placed& p : placed_) {
    x0_ = std::min(x0_, p.x0), y0_ = std::min(y0_, p.y0);
    x1 = std::max(x1, p.x1), y1 = std::max(y1, p.y1);
  }
  // Up to 64 cells a side over the boxes' extent: about a tile per cell on a board, whatever lies far off.
  constexpr int kMaxCells = 64;
  cell_ = std::max({(x1 - x0_) / kMaxCells, (y1 - y0_) / kMaxCells, 1e-3f});
  cols_ = rows_ = kMaxCells + 1;  // the most there can be, until the far edge says how many there are
  cols_ = column(x1) + 1;
  rows_ = row(y1) + 1;
  // Counted, then filled in scene order, so that each cell's list comes out sorted.
  first_.assign(cell(0, rows_) + 1, 0);
  for (const Placed& p : placed_)
    for (int y = row(p.y0); y <= row(p.y1); ++y)
      for (int x = column(p.x0); x <= column(p.x1); ++x) first_[cell(x, y) + 1] += 1;
  for (std::size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
  items_.resize(static_cast<std::size_t>(first_.back()));
  std::vector<int> fill(first_.begin(), first_.end() - 1);
  for (const Placed& p : placed_)
    for (int y = row(p.y0); y <= row(p.y1); ++y)
      for (int x = column(p.x0); x <= column(p.x1); ++x) items_[static_cast<std::size_t>(fill[cell(x, y)]++)] = p.c;
}

const std::vector<BoxCollider2D*>& ColliderGrid::near(Vec2 lo, Vec2 hi) {
  if (stale_) rebuild();
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) return all_;
  found_.clear();
  const float x1 = x0_ + static_cast<float>(cols_) * cell_, y1 = y0_ + static_cast<float>(rows_) * cell_;
  // Every placed box lies inside the grid, so a query beyond it meets only the loose colliders.
  if (cols_ > 0 && hi.x >= x0_ && hi.y >= y0_ && lo.x <= x1 && lo.y <= y1) {
    for (int y = row(lo.y); y <= row(hi.y); ++y)
      for (int x = column(lo.x); x <= column(hi.x); ++x) {
        const auto i = cell(x, y);
        found_.insert(found_.end(), items_.begin() + first_[i], items_.begin() + first_[i + 1]);
      }
  }
  // One cell's list is sorted already; more cells, or the loose ones, are merged in scene order.
  const bool one_cell = row(lo.y) == row(hi.y) && column(lo.x) == column(hi.x);
  if (!loose_.empty() || !one_cell) {
    found_.insert(found_.end(), loose_.begin(), loose_.end());
    std::sort(found_.begin(), found_.end(), by_rank);
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
  }
  return found_;
}

Object* physics_point(Engine& e, Vec2 p, std::string_view tag) {
  return first_collider(e, p, p, tag, [p](const BoxCollider2D& c) { return c.contains(p); });
}

Object* physics_box(Engine& e, Vec2 centre, Vec2 size, std::string_view tag) {
  const Vec2 half{std::fabs(size.x) / 2, std::fabs(size.y) / 2};
  return first_collider(e, centre - half, centre + half, tag,
                        [&](const BoxCollider2D& c) { return c.overlaps(centre, size); });
}

}  // namespace eng
