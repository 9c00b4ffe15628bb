// The scene walk: world items sorted by order then scene order, then each canvas by sort order.
#include "platform/gl/renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/gl/effects.h"
#include "platform/gl/painter.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace eng::gl {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// World text without a sprite near it.
constexpr float kLoneTextOrder = 1000;

std::uint32_t hash_name(const std::string& s, std::uint32_t h = 2166136261u) {
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct WorldItem {
  enum Kind { SpriteItem, LineItem, EffectItem, TextItem } kind;
  float order;
  int seq;
  const Component* component;
  Vec3 pos, scale, rot;
};

struct Xform {  // p -> s * p + t, per axis
  float sx = 1, sy = 1, tx = 0, ty = 0;
  bool disabled = false;  // inside a button that takes no taps
};

// A picture that hides whatever is under it: read, every texel opaque, drawn at full alpha.
bool hides_below(const Sprite& s, Color c) { return s.found() && s.texture->opaque && c.a >= 1; }

// A button that takes no taps, and everything on it, is drawn greyed out.
Color shade(Color c, bool disabled) {
  if (!disabled) return c;
  const float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  return {l * 0.8f, l * 0.8f, l * 0.85f, c.a};
}

}  // namespace

struct Renderer::Impl {
  Painter painter;
  Stats stats;
  std::vector<WorldItem> items;
  std::vector<WorldItem> overlay;  // drawn above the canvases of sort order 0 and below
  std::vector<std::pair<int, Object*>> canvases;
  struct Trail {
    std::deque<Vec2> points;
    std::uint64_t frame = 0;
  };
  std::unordered_map<const Effect*, Trail> trails;
  std::uint64_t frame = 0;
  std::vector<Box> clips;  // the scroll views being drawn, innermost last

  Vec2 cam{0, 0};
  float ppu = 1;  // framebuffer pixels per world unit
  int fb_w = 1, fb_h = 1;

  // The backdrop drawn once into a texture of the frame's size and reused while it stays the same: on a
  // software rasterizer a translucent board frame over a full-screen background costs a fifth of a frame.
  struct Backdrop {
    GLuint fbo = 0, texture = 0;
    int w = 0, h = 0;
    bool broken = false;              // the framebuffer cannot be made here: always draw directly
    std::vector<std::uint32_t> held;  // what the texture holds
    std::vector<std::uint32_t> seen;  // what the previous frame's backdrop was
    std::vector<std::uint32_t> now;
    bool valid = false;
  } backdrop;

  Vec2 to_px(Vec3 p) const {
    return {(p.x - cam.x) * ppu + static_cast<float>(fb_w) / 2, (p.y - cam.y) * ppu + static_cast<float>(fb_h) / 2};
  }

  void collect(Object& o, Vec3 ppos, Vec3 pscale, Vec3 prot, int& seq);
  // An opaque picture over every pixel of the frame.
  bool covers_frame(const WorldItem& it);
  void draw_world_item(const WorldItem& it);
  void draw_sprite(const WorldItem& it, const SpriteRenderer& sr);
  void draw_line(const LineRenderer& lr);
  void draw_effect_item(const WorldItem& it, const Effect& fx);
  void draw_ui(Object& o, const Xform& parent, Engine& e);
  // The last interface picture, in drawing order, that is opaque and covers the whole frame: what is drawn
  // before it cannot show (the world under a full-screen menu). Null when there is none.
  const Object* occluder = nullptr;
  std::size_t occluder_canvas = 0;  // its index in canvases
  bool hidden = false;              // drawing nothing until the occluder is reached
  const Object* find_occluder(Object& o, Engine& e, int depth);
  bool covers_frame(const Object& o, const UiLayout& l, Engine& e);
  // How many leading world items form the backdrop (0 when there is none worth keeping); background: the
  // first one covers the frame.
  std::size_t backdrop_items(bool background);
  void describe_backdrop(std::size_t n, std::vector<std::uint32_t>& out);
  bool make_backdrop_target();
  // Whether the frame starts from the kept backdrop (drawn into it first when it changed).
  bool use_backdrop(std::size_t n);
  ~Impl();
};

Renderer::Impl::~Impl() {
  if (backdrop.fbo) glDeleteFramebuffers(1, &backdrop.fbo);
  if (backdrop.texture) glDeleteTextures(1, &backdrop.texture);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(const std::string& content_dir) { return impl_->painter.init(content_dir); }
void Renderer::set_decoded_images(DecodedImages* images) { impl_->painter.set_decoded_images(images); }
bool Renderer::content_found() const { return impl_->painter.content_found(); }
void Renderer::content_changed() { impl_->painter.content_changed(); }
std::string Renderer::file_of(const std::string& sprite) { return impl_->painter.file_of(sprite); }
bool Renderer::warm(const std::string& sprite) { return impl_->painter.sprite(sprite).found(); }
const Renderer::Stats& Renderer::stats() const { return impl_->stats; }

namespace {

// The order of world text: just above every sprite of the group it belongs to, so that a badge's
// counter stays readable over its badge and over a warning hung below it.
float text_order(const Object& o) {
  bool any = false;
  float best = 0;
  std::function<void(const Object&)> consider = [&](const Object& x) {
    if (!x.active_self()) return;
    if (auto* s = x.get<SpriteRenderer>()) {
      best = any ? std::max(best, static_cast<float>(s->order)) : static_cast<float>(s->order);
      any = true;
    }
    for (std::size_t i = 0; i < x.child_count(); ++i) consider(*x.child(i));
  };
  consider(o.parent() ? *o.parent() : o);
  return any ? best + 0.5f : kLoneTextOrder;
}

}  // namespace

void Renderer::Impl::collect(Object& o, Vec3 ppos, Vec3 pscale, Vec3 prot, int& seq) {
  if (!o.active_self()) return;
  if (auto* cv = o.get<Canvas>()) {
    canvases.emplace_back(cv->sort_order, &o);
    return;
  }
  const Vec3 pos = ppos + mul(pscale, o.local_position);
  const Vec3 scale = mul(pscale, o.local_scale);
  const Vec3 rot = prot + o.rotation;
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    Component* comp = c.get();
    if (auto* sr = dynamic_cast<SpriteRenderer*>(comp)) {
      if (!sr->sprite.empty() || !sr->backing.empty()) {
        const WorldItem it{WorldItem::SpriteItem, static_cast<float>(sr->order), seq++, sr, pos, scale, rot};
        (sr->order >= kOverlayOrder ? overlay : items).push_back(it);
      }
    } else if (auto* lr = dynamic_cast<LineRenderer*>(comp)) {
      items.push_back({WorldItem::LineItem, static_cast<float>(lr->order), seq++, lr, pos, scale, rot});
    } else if (auto* fx = dynamic_cast<Effect*>(comp)) {
      if (!fx->playing()) continue;
      const auto* host = o.get<SpriteRenderer>();
      const float order = host ? static_cast<float>(host->order) - 0.25f : fx->order;
      const WorldItem it{WorldItem::EffectItem, order, seq++, fx, pos, scale, rot};
      (fx->look.overlay ? overlay : items).push_back(it);
    } else if (auto* tx = dynamic_cast<Text*>(comp)) {
      if (!tx->text.empty()) items.push_back({WorldItem::TextItem, text_order(o), seq++, tx, pos, scale, rot});
    }
  }
  for (std::size_t i = 0; i < o.child_count(); ++i) collect(*o.child(i), pos, scale, rot, seq);
}

void Renderer::Impl::draw_sprite(const WorldItem& it, const SpriteRenderer& sr) {
  const Vec2 c = to_px(it.pos);
  // Rotation about x or y foreshortens (a coin flip); about z it turns in the plane.
  const float fx = std::cos(it.rot.y * kDegrees), fy = std::cos(it.rot.x * kDegrees);
  const float angle = it.rot.z * kDegrees;
  const float sx = it.scale.x * fx * ppu, sy = it.scale.y * fy * ppu;
  if (!sr.backing.empty())
    painter.sprite_quad(painter.sprite(sr.backing), c, {sr.backing_size.x * sx / 2, sr.backing_size.y * sy / 2}, angle,
                        sr.color);
  if (sr.sprite.empty()) return;
  const Sprite& s = painter.sprite(sr.sprite);
  if (sr.slice > 0 && s.found()) {
    const float hw = std::fabs(sr.size.x * sx) / 2, hh = std::fabs(sr.size.y * sy) / 2;
    const AtlasRegion& r = s.region;
    const float most = static_cast<float>(std::max(std::max(r.left, r.right), std::max(r.top, r.bottom)));
    const float unit = sr.slice * std::fabs(it.scale.y) * ppu;
    float border[4];
    const int insets[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i) border[i] = most > 0 ? unit * static_cast<float>(insets[i]) / most : unit;
    painter.sprite_sliced(s, {c.x - hw, c.y - hh, c.x + hw, c.y + hh}, border, sr.color);
    return;
  }
  painter.sprite_quad(s, c, {sr.size.x * sx / 2, sr.size.y * sy / 2}, angle, sr.color);
}

std::size_t Renderer::Impl::backdrop_items(bool background) {
  if (!background) return 0;
  std::size_t n = 1;
  while (n < items.size() && items[n].kind == WorldItem::SpriteItem && items[n].order <= kBackdropOrder) ++n;
  return n >= 2 ? n : 0;  // a background alone draws as cheaply as its copy would
}

void Renderer::Impl::describe_backdrop(std::size_t n, std::vector<std::uint32_t>& out) {
  out.clear();
  auto add = [&](float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    out.push_back(bits);
  };
  auto add_ptr = [&](const void* p) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    out.push_back(static_cast<std::uint32_t>(v));
    out.push_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
  };
  out.push_back(static_cast<std::uint32_t>(fb_w));
  out.push_back(static_cast<std::uint32_t>(fb_h));
  add(cam.x);
  add(cam.y);
  add(ppu);
  for (std::size_t i = 0; i < n; ++i) {
    const WorldItem& it = items[i];
    const auto& sr = *static_cast<const SpriteRenderer*>(it.component);
    // What a sprite draws: its texture and region (a placeholder: no texture, its colour). A texture made
    // or filled moves the generation, below.
    for (const std::string* name : {&sr.sprite, &sr.backing}) {
      if (name->empty()) {
        add_ptr(nullptr);
        continue;
      }
      const Sprite& s = painter.sprite(*name);
      add_ptr(s.texture);
      const AtlasRegion& r = s.region;
      for (int v : {r.x, r.y, r.w, r.h, r.left, r.top, r.right, r.bottom}) out.push_back(static_cast<std::uint32_t>(v));
      for (float v : {s.placeholder.r, s.placeholder.g, s.placeholder.b}) add(v);
    }
    for (float v : {it.pos.x, it.pos.y, it.scale.x, it.scale.y, it.rot.x, it.rot.y, it.rot.z, sr.size.x, sr.size.y,
                    sr.backing_size.x, sr.backing_size.y, sr.slice, sr.color.r, sr.color.g, sr.color.b, sr.color.a})
      add(v);
  }
  // Last: looking the sprites up may have read their pictures.
  const std::uint64_t gen = painter.generation();
  out.push_back(static_cast<std::uint32_t>(gen));
  out.push_back(static_cast<std::uint32_t>(gen >> 32));
}

bool Renderer::Impl::make_backdrop_target() {
  Backdrop& b = backdrop;
  if (b.broken) return false;
  if (b.fbo && b.w == fb_w && b.h == fb_h) return true;
  if (!b.texture) glGenTextures(1, &b.texture);
  if (!b.fbo) glGenFramebuffers(1, &b.fbo);
  glBindTexture(GL_TEXTURE_2D, b.texture);
  // Any size without mipmaps, sampled texel for pixel.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fb_w, fb_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint outer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &outer);
  glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer));
  b.w = fb_w;
  b.h = fb_h;
  b.valid = false;
  if (!complete) {
    b.broken = true;
    glDeleteFramebuffers(1, &b.fbo);
    glDeleteTextures(1, &b.texture);
    b.fbo = b.texture = 0;
  }
  return complete;
}

bool Renderer::Impl::use_backdrop(std::size_t n) {
  Backdrop& b = backdrop;
  if (n == 0) {
    b.seen.clear();
    return false;
  }
  describe_backdrop(n, b.now);
  // A backdrop that changed since the previous frame is moving (a fade, the camera closing in): it is drawn
  // directly until it holds still, rather than into the texture every frame.
  const bool still = b.now == b.seen;
  b.seen.swap(b.now);
  if (!still || !make_backdrop_target()) return false;
  if (b.valid && b.held == b.seen) return true;
  GLint outer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &outer);
  glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glViewport(0, 0, fb_w, fb_h);
  painter.begin(fb_w, fb_h);
  for (std::size_t i = 0; i < n; ++i) draw_world_item(items[i]);
  painter.end();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer));
  glViewport(0, 0, fb_w, fb_h);
  b.held = b.seen;
  b.valid = true;
  return true;
}

bool Renderer::Impl::covers_frame(const Object& o, const UiLayout& l, Engine& e) {
  const Sprite* s = nullptr;
  Color c;
  if (auto* raw = o.get<RawImage>(); raw && raw->enabled() && !raw->texture.empty()) {
    s = &painter.sprite(raw->texture);
    c = raw->color;
  } else if (auto* img = o.get<Image>(); img && img->enabled() && !img->sprite.empty() &&
                                         img->shader != kCircularReveal && img->fill == Image::Fill::None) {
    s = &painter.sprite(img->sprite);
    c = img->color;
  }
  if (!s || !hides_below(*s, c)) return false;
  const float kx = static_cast<float>(fb_w) / static_cast<float>(std::max(1, e.screen_width));
  const float ky = static_cast<float>(fb_h) / static_cast<float>(std::max(1, e.screen_height));
  const Rect& r = l.screen_rect;
  return r.x * kx <= 0 && r.y * ky <= 0 && (r.x + r.w) * kx >= static_cast<float>(fb_w) &&
         (r.y + r.h) * ky >= static_cast<float>(fb_h);
}

// Near the top of the tree only, through objects at their own scale (a scaled parent moves its children).
// It walks as draw_ui does, so that the drawing meets the object it found.
const Object* Renderer::Impl::find_occluder(Object& o, Engine& e, int depth) {
  UiLayout l;
  if (!o.active_self() || !o.get<RectTransform>() || !ui_layout(o, l)) return nullptr;
  if (o.local_scale.x != 1 || o.local_scale.y != 1) return nullptr;
  const Object* found = covers_frame(o, l, e) ? &o : nullptr;
  if (depth > 0)
    for (std::size_t i = 0; i < o.child_count(); ++i)
      if (const Object* later = find_occluder(*o.child(i), e, depth - 1)) found = later;
  return found;
}

bool Renderer::Impl::covers_frame(const WorldItem& it) {
  if (it.kind != WorldItem::SpriteItem) return false;
  const auto& sr = *static_cast<const SpriteRenderer*>(it.component);
  if (sr.sprite.empty() || !sr.backing.empty() || sr.slice > 0) return false;
  if (it.rot.x != 0 || it.rot.y != 0 || it.rot.z != 0) return false;
  if (!hides_below(painter.sprite(sr.sprite), sr.color)) return false;
  const Vec2 c = to_px(it.pos);
  const float hw = std::fabs(sr.size.x * it.scale.x * ppu) / 2, hh = std::fabs(sr.size.y * it.scale.y * ppu) / 2;
  return c.x - hw <= 0 && c.y - hh <= 0 && c.x + hw >= static_cast<float>(fb_w) && c.y + hh >= static_cast<float>(fb_h);
}

void Renderer::Impl::draw_line(const LineRenderer& lr) {
  std::vector<Vec2> pts;
  for (const Vec3& p : lr.points) {
    const Vec2 q = to_px(p);
    if (pts.empty() || std::fabs(q.x - pts.back().x) + std::fabs(q.y - pts.back().y) > 0.5f) pts.push_back(q);
  }
  if (pts.size() < 2) return;
  const float w = std::max(1.5f, lr.width * ppu);
  const Color c = lr.color;
  const Color core{c.r + (1 - c.r) * 0.75f, c.g + (1 - c.g) * 0.75f, c.b + (1 - c.b) * 0.75f, c.a};
  // A soft halo, a darker rim that keeps the stroke visible on the light tile faces, the stroke with
  // round joins, then a bright core: reads as a spark of light.
  const Color rim{c.r * 0.75f, c.g * 0.45f, c.b * 0.2f, c.a * 0.9f};
  const float rim_w = w + std::max(3.0f, w * 0.35f);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    painter.bar(pts[i], pts[i + 1], w * 3.2f, {c.r, c.g, c.b, c.a * 0.4f}, 0.5f, 1);
  for (const Vec2& p : pts) painter.shape(Fill::Glow, p, w * 1.9f, {c.r, c.g, c.b, c.a * 0.45f}, 1.5f, 0.5f);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) painter.bar(pts[i], pts[i + 1], rim_w, rim);
  for (const Vec2& p : pts) painter.shape(Fill::Disc, p, rim_w / 2, rim);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) painter.bar(pts[i], pts[i + 1], w, c);
  for (const Vec2& p : pts) painter.shape(Fill::Disc, p, w / 2, c);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) painter.bar(pts[i], pts[i + 1], w * 0.4f, core);
  for (const Vec2& p : pts) painter.shape(Fill::Disc, p, w * 0.2f, core);
}

void Renderer::Impl::draw_effect_item(const WorldItem& it, const Effect& fx) {
  EffectView v;
  v.look = &fx.look;
  v.centre = to_px(it.pos);
  v.unit = ppu * std::fabs(it.scale.y);
  v.age = fx.age;
  v.duration = fx.duration;
  const Object& o = fx.object();
  v.seed = hash_name(o.name());
  if (fx.look.burst.vary_by_place) {
    v.seed ^= static_cast<std::uint32_t>(std::lround(it.pos.x * 10)) * 73856093u ^
              static_cast<std::uint32_t>(std::lround(it.pos.y * 10)) * 19349663u;
  }
  if (auto* sr = o.get<SpriteRenderer>())
    v.sprite_half = {std::fabs(sr->size.x * it.scale.x) * ppu / 2, std::fabs(sr->size.y * it.scale.y) * ppu / 2};
  if (const int length = fx.look.trail.length; length > 0) {
    Trail& t = trails[&fx];
    if (t.frame + 1 < frame || fx.age < 0.05f) t.points.clear();
    t.frame = frame;
    if (t.points.empty() || std::fabs(t.points.back().x - v.centre.x) + std::fabs(t.points.back().y - v.centre.y) > 1)
      t.points.push_back(v.centre);
    while (t.points.size() > static_cast<std::size_t>(length)) t.points.pop_front();
    v.trail = &t.points;
  }
  draw_effect(painter, v);
}

void Renderer::Impl::draw_world_item(const WorldItem& it) {
  switch (it.kind) {
    case WorldItem::SpriteItem: draw_sprite(it, *static_cast<const SpriteRenderer*>(it.component)); break;
    case WorldItem::LineItem: draw_line(*static_cast<const LineRenderer*>(it.component)); break;
    case WorldItem::EffectItem: draw_effect_item(it, *static_cast<const Effect*>(it.component)); break;
    case WorldItem::TextItem: {
      const auto& t = *static_cast<const Text*>(it.component);
      painter.text_at(t.text, to_px(it.pos), t.font_size * std::fabs(it.scale.y) * ppu, t.align, t.color);
      break;
    }
  }
}

void Renderer::Impl::draw_ui(Object& o, const Xform& parent, Engine& e) {
  if (!o.active_self()) return;
  if (hidden && &o == occluder) hidden = false;
  const auto* rt = o.get<RectTransform>();
  UiLayout l;
  if (!rt || !ui_layout(o, l)) return;
  ++stats.ui_items;
  const float kx = static_cast<float>(fb_w) / static_cast<float>(std::max(1, e.screen_width));
  const float ky = static_cast<float>(fb_h) / static_cast<float>(std::max(1, e.screen_height));
  const Rect& r = l.screen_rect;
  const float x0 = r.x * kx, y0 = r.y * ky, x1 = (r.x + r.w) * kx, y1 = (r.y + r.h) * ky;
  // Local scale works about the pivot, and a parent's scale carries over to its children.
  const float px = x0 + (x1 - x0) * rt->pivot.x, py = y0 + (y1 - y0) * rt->pivot.y;
  Xform x;
  x.sx = parent.sx * o.local_scale.x;
  x.sy = parent.sy * o.local_scale.y;
  x.tx = parent.sx * px * (1 - o.local_scale.x) + parent.tx;
  x.ty = parent.sy * py * (1 - o.local_scale.y) + parent.ty;
  const auto* button = o.get<Button>();
  x.disabled = parent.disabled || (button && !button->interactable);
  Box b{x.sx * x0 + x.tx, x.sy * y0 + x.ty, x.sx * x1 + x.tx, x.sy * y1 + x.ty};
  if (b.x0 > b.x1) std::swap(b.x0, b.x1);
  if (b.y0 > b.y1) std::swap(b.y0, b.y1);
  const float unit_x = l.scale * kx * std::fabs(x.sx), unit_y = l.scale * ky * std::fabs(x.sy);
  if (hidden) {
    for (std::size_t i = 0; i < o.child_count(); ++i) draw_ui(*o.child(i), x, e);
    return;
  }

  if (auto* img = o.get<Image>(); img && img->enabled()) {
    if (img->shader == kCircularReveal) {
      const float radius = img->get_float(kRevealRadius);
      if (radius < 1) {
        const Vec2 c{b.x0 + b.w() * img->get_float(kRevealCentreX), b.y0 + b.h() * img->get_float(kRevealCentreY)};
        // 1 opens the disc past the farthest corner, wherever the centre is.
        float far = 0;
        for (float cx : {b.x0, b.x1})
          for (float cy : {b.y0, b.y1}) far = std::max(far, std::hypot(cx - c.x, cy - c.y));
        painter.circular_reveal(b, img->color, c, std::max(0.0f, radius) * far);
      }
    } else if (img->sprite.empty()) {
      painter.solid(b, shade(img->color, x.disabled));
    } else {
      const Sprite& s = painter.sprite(img->sprite);
      if (img->fill != Image::Fill::None) {
        painter.sprite_filled(s, b, img->fill, img->fill_amount, shade(img->color, x.disabled));
      } else if (s.found() && s.region.sliced()) {
        // Insets are in canvas units, one per texture pixel.
        const float border[4] = {static_cast<float>(s.region.left) * unit_x, static_cast<float>(s.region.top) * unit_y,
                                 static_cast<float>(s.region.right) * unit_x,
                                 static_cast<float>(s.region.bottom) * unit_y};
        painter.sprite_sliced(s, b, border, shade(img->color, x.disabled));
      } else {
        painter.sprite_box(s, b, shade(img->color, x.disabled));
      }
    }
  }
  if (auto* raw = o.get<RawImage>(); raw && raw->enabled() && !raw->texture.empty())
    painter.sprite_box(painter.sprite(raw->texture), b, shade(raw->color, x.disabled));
  if (auto* t = o.get<Text>(); t && t->enabled() && !t->text.empty()) {
    if (t->outline.a > 0 && t->outline_width > 0) {
      // The outline: the text in its colour at eight offsets around, under the text itself.
      const float w = t->outline_width * unit_y;
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 0.7853982f;
        const float dx = std::cos(a) * w, dy = std::sin(a) * w;
        painter.text_in_box(t->text, {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy}, t->font_size * unit_y, t->align,
                            shade(t->outline, x.disabled), t->overflow, true);
      }
    }
    painter.text_in_box(t->text, b, t->font_size * unit_y, t->align, shade(t->color, x.disabled), t->overflow);
  }

  // A scroll view shows its content only inside its own rectangle (and any view around it).
  const auto* view = o.get<ScrollView>();
  if (!view || !view->enabled()) {
    for (std::size_t i = 0; i < o.child_count(); ++i) draw_ui(*o.child(i), x, e);
    return;
  }
  painter.end();
  Box clip = b;
  if (!clips.empty()) {
    const Box& outer = clips.back();
    clip = {std::max(clip.x0, outer.x0), std::max(clip.y0, outer.y0), std::min(clip.x1, outer.x1),
            std::min(clip.y1, outer.y1)};
  }
  clips.push_back(clip);
  auto scissor = [](const Box& c) {
    glEnable(GL_SCISSOR_TEST);
    const auto left = static_cast<GLint>(std::floor(c.x0)), bottom = static_cast<GLint>(std::floor(c.y0));
    glScissor(left, bottom, std::max<GLsizei>(0, static_cast<GLsizei>(std::ceil(c.x1)) - left),
              std::max<GLsizei>(0, static_cast<GLsizei>(std::ceil(c.y1)) - bottom));
  };
  scissor(clip);
  for (std::size_t i = 0; i < o.child_count(); ++i) draw_ui(*o.child(i), x, e);
  painter.end();
  clips.pop_back();
  if (clips.empty()) glDisable(GL_SCISSOR_TEST);
  else scissor(clips.back());
}

void Renderer::draw(Engine& e, int fb_w, int fb_h) {
  Impl& m = *impl_;
  m.stats = {};
  ++m.frame;
  m.fb_w = std::max(1, fb_w);
  m.fb_h = std::max(1, fb_h);
  glViewport(0, 0, m.fb_w, m.fb_h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  Camera* cam = main_camera(e);
  const float size = cam && cam->orthographic_size > 0 ? cam->orthographic_size : 5.0f;
  const Vec3 cp = cam ? cam->object().position() : Vec3{};
  m.cam = {cp.x, cp.y};
  m.ppu = static_cast<float>(m.fb_h) / (2 * size);

  m.items.clear();
  m.overlay.clear();
  m.canvases.clear();
  int seq = 0;
  const Vec3 origin{0, 0, 0}, one{1, 1, 1};
  for (Object* root : {&e.persistent_root(), &e.scene_root()})
    for (std::size_t i = 0; i < root->child_count(); ++i) m.collect(*root->child(i), origin, one, origin, seq);
  auto by_order = [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; };
  std::stable_sort(m.items.begin(), m.items.end(), by_order);
  std::stable_sort(m.overlay.begin(), m.overlay.end(), by_order);
  std::stable_sort(m.canvases.begin(), m.canvases.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  m.stats.world_items = static_cast<int>(m.items.size() + m.overlay.size());
  m.occluder = nullptr;
  for (std::size_t k = 0; k < m.canvases.size(); ++k)
    for (std::size_t i = 0; i < m.canvases[k].second->child_count(); ++i)
      if (const Object* o = m.find_occluder(*m.canvases[k].second->child(i), e, 3)) {
        m.occluder = o;
        m.occluder_canvas = k;
      }
  m.stats.world_hidden = m.occluder != nullptr;
  if (m.occluder) m.items.clear();  // all under the occluder
  const bool background = !m.items.empty() && m.covers_frame(m.items.front());
  const std::size_t backdrop = m.backdrop_items(background);
  m.stats.backdrop_kept = m.use_backdrop(backdrop);
  // A background that covers the whole frame leaves nothing of the clear colour to show.
  if (!m.occluder && !background) {
    const Color bg = cam ? cam->background : Color{0, 0, 0, 1};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  m.painter.begin(m.fb_w, m.fb_h);
  std::size_t first = 0;
  if (m.stats.backdrop_kept) {
    m.painter.blit(m.backdrop.texture);
    first = backdrop;
  }
  for (std::size_t i = first; i < m.items.size(); ++i) m.draw_world_item(m.items[i]);
  bool overlay_done = false;
  auto draw_overlay = [&] {
    if (overlay_done) return;
    overlay_done = true;
    for (const WorldItem& it : m.overlay) m.draw_world_item(it);
  };
  m.hidden = m.occluder != nullptr;
  for (std::size_t k = 0; k < m.canvases.size(); ++k) {
    auto& [order, canvas] = m.canvases[k];
    if (order > 0) {
      // The overlay comes before this canvas: under the occluder when it is in this canvas or a later one.
      if (m.hidden) m.overlay.clear();
      draw_overlay();
    }
    if (m.hidden && k < m.occluder_canvas) continue;
    for (std::size_t i = 0; i < canvas->child_count(); ++i) m.draw_ui(*canvas->child(i), Xform{}, e);
  }
  draw_overlay();
  m.painter.end();
  m.stats.draw_calls = m.painter.batch().draw_calls();
  const auto& fill = m.painter.batch().fillrate();
  const double frame_px = static_cast<double>(m.fb_w) * m.fb_h;
  m.stats.layers_opaque = fill.opaque / frame_px;
  m.stats.layers_blended = fill.blended / frame_px;
  m.stats.layers_general = fill.general / frame_px;

  for (auto it = m.trails.begin(); it != m.trails.end();)
    it = it->second.frame != m.frame ? m.trails.erase(it) : std::next(it);
}

}  // namespace eng::gl
