// UI layout, the mapping of UI rectangles into the world, and button presses.
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/render.h"

namespace eng {

float CanvasScaler::scale_factor(int screen_w, int screen_h) const {
  const float lw = std::log2(static_cast<float>(screen_w) / reference_resolution.x);
  const float lh = std::log2(static_cast<float>(screen_h) / reference_resolution.y);
  return std::pow(2.0f, lw + (lh - lw) * match_width_or_height);
}

namespace {
Rect child_rect(const Rect& parent, const RectTransform& t) {
  const float ax0 = parent.x + parent.w * t.anchor_min.x, ax1 = parent.x + parent.w * t.anchor_max.x;
  const float ay0 = parent.y + parent.h * t.anchor_min.y, ay1 = parent.y + parent.h * t.anchor_max.y;
  const float w = (ax1 - ax0) + t.size_delta.x, h = (ay1 - ay0) + t.size_delta.y;
  // The pivot sits at the anchor reference point plus the anchored position.
  const float px = ax0 + (ax1 - ax0) * t.pivot.x + t.anchored_position.x;
  const float py = ay0 + (ay1 - ay0) * t.pivot.y + t.anchored_position.y;
  return {px - w * t.pivot.x, py - h * t.pivot.y, w, h};
}
}  // namespace

namespace {
// The rectangle of o in canvas units, laid out down from its canvas (found on o or above it), which is
// given with the pixels per canvas unit. Recursive: nothing is allocated.
bool layout_rect(const Object& o, Rect& r, const Canvas*& canvas, float& scale) {
  if (const auto* c = o.get<Canvas>()) {
    const Engine& e = o.engine();
    const auto* scaler = o.get<CanvasScaler>();
    scale = scaler ? scaler->scale_factor(e.screen_width, e.screen_height) : 1.0f;
    r = {0, 0, static_cast<float>(e.screen_width) / scale, static_cast<float>(e.screen_height) / scale};
    canvas = c;
    return true;
  }
  const Object* parent = o.parent();
  const auto* t = o.get<RectTransform>();
  if (!parent || !layout_rect(*parent, r, canvas, scale) || !t) return false;
  r = child_rect(r, *t);
  return true;
}
}  // namespace

bool ui_layout(const Object& o, UiLayout& out) {
  Rect r;
  const Canvas* canvas = nullptr;
  float s = 1;
  if (!layout_rect(o, r, canvas, s)) return false;
  out.canvas = canvas;
  out.scale = s;
  out.rect = r;
  out.screen_rect = {r.x * s, r.y * s, r.w * s, r.h * s};
  return true;
}

float ScrollView::max_offset() const {
  UiLayout l;
  if (!ui_layout(object(), l)) return 0;
  return std::max(0.0f, content_height - l.rect.h);
}

bool ScrollView::scroll_by(float dy) {
  const float to = std::clamp(offset_ + dy, 0.0f, max_offset());
  const bool moved = to != offset_;
  offset_ = to;
  // Assigned whole, so that the UI sees it move (the press index is made again).
  if (content)
    if (auto* t = content->get<RectTransform>()) t->anchored_position = Vec2{t->anchored_position.x, offset_};
  return moved;
}

bool ui_unclipped(const Object& o, Vec2 p) {
  for (const Object* c = o.parent(); c; c = c->parent())
    if (c->get<ScrollView>()) {
      UiLayout l;
      if (!ui_layout(*c, l) || !l.screen_rect.contains(p)) return false;
    }
  return true;
}

ScrollView* scroll_view_at(Engine& e, float px, float py) {
  const Vec2 p{px, static_cast<float>(e.screen_height) - py};
  ScrollView* found = nullptr;
  e.visit([&](Object& o) {
    auto* v = o.get<ScrollView>();
    if (!v || !v->enabled() || !o.active_in_hierarchy()) return;
    UiLayout l;
    if (ui_layout(o, l) && l.screen_rect.contains(p) && ui_unclipped(o, p)) found = v;
  });
  return found;
}

void UiIndex::add(Object& o) {
  if (!o.active_self() || o.laid_out_below() == 0) return;  // nothing below it is active, or of the UI
  auto* b = o.get<Button>();
  auto* img = o.get<Image>();
  UiLayout l;
  if ((b || (img && img->raycast_target && img->enabled())) && ui_layout(o, l))
    targets_.push_back({&o, b, l.canvas ? l.canvas->sort_order : 0, l.screen_rect});
  for (std::size_t i = 0; i < o.child_count(); ++i) add(*o.child(i));
}

const std::vector<UiIndex::Target>& UiIndex::targets(Engine& e) {
  if (generation_ == e.ui_generation() && width_ == e.screen_width && height_ == e.screen_height) return targets_;
  generation_ = e.ui_generation();
  width_ = e.screen_width;
  height_ = e.screen_height;
  targets_.clear();
  // In scene order, as they are drawn within a canvas order: the persistent objects first.
  for (Object* root : {&e.persistent_root(), &e.scene_root()})
    for (std::size_t i = 0; i < root->child_count(); ++i) add(*root->child(i));
  return targets_;
}

UiHit ui_hit(Engine& e, float px, float py) {
  const Vec2 p{px, static_cast<float>(e.screen_height) - py};
  UiHit out;
  int best = 0;
  // Draw order of canvases: by sort order, then by scene order. Hits go to the last drawn.
  if (!e.ui_index) e.ui_index = std::make_unique<UiIndex>();
  for (const UiIndex::Target& t : e.ui_index->targets(e)) {
    if (!t.screen_rect.contains(p) || (out.found && t.order < best)) continue;
    // A row scrolled out of its view's window is neither seen nor pressed.
    if (!ui_unclipped(*t.object, p)) continue;
    out.found = true;
    best = t.order;
    // A raycast image or a disabled button on top swallows the press.
    out.button = (t.button && t.button->enabled()) ? t.button : nullptr;
  }
  return out;
}

namespace {
bool press_ui(Engine& e, float px, float py) {
  const UiHit hit = ui_hit(e, px, py);
  if (hit.button && hit.button->interactable) hit.button->click();
  return hit.found;
}
}  // namespace

void install_ui(Engine& e) {
  e.ui_index = std::make_unique<UiIndex>();
  e.ui_world_position = [&e](const Object& o, Vec3& out) {
    if (!o.get<RectTransform>()) return false;
    UiLayout l;
    if (!ui_layout(o, l)) return false;
    const Vec2 c = l.screen_rect.centre();
    const Vec2 w = screen_to_world(e, c.x, static_cast<float>(e.screen_height) - c.y);
    out = Vec3(w.x, w.y, 0);
    return true;
  };
  e.ui_press = [&e](float px, float py) { return press_ui(e, px, py); };
}

}  // namespace eng
